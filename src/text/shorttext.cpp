/*
 * Builds, cuts and searches the fixed-capacity texts and converts them to and from signed 16-bit
 * numbers. Text is cut silently at 80 characters: the constructors stop there, and the helpers
 * that build a result character by character go through append, which drops what no longer fits.
 * The helpers return new texts and leave their arguments as they were.
 */
#include "text/shorttext.h"

#include <algorithm>

namespace quaywise {

ShortText::ShortText(const char* s) {
  if (s == nullptr) return;
  while (*s != '\0' && len_ < capacity) data_[len_++] = *s++;
}

ShortText::ShortText(std::string_view s) {
  for (char c : s) {
    if (c == '\0' || len_ == capacity) break;
    data_[len_++] = c;
  }
}

void ShortText::append(unsigned char c) {
  if (c != 0 && len_ < capacity) data_[len_++] = static_cast<char>(c);
}

ShortText operator+(const ShortText& a, const ShortText& b) {
  ShortText r = a;
  for (int i = 0; i < b.length(); ++i) r.append(b.at(i));
  return r;
}

ShortText chartext(int n) {
  ShortText r;
  r.append(static_cast<unsigned char>(n & 255));
  return r;
}

// Position 1 is the first character, so strmid("08:45", 4, 2) skips three and gives "45"; a start
// of 0 acts like 1.
ShortText strmid(const ShortText& s, int start, int count) {
  // Both are unsigned 16-bit: a negative count runs to the end, a negative
  // start lies beyond any text.
  const unsigned ustart = static_cast<std::uint16_t>(start);
  unsigned left = static_cast<std::uint16_t>(count);
  ShortText r;
  for (int i = 0; i < s.length() && left > 0; ++i) {
    if (static_cast<unsigned>(i + 1) < ustart) continue;
    r.append(s.at(i));
    --left;
  }
  return r;
}

// The 1-based position of the first match, 0 for none; an empty p is found at 1.
int strfind(const ShortText& s, const ShortText& p) {
  const auto pos = s.view().find(p.view());
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

std::int16_t strval(const ShortText& s) {
  const int n = s.length();
  // Six characters are accepted only as a sign and five digits, which keeps place and product well
  // inside an int.
  if (n == 0 || n >= 7) return 0;
  if (n == 6 && s.at(0) != '-') return 0;
  int total = 0;
  int place = 1;
  bool negative = false;
  for (int i = n - 1; i >= 0; --i) {
    const unsigned char c = s.at(i);
    if (i == 0 && c == '-') {
      negative = true;
      break;
    }
    // Blanks count as bad characters too, so strnum's padded text must go through strltrim before
    // it reads back.
    if (c < '0' || c > '9') return 0;
    const int product = (c - '0') * place;
    total += product;
    if (product > 32767 || total > 32767) return 0;
    place *= 10;
  }
  return wrap16(negative ? -total : total);
}

ShortText strnum(std::int16_t n) {
  std::string digits = std::to_string(n < 0 ? -static_cast<int>(n) : static_cast<int>(n));
  std::string text = (n < 0 ? "-" : " ") + digits;
  // Right-aligned in six columns: 5 becomes five blanks and "5", while -32768 fills all six.
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return ShortText(text);
}

ShortText strltrim(const ShortText& s) {
  int i = 0;
  while (i < s.length() && s.at(i) == ' ') ++i;
  return ShortText(s.view().substr(static_cast<std::size_t>(i)));
}

ShortText strrtrim(const ShortText& s) {
  int n = s.length();
  while (n > 0 && s.at(n - 1) == ' ') --n;
  return ShortText(s.view().substr(0, static_cast<std::size_t>(n)));
}

ShortText strupper(const ShortText& s) {
  ShortText r;
  for (int i = 0; i < s.length(); ++i) {
    const unsigned char c = s.at(i);
    r.append(c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c);
  }
  return r;
}

}  // namespace quaywise
