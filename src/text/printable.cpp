#include "text/printable.h"

#include <cstdint>

#include "text/utf8.h"

namespace quaywise {

namespace {

void escaped(std::string& out, std::uint8_t b) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += "\\x";
  out += hex[b >> 4];
  out += hex[b & 15];
}

// Characters that are no glyph but change what a terminal does or how it
// orders the text around them, or that cannot be seen: C1 controls, the
// bidirectional marks, embeddings, overrides and isolates, the line and
// paragraph separators, the zero width space and the byte order mark.
bool hidden(char32_t c) {
  return (c >= 0x80 && c < 0xA0) || c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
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
      ++i;
    } else if (hidden(utf8code(bytes.substr(i, length)))) {
      for (std::size_t k = 0; k < length; ++k) escaped(out, static_cast<std::uint8_t>(bytes[i + k]));
      i += length;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace quaywise
