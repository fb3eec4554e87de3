#include "console/printable.h"

#include <cstdint>

namespace quaywise {

namespace {

void escaped(std::string& out, std::uint8_t b) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += "\\x";
  out += hex[b >> 4];
  out += hex[b & 15];
}

// The length of the valid UTF-8 sequence at the start of s, 0 when there is
// none: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t sequencelength(std::string_view s) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = at(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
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
    const std::size_t length = sequencelength(bytes.substr(i));
    if (length == 0) {
      escaped(out, b);
      ++i;
    } else if (b == 0xC2 && static_cast<std::uint8_t>(bytes[i + 1]) < 0xA0) {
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
