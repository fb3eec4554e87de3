// A small terminal for the tests of the frame output: a screen of cells that
// obeys the sequences a frame writes (cursor address, colours, erasing,
// inserting, the line-drawing set, the cursor's visibility) and what output
// from elsewhere does (text at the cursor, line feeds that scroll), with
// automatic margins, the newline glitch and background-colour erase as a
// terminal description says. What it does not know it notes in `unknown`.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace quaywise::testing {

// Models a terminal screen in memory, so that a test can feed it bytes and then read back the
// cells, the cursor and the scroll count. The input is cut into single controls, escape sequences
// and UTF-8 characters by step; characters go to put, CSI sequences to csi, which passes colours
// on to sgr. They share the pen, the cursor and a pending wrap, so the result depends on the order
// of the bytes. No parser state survives a call of feed, so a sequence has to arrive whole in one
// string.
struct VtCell {
  char32_t ch = U' ';
  // ANSI colour numbers, -1 for the terminal's default colour.
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool rev = false;
  friend bool operator==(const VtCell&, const VtCell&) = default;
};

class Vt {
 public:
  Vt(int rows, int cols, bool am, bool xenl, bool bce)
      : rows_(rows), cols_(cols), am_(am), xenl_(xenl), bce_(bce),
        cells_(static_cast<std::size_t>(rows * cols)) {}

  // The index step returns is always past i, so the loop ends. After a cut sequence it can lie
  // beyond the end, which is why the test is < and not !=.
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  const VtCell& at(int r, int c) const { return cells_[static_cast<std::size_t>(r * cols_ + c)]; }
  // A negative count reads to the right edge, and a larger one than the row holds is clipped
  // there.
  std::u32string text(int r, int c = 0, int count = -1) const {
    std::u32string s;
    for (int k = c; k < cols_ && (count < 0 || k < c + count); ++k) s += at(r, k).ch;
    return s;
  }
  // Colours and attributes count as well as characters; the cursor, the pen and the modes do not.
  bool sameCells(const Vt& other) const { return cells_ == other.cells_; }
  // The attributes new text would take are the terminal's normal ones, and
  // the character set is ASCII.
  bool normal() const { return pen_ == VtCell{} && !graphics_ && !shifted_; }

  int row = 0;
  int col = 0;
  bool cursorVisible = true;
  // Counts line feeds on the bottom row, whether from a newline or an automatic wrap.
  int scrolls = 0;
  std::string unknown;

 private:
  VtCell& cell(int r, int c) { return cells_[static_cast<std::size_t>(r * cols_ + c)]; }

  // Only the pen's background passes to an erased cell, and only with bce_; bold, reverse and
  // foreground never do.
  VtCell blank() const {
    VtCell b;
    if (bce_) b.bg = pen_.bg;
    return b;
  }

  // The column stays as it is, so callers that wrap set col to 0 themselves.
  void linefeed() {
    if (row < rows_ - 1) {
      ++row;
      return;
    }
    ++scrolls;
    // Going from the top down reads each row before it is overwritten.
    for (int r = 1; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) cell(r - 1, c) = cell(r, c);
    for (int c = 0; c < cols_; ++c) cell(rows_ - 1, c) = blank();
  }

  void put(char32_t ch) {
    // The wrap put off at the last column happens here, before the new character lands. With 80
    // columns the 80th character leaves col at 79, and the 81st goes to column 0 of the next row.
    if (pending_) {
      pending_ = false;
      col = 0;
      linefeed();
    }
    // Shifting from the right edge copies each cell before it is overwritten; the row's last cell
    // is lost.
    if (insert_)
      for (int c = cols_ - 1; c > col; --c) cell(row, c) = cell(row, c - 1);
    if ((graphics_ || shifted_) && ch >= 0x60 && ch <= 0x7e) ch = decgraphic(ch);
    VtCell& target = cell(row, col);
    // The character goes into the cell and not into the pen, so pen_.ch stays a space and normal()
    // can compare the whole pen with a default cell.
    target = pen_;
    target.ch = ch;
    if (col < cols_ - 1) {
      ++col;
    } else if (am_) {
      if (xenl_) {
        pending_ = true;
      } else {
        col = 0;
        linefeed();
      }
    }
  }

  static char32_t decgraphic(char32_t ch) {
    switch (ch) {
      case 'j': return U'\u2518';
      case 'k': return U'\u2510';
      case 'l': return U'\u250c';
      case 'm': return U'\u2514';
      case 'n': return U'\u253c';
      case 'q': return U'\u2500';
      case 't': return U'\u251c';
      case 'u': return U'\u2524';
      case 'v': return U'\u2534';
      case 'w': return U'\u252c';
      case 'x': return U'\u2502';
      case 'a': return U'\u2592';
      default: return ch;
    }
  }

  // Missing, empty (-1) and zero parameters all give the fallback, so a bare CSI H goes to the top
  // left corner.
  static int param(const std::vector<int>& ps, std::size_t i, int fallback) {
    return i < ps.size() && ps[i] > 0 ? ps[i] : fallback;
  }

  void sgr(const std::vector<int>& ps) {
    if (ps.empty()) pen_ = VtCell{};
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const int p = ps[i];
      if (p == 0) {
        pen_ = VtCell{};
        graphics_ = false;
      } else if (p == 1) {
        pen_.bold = true;
      } else if (p == 7) {
        pen_.rev = true;
      } else if (p == 10) {
        graphics_ = false;
      } else if (p == 11) {
        graphics_ = true;
      } else if (p == 22) {
        pen_.bold = false;
      } else if (p == 27) {
        pen_.rev = false;
      } else if (p >= 30 && p <= 37) {
        pen_.fg = p - 30;
      } else if (p == 39) {
        pen_.fg = -1;
      } else if (p >= 40 && p <= 47) {
        pen_.bg = p - 40;
      } else if (p == 49) {
        pen_.bg = -1;
      } else if (p >= 90 && p <= 97) {
        // Bright colours follow the eight plain ones: 94 gives 12.
        pen_.fg = p - 90 + 8;
      } else if (p >= 100 && p <= 107) {
        pen_.bg = p - 100 + 8;
      } else if ((p == 38 || p == 48) && i + 2 < ps.size() && ps[i + 1] == 5) {
        (p == 38 ? pen_.fg : pen_.bg) = ps[i + 2];
        // Skips the 5 and the colour index, so that 38;5;1 sets colour 1 and does not also turn on
        // bold.
        i += 2;
      } else {
        unknown += "SGR " + std::to_string(p) + "; ";
      }
    }
  }

  void csi(bool privateMode, const std::vector<int>& ps, char final) {
    switch (final) {
      case 'H':
        // Parameters count from 1 and the cells from 0; too large a value stops at the edge. On 24
        // rows, 30;5 gives row 23, column 4.
        row = std::min(param(ps, 0, 1), rows_) - 1;
        col = std::min(param(ps, 1, 1), cols_) - 1;
        pending_ = false;
        return;
      case 'm':
        sgr(ps);
        return;
      case 'K':
        for (int c = col; c < cols_; ++c) cell(row, c) = blank();
        return;
      case 'J':
        for (int c = col; c < cols_; ++c) cell(row, c) = blank();
        for (int r = row + 1; r < rows_; ++r)
          for (int c = 0; c < cols_; ++c) cell(r, c) = blank();
        return;
      case 'X':
        for (int c = col; c < std::min(cols_, col + param(ps, 0, 1)); ++c) cell(row, c) = blank();
        return;
      case '@':
        for (int n = 0; n < param(ps, 0, 1); ++n) {
          for (int c = cols_ - 1; c > col; --c) cell(row, c) = cell(row, c - 1);
          cell(row, col) = blank();
        }
        return;
      case 'h':
      case 'l':
        for (int p : ps) {
          if (!privateMode && p == 4) insert_ = final == 'h';
          else if (privateMode && p == 25) cursorVisible = final == 'h';
        }
        return;
      case 'c':
        return;  // the Linux console's cursor shape
      default:
        unknown += std::string("CSI ") + final + "; ";
    }
  }

  std::size_t step(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1b && i + 1 < s.size()) {
      if (s[i + 1] == '[') {
        std::size_t j = i + 2;
        const bool privateMode = j < s.size() && s[j] == '?';
        if (privateMode) ++j;
        std::vector<int> ps;
        int value = -1;
        // An empty parameter is kept as -1 to hold its position: 1;;5 gives 1, -1, 5.
        for (; j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';'); ++j) {
          if (s[j] == ';') {
            ps.push_back(value);
            value = -1;
          } else {
            value = (value < 0 ? 0 : value * 10) + (s[j] - '0');
          }
        }
        // Without digits or semicolons the list stays empty, which sgr takes as a reset.
        if (value >= 0 || !ps.empty()) ps.push_back(value);
        if (j < s.size()) csi(privateMode, ps, s[j]);
        return j + 1;
      }
      if (s[i + 1] == '(' && i + 2 < s.size()) {
        graphics_ = s[i + 2] == '0';
        return i + 3;
      }
      unknown += std::string("ESC ") + s[i + 1] + "; ";
      return i + 2;
    }
    if (b == 0x0e || b == 0x0f) {
      // Kept apart from graphics_, so shifting in does not undo a set chosen by ESC ( or SGR 11.
      shifted_ = b == 0x0e;
      return i + 1;
    }
    if (b == '\r') {
      col = 0;
      pending_ = false;
      return i + 1;
    }
    if (b == '\n') {
      linefeed();
      return i + 1;
    }
    if (b == '\b') {
      if (col > 0) --col;
      pending_ = false;
      return i + 1;
    }
    if (b < 0x20 || b == 0x7f) {
      unknown += "control " + std::to_string(b) + "; ";
      return i + 1;
    }
    // UTF-8.
    char32_t ch = b;
    std::size_t n = 1;
    if (b >= 0xf0) {
      ch = b & 0x07;
      n = 4;
    } else if (b >= 0xe0) {
      ch = b & 0x0f;
      n = 3;
    } else if (b >= 0xc0) {
      ch = b & 0x1f;
      n = 2;
    }
    // Each continuation byte adds six bits: E2 94 80 goes from 0x2 to 0x94 to 0x2500.
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) ch = (ch << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    put(ch);
    return i + n;
  }

  int rows_;
  int cols_;
  bool am_;
  bool xenl_;
  bool bce_;
  std::vector<VtCell> cells_;
  VtCell pen_;
  // Set only after a write in the last column with both am_ and xenl_; carriage return, backspace
  // and cursor addressing cancel it.
  bool pending_ = false;
  bool insert_ = false;
  bool graphics_ = false;
  bool shifted_ = false;
};

}  // namespace quaywise::testing
