// What the check found in one file, and how texts from the files are written
// out: as their code-page-437 glyphs in UTF-8, never as control codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/shorttext.h"

namespace quaywise {

struct Finding {
  int line = 0;  // physical line, 1-based; 0 for the file as a whole
  std::string message;
};

struct FileReport {
  std::string name;  // as an editor finds it
  std::vector<Finding> findings;
  // The --explain lines, written after the findings.
  std::vector<std::string> explain;

  void add(int line, std::string message) { findings.push_back({line, std::move(message)}); }
  // "FILE:LINE: message" lines in line order, then the explain lines.
  std::string text() const;
};

// Bytes of a file as UTF-8 text: printable ASCII as it is, every other byte
// as its code-page-437 glyph.
std::string shown(std::string_view bytes);
// A file's name as the system has it: valid UTF-8 as it is, control bytes
// and invalid UTF-8 as \xNN, so that an editor finds the file.
std::string shownname(std::string_view name);
std::string quoted(std::string_view bytes);
std::string quoted(const ShortText& text);
// A number written out in decimal digits.
std::string decimal(long n);
// "1 train", "2 trains".
std::string count(long n, std::string_view word);

}  // namespace quaywise
