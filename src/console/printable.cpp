/*
 * Walks the text once from front to back, copying each character whole or spelling its bytes
 * through escaped.
 */
#include "console/printable.h"

#include <cstdint>

#include "console/utf8.h"

namespace quaywise {

namespace {

void escaped(std::string& out, std::uint8_t b) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += "\\x";
  // High half first: 0x1B gives 1, then B.
  out += hex[b >> 4];
  out += hex[b & 15];
}

}  // namespace

std::string printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) escaped(out, b);
      else out += bytes[i];
      ++i;
      continue;
    }
    const std::size_t length = utf8char(bytes.substr(i));
    if (length == 0) {
      escaped(out, b);
      // Moves on one byte only, so a valid character right after a stray byte is still kept.
      ++i;
    } else if (b == 0xC2 && static_cast<std::uint8_t>(bytes[i + 1]) < 0xA0) {
      // C2 85 is escaped here, C2 A0 is kept.
      escaped(out, b);
      escaped(out, static_cast<std::uint8_t>(bytes[i + 1]));
      i += 2;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace quaywise
