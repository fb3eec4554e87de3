/*
 * Turns a screen into readable text and compares such text with files kept on disk. goldenscreen
 * writes the characters, a map of colour letters and a legend. matchesgolden then either writes
 * that text to the golden file, when an environment variable asks for it, or hands it to
 * equalsgolden, which reports each differing line.
 */
#include "support/golden.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "text/cp437.h"

namespace quaywise::testing {

namespace {

// Indexed by four bits, for the text colour and the background alike, so backgrounds also have all
// sixteen colours.
constexpr const char* colourNames[16] = {
    "black",     "blue",       "green",       "cyan",       "red",           "magenta", "brown",  "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red",     "light magenta", "yellow", "white"};

// The letters of the three colours the screens use, then the rest by first use.
constexpr struct {
  std::uint8_t attr;
  char letter;
} fixedLetters[] = {{0x07, '.'}, {0x70, '#'}, {0xB0, 'c'}};
// The letter c is left out because 0xB0 has it. The 61 letters here set the limit on further
// attributes in one screen.
constexpr const char* otherLetters = "abdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// "colours row 7" for the rows of a screen file, else "line 12".
std::string where(const std::vector<std::string>& file, std::size_t index) {
  if (index < file.size() && file[index].starts_with('|')) {
    // Walks back to the first line of the block of rows; the line above that is the section's
    // title. Rows count from 0, but plain lines from 1.
    std::size_t start = index;
    while (start > 0 && file[start - 1].starts_with('|')) --start;
    if (start > 0) return file[start - 1] + " row " + std::to_string(index - start);
  }
  return "line " + std::to_string(index + 1);
}

}  // namespace

std::string goldenscreen(const Console& screen) {
  std::string text = "screen\n";
  for (const auto& row : screen.cells) {
    // The bars make blanks at the end of a row visible, and where recognises rows by the first
    // one.
    text += '|';
    for (const Cell& cell : row) appendutf8(text, cp437glyph(cell.ch));
    text += "|\n";
  }

  // Indexed by attribute; 0 means no letter has been given yet. Letters go out in reading order,
  // so the same screen always gives the same text.
  char letters[256] = {};
  std::vector<std::uint8_t> used;
  std::size_t next = 0;
  std::string colours = "colours\n";
  for (const auto& row : screen.cells) {
    colours += '|';
    for (const Cell& cell : row) {
      if (letters[cell.attr] == 0) {
        for (const auto& f : fixedLetters)
          if (f.attr == cell.attr) letters[cell.attr] = f.letter;
        if (letters[cell.attr] == 0) letters[cell.attr] = otherLetters[next++];
        used.push_back(cell.attr);
      }
      colours += letters[cell.attr];
    }
    colours += "|\n";
  }

  std::string legend = "legend\n";
  char line[64];
  for (std::uint8_t attr : used) {
    // 0x70 gives "# 70 black on light grey": the low four bits are the text, the high four the
    // background.
    std::snprintf(line, sizeof line, "%c %02X %s on %s\n", letters[attr], attr, colourNames[attr & 15],
                  colourNames[attr >> 4]);
    legend += line;
  }
  return text + colours + legend;
}

std::string goldenpath(const std::string& name) { return std::string(QUAYWISE_GOLDEN) + "/" + name; }

::testing::AssertionResult matchesgolden(const std::string& name, const std::string& actual) {
  const char* update = std::getenv("QUAYWISE_UPDATE_GOLDENS");
  // A variable that is set but empty counts as not set, so the comparison still runs.
  if (update == nullptr || *update == '\0') return equalsgolden(name, actual);
  const std::string path = goldenpath(name);
  // Binary mode on both sides keeps the line ends byte for byte as they were made.
  std::ofstream out(path, std::ios::binary);
  out << actual;
  if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
  return ::testing::AssertionSuccess() << "wrote " << path;
}

::testing::AssertionResult equalsgolden(const std::string& name, const std::string& actual) {
  const std::string path = goldenpath(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden file " << path << " (scripts/update-goldens writes it)";
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (expected == actual) return ::testing::AssertionSuccess();

  const std::vector<std::string> want = lines(expected);
  const std::vector<std::string> got = lines(actual);
  auto failure = ::testing::AssertionFailure();
  failure << name << " differs (after a deliberate change: scripts/update-goldens):\n";
  bool shown = false;
  // Runs to the longer of the two, so lines that only one side has are reported with "(none)" for
  // the other.
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string* w = i < want.size() ? &want[i] : nullptr;
    const std::string* g = i < got.size() ? &got[i] : nullptr;
    if (w != nullptr && g != nullptr && *w == *g) continue;
    shown = true;
    failure << where(want, i) << ":\n  golden: " << (w ? *w : "(none)") << "\n  now:    " << (g ? *g : "(none)")
            << "\n";
  }
  // Splitting into lines drops the line feeds, so texts that differ only in the last one get here
  // with no line to show.
  if (!shown) failure << "(the line ends differ)\n";
  return failure;
}

}  // namespace quaywise::testing
