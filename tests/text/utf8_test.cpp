#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace quaywise {
namespace {

TEST(Utf8, WellFormedCharactersAndTheirCodes) {
  const struct {
    std::string bytes;
    std::size_t length;  // of the character at the start; 0 none
    char32_t code;
  } cases[] = {
      {"A", 1, U'A'},
      {"\xc3\xa9x", 2, U'é'},
      {"\xc2\x80", 2, 0x80},
      {"\xdf\xbf", 2, 0x7FF},
      {"\xe0\xa0\x80", 3, 0x800},
      {"\xe2\x95\x94", 3, U'╔'},
      {"\xed\x9f\xbf", 3, 0xD7FF},
      {"\xee\x80\x80", 3, 0xE000},
      {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf0\x9f\x9a\x86", 4, U'🚆'},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"", 0, 0},
      {"\x80", 0, 0},                // a continuation byte alone
      {"\xc0\xaf", 0, 0},            // overlong forms
      {"\xc1\xbf", 0, 0},
      {"\xe0\x9f\xbf", 0, 0},
      {"\xf0\x8f\xbf\xbf", 0, 0},
      {"\xed\xa0\x80", 0, 0},        // surrogates
      {"\xed\xbf\xbf", 0, 0},
      {"\xf4\x90\x80\x80", 0, 0},    // past U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},
      {"\xff", 0, 0},
      {"\xe2\x95", 0, 0},            // cut short
      {"\xe2\x95x", 0, 0},           // a character where a continuation belongs
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8char(c.bytes), c.length) << testing::PrintToString(c.bytes);
    if (c.length > 0) {
      EXPECT_EQ(utf8code(c.bytes.substr(0, c.length)), c.code) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(Utf8, TheFirstByteThatIsNotPartOfACharacter) {
  const struct {
    std::string bytes;
    std::size_t bad;
  } cases[] = {
      {"", std::string::npos},
      {"plain ASCII", std::string::npos},
      {"Z\xc3\xbcrich \xf0\x9f\x9a\x86", std::string::npos},
      {"Z\xfcrich", 1},                   // Latin-1
      {"ab\xe2\x95", 2},                  // cut at the end
      {"\xc3\xa9\xed\xa0\x80", 2},        // a surrogate after a good character
      {"ok\xc0\xaf", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(badutf8(c.bytes), c.bad) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace quaywise
