/*
 * Measures, decodes and checks UTF-8 one character at a time. utf8lead gives the length that the
 * first byte promises, utf8char confirms it against the bytes that follow, and badutf8 steps
 * through a text by those lengths. utf8code does not validate, so utf8char has to accept the
 * character first.
 */
#include "text/utf8.h"

namespace quaywise {

int utf8lead(std::uint8_t byte) {
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  // Continuation bytes, C0 and C1 (which could only start overlong forms) and F5 upwards.
  return 0;
}

std::size_t utf8char(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = at(0);
  const auto length = static_cast<std::size_t>(utf8lead(lead));
  if (length <= 1 || bytes.size() < length) return length <= 1 ? length : 0;
  // The second byte's range rules out the overlong forms, the surrogates and
  // what lies past U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  // ED A0 80 would be the surrogate U+D800; its second byte lies above 9F, so it is refused.
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

char32_t utf8code(std::string_view character) {
  if (character.empty()) return 0;
  // Indexed by length. For E2 82 AC the lead leaves 2, then 0x82, then 0x20AC.
  static constexpr std::uint8_t leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  const auto length = static_cast<std::size_t>(utf8lead(static_cast<std::uint8_t>(character[0])));
  char32_t code = static_cast<std::uint8_t>(character[0]) & leadBits[length];
  for (std::size_t i = 1; i < length && i < character.size(); ++i)
    code = (code << 6) | (static_cast<std::uint8_t>(character[i]) & 0x3Fu);
  return code;
}

std::size_t badutf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8char(bytes.substr(i));
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace quaywise
