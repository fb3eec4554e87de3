#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/printable.h"

namespace quaywise {
namespace {

struct PrintableCase {
  std::string bytes;
  std::string shown;
};

TEST(Printable, ControlsAndInvalidUtf8AreSpelledOut) {
  using namespace std::string_literals;
  const std::vector<PrintableCase> cases = {
      {"menu.dat", "menu.dat"},
      {"--\x1b]2;x\x07", "--\\x1B]2;x\\x07"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {"x\x7fy", "x\\x7Fy"},
      {"nul\0here"s, "nul\\x00here"},
      // C1 controls written in UTF-8 (U+0085, U+009B CSI) and as single bytes
      {"\xc2\x85\xc2\x9b[31m", "\\xC2\\x85\\xC2\\x9B[31m"},
      {"\x9b""31m", "\\x9B31m"},
      // bidirectional controls: marks, embeddings and overrides, isolates
      {"ab\xe2\x80\xae""cd", "ab\\xE2\\x80\\xAEcd"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F\\xD8\\x9C"},
      {"\xe2\x80\xaa\xe2\x81\xa6x\xe2\x81\xa9", "\\xE2\\x80\\xAA\\xE2\\x81\\xA6x\\xE2\\x81\\xA9"},
      // the line and paragraph separators, a zero width space, a byte order
      // mark: nothing to see, or a line break
      {"a\xe2\x80\xa8""b\xe2\x80\xa9""c", "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9c"},
      {"\xe2\x80\x8b""x\xef\xbb\xbf", "\\xE2\\x80\\x8Bx\\xEF\\xBB\\xBF"},
      // their neighbours are letters and punctuation that stay
      {"\xe2\x80\x94\xe2\x80\xaf\xe2\x81\xa5\xd8\x9b", "\xe2\x80\x94\xe2\x80\xaf\xe2\x81\xa5\xd8\x9b"},
      {"\xe2\x80\x8a\xe2\x80\x8c\xe2\x80\xa7\xef\xbb\xbe", "\xe2\x80\x8a\xe2\x80\x8c\xe2\x80\xa7\xef\xbb\xbe"},
      // valid UTF-8 stays readable, the first printable after the C1 block too
      {"Z\xc3\xbcrich.dat", "Z\xc3\xbcrich.dat"},
      {"\xc2\xa0\xe2\x95\x94\xf0\x9f\x9a\x86", "\xc2\xa0\xe2\x95\x94\xf0\x9f\x9a\x86"},
      // a cut sequence, a stray continuation byte, overlong forms, a
      // surrogate, past U+10FFFF, Latin-1
      {"Z\xc3", "Z\\xC3"},
      {"\xe2\x95x", "\\xE2\\x95x"},
      {"\xbcx", "\\xBCx"},
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"Z\xfcrich", "Z\\xFCrich"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.bytes), c.shown) << c.shown;
}

TEST(Printable, NothingShownHoldsAControlByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string shown = printable(all + "\xc2\x80\xc2\x9f");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto b = static_cast<unsigned char>(shown[i]);
    EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << int(b) << " at " << i;
  }
}

}  // namespace
}  // namespace quaywise
