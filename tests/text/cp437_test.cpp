#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "text/cp437.h"

namespace quaywise {
namespace {

TEST(Cp437, EveryByteHasOneGlyphOfItsOwn) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shares the space with byte 32 and would count as a repeat; it is
  // checked after the loop.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = cp437glyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " repeats a glyph";
    EXPECT_GE(glyph, U' ') << "byte " << b << " would reach the terminal as a control code";
    EXPECT_EQ(cp437byte(glyph), b) << "byte " << b;
  }
  EXPECT_EQ(cp437glyph(0), U' ');
}

TEST(Cp437, StandInsArePrintableAsciiAndPlainCharactersStandForThemselves) {
  for (int b = 0; b < 256; ++b) {
    const char c = cp437ascii(static_cast<std::uint8_t>(b));
    EXPECT_GE(c, ' ') << "byte " << b;
    EXPECT_LE(c, '~') << "byte " << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(c, b);
    }
  }
}

TEST(Cp437, StandInsLookLikeTheGlyphs) {
  const std::vector<std::pair<int, char>> cases = {
      {179, '|'}, {186, '|'}, {196, '-'}, {205, '='},                                    // lines
      {185, '+'}, {187, '+'}, {188, '+'}, {191, '+'}, {200, '+'}, {201, '+'}, {206, '+'},  // corners, joins
      {176, '#'}, {178, '#'}, {219, '#'},                                                 // shades, blocks
      {128, 'C'}, {130, 'e'}, {154, 'U'}, {164, 'n'}, {225, 'B'},                          // letters
      {171, '2'}, {172, '4'}, {174, '<'}, {175, '>'}, {248, 'o'}, {241, '+'},              // signs
      {24, '^'}, {25, 'v'}, {26, '>'}, {27, '<'}, {0, ' '}, {255, ' '},
  };
  for (const auto& [byte, standin] : cases)
    EXPECT_EQ(cp437ascii(static_cast<std::uint8_t>(byte)), standin) << "byte " << byte;
}

TEST(Cp437, FramesUseTheTerminalsLineDrawingSet) {
  // Double and single lines share a letter, as 201 and 218 both give 'l'. The '0' for 219 is a
  // character, while a plain 0 means there is no letter.
  const std::vector<std::pair<int, char>> cases = {
      {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'}, {205, 'q'}, {186, 'x'},  // the menu's frame
      {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'}, {196, 'q'}, {179, 'x'},
      {197, 'n'}, {195, 't'}, {180, 'u'}, {193, 'v'}, {194, 'w'}, {177, 'a'}, {219, '0'},
      {65, 0}, {130, 0}, {7, 0}, {224, 0},  // not line drawing: an ASCII stand-in instead
  };
  for (const auto& [byte, letter] : cases)
    EXPECT_EQ(cp437linedrawing(static_cast<std::uint8_t>(byte)), letter) << "byte " << byte;
}

}  // namespace
}  // namespace quaywise
