// Texts of at most 80 eight-bit characters, and the helpers that cut, search
// and convert them. Positions are 1-based; numbers are signed 16-bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quaywise {

class ShortText {
 public:
  static constexpr int capacity = 80;

  ShortText() = default;
  // Takes bytes up to the first 0 byte, cut to 80.
  ShortText(const char* s);  // NOLINT: texts are written as literals throughout
  explicit ShortText(std::string_view s);

  int length() const { return len_; }
  bool empty() const { return len_ == 0; }
  // 0-based byte access.
  unsigned char at(int i) const { return static_cast<unsigned char>(data_[static_cast<std::size_t>(i)]); }
  std::string_view view() const { return {data_.data(), static_cast<std::size_t>(len_)}; }
  std::string str() const { return std::string(view()); }

  // Appends what fits; a 0 byte is never stored.
  void append(unsigned char c);
  void truncate(int n) { if (n < len_) len_ = static_cast<std::uint8_t>(n < 0 ? 0 : n); }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend ShortText operator+(const ShortText& a, const ShortText& b);

 private:
  std::uint8_t len_ = 0;
  std::array<char, capacity> data_{};
};

// Signed 16-bit arithmetic that wraps.
inline std::int16_t wrap16(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }
inline std::int16_t add16(std::int16_t a, int b) { return wrap16(a + b); }
inline std::int16_t sub16(std::int16_t a, int b) { return wrap16(a - b); }
inline std::int16_t mul16(std::int16_t a, int b) { return wrap16(a * b); }
// Absolute value; -32768 stays -32768.
inline std::int16_t abs16(std::int16_t n) { return n < 0 ? wrap16(-n) : n; }

// The text of the single character n AND 255 (0 gives the empty text).
ShortText chartext(int n);
ShortText strmid(const ShortText& s, int start, int count);
int strfind(const ShortText& s, const ShortText& p);
std::int16_t strval(const ShortText& s);
ShortText strnum(std::int16_t n);
ShortText strltrim(const ShortText& s);
ShortText strrtrim(const ShortText& s);
ShortText strupper(const ShortText& s);

}  // namespace quaywise
