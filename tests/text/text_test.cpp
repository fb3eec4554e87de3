/*
 * Checks the text helpers against literal results: slicing, searching, reading and printing
 * numbers, trimming and 16-bit arithmetic. Most tests run a table of inputs and print the failing
 * input; no state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/shorttext.h"

namespace quaywise {
namespace {

struct MidCase {
  std::string s;
  int start;
  int count;
  std::string want;
};

TEST(Text, StrmidCountsFromOneWithUnsignedArguments) {
  // A start of 0 acts as 1, but -1 gives an empty text: read as unsigned it lies far past the end.
  // A count of -1 becomes huge in the same way and takes the rest.
  const std::vector<MidCase> cases = {
      {"C:\\RAIL", 3, 200, "\\RAIL"}, {"ABC", 2, -1, "BC"},  {"ABC", 4, 1, ""},   {"ABC", 0, 2, "AB"},
      {"ABC", 1, 0, ""},               {"ABC", -1, 5, ""},   {"ABCDEF", 2, 3, "BCD"}, {"", 1, 5, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strmid(ShortText(c.s), c.start, c.count).str(), c.want) << c.s << " " << c.start << " " << c.count;
}

TEST(Text, StrmidMayTargetItsSource) {
  ShortText s = "ABCDEF";
  s = strmid(s, 3, 200);
  EXPECT_EQ(s.str(), "CDEF");
}

TEST(Text, StrfindFirstWholeMatch) {
  EXPECT_EQ(strfind("ABCABC", "CA"), 3);
  EXPECT_EQ(strfind("AB", "ABC"), 0);
  EXPECT_EQ(strfind("", ""), 1);
  EXPECT_EQ(strfind("XYZ", ""), 1);
  EXPECT_EQ(strfind("Keyword  Datafile  Key", "Key"), 1);
  EXPECT_EQ(strfind("abc", "B"), 0);
}

// Length is limited as well as value: "012345" gives 0 although 12345 would fit, while "-12345"
// passes because the sign is not counted among the five digits.
TEST(Text, StrvalReadsOnlyStrictNumbers) {
  const std::vector<std::pair<std::string, int>> cases = {
      {" 5", 0},      {"5 ", 0},      {"1.5", 0},     {"123456", 0}, {"", 0},      {"-0012", -12},
      {"007", 7},     {"-", 0},       {"32767", 32767}, {"32768", 0}, {"40000", 0}, {"+5", 0},
      {"-12345", -12345}, {"012345", 0}, {"1234567", 0}, {"09", 9},     {"a1", 0},    {"-32767", -32767},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(strval(ShortText(s)), want) << "'" << s << "'";
}

TEST(Text, StrnumIsSixCharactersWithSign) {
  const std::vector<std::pair<int, std::string>> cases = {
      {5, "     5"}, {0, "     0"}, {-12, "   -12"}, {1234, "  1234"}, {12345, " 12345"}, {-32768, "-32768"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(strnum(static_cast<std::int16_t>(n)).str(), want) << n;
}

TEST(Text, ConcatenationKeepsTheFirstEightyCharacters) {
  const ShortText a(std::string(50, 'a'));
  const ShortText b(std::string(50, 'b'));
  const ShortText c = a + b;
  EXPECT_EQ(c.length(), 80);
  EXPECT_EQ(c.str(), std::string(50, 'a') + std::string(30, 'b'));
  EXPECT_EQ(ShortText(std::string(100, 'x')).length(), 80);
}

TEST(Text, TrimsAndUpper) {
  EXPECT_EQ(strltrim("  a b  ").str(), "a b  ");
  EXPECT_EQ(strrtrim("  a b  ").str(), "  a b");
  EXPECT_EQ(strltrim("\ta").str(), "\ta");
  EXPECT_EQ(strupper("abc-xyz").str(), "ABC-XYZ");
  // Bytes above ASCII stay as they are; of these three the z alone changes.
  EXPECT_EQ(strupper(ShortText("\x82\xe9z")).str(), "\x82\xe9Z");
}

TEST(Text, SixteenBitArithmeticWraps) {
  EXPECT_EQ(abs16(-5), 5);
  // +32768 has no 16-bit value, so the negation wraps back to where it began.
  EXPECT_EQ(abs16(-32768), -32768);
  EXPECT_EQ(abs16(7), 7);
  EXPECT_EQ(sub16(-32768, 1), 32767);
  EXPECT_EQ(add16(32767, 1), -32768);
  // 30000 + 24680 = 54680, and 54680 - 65536 = -10856.
  EXPECT_EQ(sub16(30000, -24680), -10856);
}

TEST(Text, OneCharacterTextOfANumber) {
  EXPECT_EQ(chartext(72).str(), "H");
  // The low byte alone counts: 321 - 256 = 65, the code of A. By the same rule 256 becomes 0,
  // which ends the text at once.
  EXPECT_EQ(chartext(256 + 65).str(), "A");
  EXPECT_TRUE(chartext(0).empty());
  EXPECT_TRUE(chartext(256).empty());
}

TEST(Text, ZeroByteEndsAText) {
  // The explicit length 5 carries the zero byte into the std::string; without it the literal would
  // already stop at "AB" and the test would prove nothing.
  EXPECT_EQ(ShortText(std::string("AB\0CD", 5)).str(), "AB");
}

}  // namespace
}  // namespace quaywise
