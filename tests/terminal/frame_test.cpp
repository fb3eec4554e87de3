/*
 * Checks what present writes for a console by feeding the bytes to Vt, a terminal emulator for
 * tests, and looking at the cells, colours, cursor and scroll count it ends up with. Screen pairs
 * one output Frame with one Vt of the same size and margin behaviour. Text from elsewhere is fed
 * to the Vt alone, so the Frame knows nothing of it, as on a real terminal. The terminal
 * descriptions build on each other: a change to xterm256 also reaches linuxconsole, tmux256 and
 * ansi, while vt100 stands by itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/frame.h"
#include "terminal/vt.h"

namespace quaywise {
namespace {

using testing::Vt;
using testing::VtCell;

// Terminal descriptions as terminfo gives them (without padding).
Capabilities xterm256() {
  Capabilities t;
  t.cup = "\x1b[%i%p1%d;%p2%dH";
  t.sgr0 = "\x1b(B\x1b[m";
  // Picks the short form by colour number: 3 gives 33, 11 gives 93 (9 and 11 - 8), and from 16 on
  // the 38;5;n form is used. setab does the same with 4 and 10 in front.
  t.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  t.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  t.bold = "\x1b[1m";
  t.rev = "\x1b[7m";
  t.colours = 256;
  t.civis = "\x1b[?25l";
  t.cnorm = "\x1b[?12l\x1b[?25h";
  t.el = "\x1b[K";
  t.ed = "\x1b[J";
  t.ech = "\x1b[%p1%dX";
  t.clear = "\x1b[H\x1b[2J";
  t.smacs = "\x1b(0";
  t.rmacs = "\x1b(B";
  // Pairs of characters: the VT100 name of a line-drawing glyph, then the byte that draws it in
  // the alternate set. Here both are the same.
  t.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  t.smir = "\x1b[4h";
  t.rmir = "\x1b[4l";
  t.ich = "\x1b[%p1%d@";
  // am wraps after the last column, xenl holds that wrap back until the next character, and bce
  // erases in the current background colour.
  t.am = t.xenl = t.bce = true;
  t.unicode = true;
  return t;
}

// The Linux console: eight colours, background-colour erase.
Capabilities linuxconsole() {
  Capabilities t = xterm256();
  // The final 0x0f is also this terminal's rmacs, so resetting the attributes returns to the ASCII
  // set as well.
  t.sgr0 = "\x1b[m\x0f";
  t.setaf = "\x1b[3%p1%dm";
  t.setab = "\x1b[4%p1%dm";
  t.colours = 8;
  t.civis = "\x1b[?25l\x1b[?1c";
  t.cnorm = "\x1b[?25h\x1b[?0c";
  t.smacs = "\x0e";
  t.rmacs = "\x0f";
  t.ich1 = "\x1b[@";
  return t;
}

// tmux: 256 colours, but erasing leaves the default background, and no ech.
Capabilities tmux256() {
  Capabilities t = xterm256();
  t.sgr0 = "\x1b[m\x0f";
  t.smacs = "\x0e";
  t.rmacs = "\x0f";
  // Without bce an erased cell does not take the current background, so coloured blanks cannot
  // come from erasing.
  t.bce = false;
  t.ech.clear();
  return t;
}

// ANSI: automatic margins without the newline glitch (writing the last cell
// scrolls), eight colours, no erase in colour, a cursor that stays visible,
// insert-character with a parameter only.
Capabilities ansi() {
  // ich is still there, inherited from xterm256, and is the one way left here to insert a
  // character.
  Capabilities t = linuxconsole();
  t.sgr0 = "\x1b[0;10m";
  t.smacs = "\x1b[11m";
  t.rmacs = "\x1b[10m";
  t.civis.clear();
  t.cnorm.clear();
  t.smir.clear();
  t.rmir.clear();
  t.ich1.clear();
  t.xenl = t.bce = false;
  return t;
}

// Changes a copy of ansi, so that each way of inserting can be tried without a description of its
// own.
Capabilities ansiwith(const std::function<void(Capabilities&)>& change) {
  Capabilities t = ansi();
  change(t);
  return t;
}

// A VT100 in a locale that is not UTF-8: no colours, line drawing, no
// cursor hiding.
Capabilities vt100() {
  // Starts from an empty description: what is not set here, such as setaf, civis, ich and unicode,
  // keeps its default.
  Capabilities t;
  t.cup = "\x1b[%i%p1%d;%p2%dH";
  t.sgr0 = "\x1b[m\x0f";
  t.bold = "\x1b[1m";
  t.rev = "\x1b[7m";
  t.el = "\x1b[K";
  t.ed = "\x1b[J";
  t.clear = "\x1b[H\x1b[J";
  t.smacs = "\x0e";
  t.rmacs = "\x0f";
  t.acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  t.am = t.xenl = true;
  return t;
}

struct Terminal {
  const char* name;
  Capabilities caps;
  int rows = 25;
  int cols = 80;
};

// The sizes cover a terminal equal to the model's 25 by 80, one larger and one smaller, where the
// frame has to be cut.
std::vector<Terminal> terminals() {
  Capabilities xtermC = xterm256();
  xtermC.unicode = false;
  Capabilities mono = vt100();
  mono.unicode = true;
  mono.civis = "\x1b[?25l";
  mono.cnorm = "\x1b[?25h";
  return {
      {"xterm-256color", xterm256()},
      {"xterm-256color, not UTF-8", xtermC},
      {"linux", linuxconsole()},
      {"tmux-256color", tmux256()},
      {"ansi", ansi()},
      {"ansi with insert mode", ansiwith([](Capabilities& t) { t.smir = "\x1b[4h"; t.rmir = "\x1b[4l"; })},
      {"ansi with ich1", ansiwith([](Capabilities& t) { t.ich1 = "\x1b[@"; t.ich.clear(); })},
      {"vt100", vt100()},
      {"no colours, UTF-8", mono},
      {"xterm-256color 30x100", xterm256(), 30, 100},
      {"tmux-256color 30x100", tmux256(), 30, 100},
      {"linux 20x60", linuxconsole(), 20, 60},
      {"ansi 20x60", ansi(), 20, 60},
  };
}

// A menu-like screen: text, a frame, the clock and close times in their
// colours, a bright colour, and a mark in the bottom-right cell.
Console menuscreen() {
  Console console;
  clearscreen(console);
  printtext(console, "Monday 12-21-2026");
  // The label is 12 characters long, so the clock starts at column 53 and the last digit of its
  // minutes is at column 56. The tick and colour tests rely on these columns.
  locate(console, 0, 41);
  printtext(console, "  Time Now: ");
  setcolor(console, 0, 7);
  printtext(console, "2:35:00 PM ");
  setcolor(console, 7, 0);
  locate(console, 1, 1);
  // The corner is at column 1 and 60 bars follow, so the right corner lands at column 62, where
  // the loop below puts the right side.
  printtext(console, ShortText("\xC9" + std::string(60, '\xCD') + "\xBB"));
  for (int r = 2; r < 16; ++r) {
    locate(console, r, 1);
    printtext(console, "\xBA");
    locate(console, r, 62);
    printtext(console, "\xBA");
  }
  locate(console, 16, 1);
  printtext(console, ShortText("\xC8" + std::string(60, '\xCD') + "\xBC"));
  locate(console, 4, 15);
  setcolor(console, 0, 7);
  printtext(console, " H Harbour Line inbound      ");
  setcolor(console, 7, 0);
  locate(console, 5, 15);
  printtext(console, " C Caf\x82 corner");
  locate(console, 7, 15);
  // These are PC colour numbers: 11 is light cyan as a background, 14 and 1 are yellow on blue.
  setcolor(console, 0, 11);
  printtext(console, "12");
  setcolor(console, 14, 1);
  printtext(console, " late ");
  setcolor(console, 7, 0);
  locate(console, 17, 5);
  printtext(console, "Select a Train Schedule to View  [Esc] to Exit");
  // One mark is the last cell of the model, the other the last cell of a 20 by 60 terminal, so
  // both sizes have something to show in their corner.
  console.cells[24][79] = Cell{'Z', 0x70};
  console.cells[19][59] = Cell{'Y', 0x70};
  console.cursorVisible = false;
  return console;
}

struct Screen {
  explicit Screen(const Terminal& t) : vt(t.rows, t.cols, t.caps.am, t.caps.xenl, t.caps.bce) {
    startframe(frame, t.caps, t.rows, t.cols);
  }
  std::string show(const Console& model) {
    // present remembers what it has written, so its bytes must reach the Vt each time; dropping
    // them would leave the two out of step.
    const std::string bytes = present(frame, model);
    vt.feed(bytes);
    return bytes;
  }
  Frame frame;
  Vt vt;
};

// The last cell of the terminal can be written: it does not scroll, or the
// description allows inserting.
bool lastcelldrawn(const Capabilities& t) {
  // Inserting helps because a glyph can be written one cell to the left and then pushed into the
  // corner. Insert mode counts only with both smir and rmir, since it must be left again.
  return !t.am || t.xenl || (!t.smir.empty() && !t.rmir.empty()) || !t.ich1.empty() || !t.ich.empty();
}

// What reaches a terminal from elsewhere: kernel messages on the bottom row
// that scroll the screen by two rows, with colours left on, then a line of a
// background job, and the cursor shown.
std::string foreign(int rows) {
  // The text starts on the bottom row and has two line ends, hence the two scrolls. The red
  // background is never reset, so a frame that trusted the attributes it left would come out in
  // the wrong colour.
  return "\x1b[41m\x1b[" + std::to_string(rows) + ";1Husb 1-1: new high-speed USB device\r\n" +
         "usb 1-1: USB disconnect\r\n\x1b[3;30Hjob done\x1b[?25h";
}

TEST(FrameOutput, AWholeFrameWritesOverForeignTextAndScrolling) {
  for (const Terminal& t : terminals()) {
    SCOPED_TRACE(t.name);
    const Console model = menuscreen();
    Screen clean(t);
    clean.show(model);
    EXPECT_EQ(clean.vt.scrolls, 0);
    EXPECT_EQ(clean.vt.unknown, "");
    EXPECT_TRUE(clean.vt.normal());
    EXPECT_EQ(clean.vt.text(0, 0, 17), U"Monday 12-21-2026");
    EXPECT_EQ(clean.vt.text(5, 15, 14), t.caps.unicode ? U" C Caf\u00e9 corner" : U" C Cafe corner");
    EXPECT_EQ(clean.vt.text(17, 5, 6), U"Select");
    const int lastRow = std::min(t.rows, screenRows) - 1;
    const int lastCol = std::min(t.cols, screenCols) - 1;
    const VtCell& mark = clean.vt.at(lastRow, lastCol);
    // On a larger terminal the model's last cell is not in the corner, so neither branch applies
    // there.
    if (t.rows <= screenRows && t.cols <= screenCols && lastcelldrawn(t.caps)) {
      EXPECT_EQ(mark.ch, lastRow == 24 ? U'Z' : U'Y');
      // The neighbour must still be blank: inserting a cell to reach the corner must leave nothing
      // behind.
      EXPECT_EQ(clean.vt.at(lastRow, lastCol - 1).ch, U' ');
    } else if (t.rows <= screenRows && t.cols <= screenCols) {
      EXPECT_EQ(mark.ch, U' ') << "nothing allows the last cell: it is left";
    }

    Screen healed(t);
    healed.show(model);
    healed.vt.feed(foreign(t.rows));
    EXPECT_EQ(healed.vt.scrolls, 2);
    Console again = model;
    // The cells are the same as before; the redraw count alone asks for the whole frame. Without
    // it nothing would be written and the foreign text would stay.
    ++again.redraws;
    healed.show(again);
    EXPECT_TRUE(healed.vt.sameCells(clean.vt));
    EXPECT_TRUE(healed.vt.normal());
    EXPECT_FALSE(healed.vt.cursorVisible && !t.caps.civis.empty()) << "hidden again";
  }
}

TEST(FrameOutput, ALaterFrameWithoutARedrawWritesOnlyTheChanges) {
  for (const Terminal& t : terminals()) {
    SCOPED_TRACE(t.name);
    Console model = menuscreen();
    Screen s(t);
    s.show(model);
    EXPECT_EQ(s.show(model), "") << "nothing changed: nothing written";
    s.vt.feed("\x1b[3;30Hjob done");
    model.cells[4][16] = Cell{'X', 0x70};
    s.show(model);
    // The foreign text survives because its cells did not change in the model, which shows that
    // only the changed cell was written.
    EXPECT_EQ(s.vt.text(2, 29, 8), U"job done");
    EXPECT_EQ(s.vt.at(4, 16).ch, U'X');
  }
}

TEST(FrameOutput, ATickIsWrittenAtTheClocksAddressAndLeavesTheNormalAttributes) {
  for (const Terminal& t : terminals()) {
    SCOPED_TRACE(t.name);
    Console model = menuscreen();
    Screen s(t);
    s.show(model);
    // Kept with its colours, which differ between the terminals, so that the cell expected after
    // the tick differs from it in the glyph alone.
    const VtCell digit = s.vt.at(0, 56);
    // Output from elsewhere moves the cursor.
    s.vt.feed("\x1b[10;5H\x1b[44mbg job\r\n\x1b[m");
    model.cells[0][56] = Cell{'1', 0x70};
    const std::string tick = s.show(model);
    // rfind from position 0 tests for a prefix. Row 0 and column 56 are 1 and 57 in the terminal's
    // count from 1.
    EXPECT_EQ(tick.rfind("\x1b[1;57H", 0), 0U) << "starts at the clock's address: " << ::testing::PrintToString(tick);
    EXPECT_EQ(tick.find('\b'), std::string::npos);
    // Ends in the normal attributes (then the cursor that cannot be hidden
    // goes back to the bottom row).
    const int bottom = std::min(t.rows, screenRows);
    const std::string end = t.caps.sgr0 + (t.caps.civis.empty() ? "\x1b[" + std::to_string(bottom) + ";1H" : "");
    // The smaller of the two sizes keeps the subtraction from wrapping below zero when the tick is
    // shorter than the expected end.
    EXPECT_EQ(tick.substr(tick.size() - std::min(tick.size(), end.size())), end);
    VtCell want = digit;
    want.ch = U'1';
    EXPECT_EQ(s.vt.at(0, 56), want);
    EXPECT_EQ(s.vt.text(9, 4, 6), U"bg job") << "the tick did not land where the cursor was left";
    EXPECT_TRUE(s.vt.normal());
    // The next frame writes the cell after the tick's, where the terminal's
    // cursor would be had nothing moved it.
    s.vt.feed("\x1b[12;5Hok");
    model.cells[0][57] = Cell{'7', 0x70};
    s.show(model);
    EXPECT_EQ(s.vt.at(0, 57).ch, U'7');
    EXPECT_EQ(s.vt.text(11, 4, 3), U"ok ");
    // Written without an address, so it lands wherever the frame left the cursor. The cell before
    // the cursor then holds its last letter.
    s.vt.feed("late");
    EXPECT_EQ(s.vt.at(s.vt.row, s.vt.col - 1), (VtCell{U'e', -1, -1, false, false})) << "foreign text in normal colours";
  }
}

TEST(FrameOutput, TheLastCellWhereWritingItScrolls) {
  struct Case {
    const char* name;
    Capabilities caps;
    int rows;
    int cols;
    char32_t shown;
  };
  // ansi has no insert mode and no ich1, so without ich no way to insert remains.
  Capabilities none = ansi();
  none.ich.clear();
  const std::vector<Case> cases = {
      {"ansi: ich", ansi(), 25, 80, U'Z'},
      {"ansi: insert mode", ansiwith([](Capabilities& t) { t.smir = "\x1b[4h"; t.rmir = "\x1b[4l"; }), 25, 80, U'Z'},
      {"ansi: ich1", ansiwith([](Capabilities& t) { t.ich1 = "\x1b[@"; }), 25, 80, U'Z'},
      {"ansi: nothing allows it", none, 25, 80, U' '},
      {"ansi 20x60: the terminal's last cell", ansi(), 20, 60, U'Y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console model = menuscreen();
    // A glyph next to the corner shows whether it is put back after serving as the place to insert
    // from.
    model.cells[c.rows - 1][c.cols - 2] = Cell{'W', 0x07};
    Screen s(Terminal{c.name, c.caps, c.rows, c.cols});
    s.show(model);
    EXPECT_EQ(s.vt.scrolls, 0);
    EXPECT_EQ(s.vt.text(0, 0, 6), U"Monday");
    EXPECT_EQ(s.vt.at(c.rows - 1, c.cols - 2), (VtCell{U'W', 7, 0, false, false}));
    EXPECT_EQ(s.vt.at(c.rows - 1, c.cols - 1).ch, c.shown);
    if (c.shown != U' ') {
      EXPECT_EQ(s.vt.at(c.rows - 1, c.cols - 1).bg, 7);
    }
    // A change of the last cell alone.
    model.cells[c.rows - 1][c.cols - 1].ch = 'V';
    s.show(model);
    EXPECT_EQ(s.vt.scrolls, 0);
    EXPECT_EQ(s.vt.at(c.rows - 1, c.cols - 2).ch, U'W');
    EXPECT_EQ(s.vt.at(c.rows - 1, c.cols - 1).ch, c.shown == U' ' ? U' ' : U'V');
    EXPECT_TRUE(s.vt.normal());
  }
}

// PC and terminal colour numbers have the bits of red and blue swapped. PC yellow 14 is 8 + 4 + 2
// and becomes 8 + 2 + 1 = 11; light cyan 11 is 8 + 2 + 1 and becomes 8 + 4 + 2 = 14. With eight
// colours a bright foreground turns into bold and a bright background loses its brightness.
// Without colours -1 stands for the default, and reverse and bold carry the difference.
TEST(FrameOutput, ColoursOnTerminalsOfSixteenEightAndNoColours) {
  struct Case {
    const char* name;
    Capabilities caps;
    int row;
    int col;
    VtCell want;
  };
  // Light grey on black; black on light grey (the clock); black on light
  // cyan (a close time); yellow on blue.
  const std::vector<Case> cases = {
      {"256: normal", xterm256(), 0, 0, {U'M', 7, 0, false, false}},
      {"256: clock", xterm256(), 0, 53, {U'2', 0, 7, false, false}},
      {"256: light cyan", xterm256(), 7, 15, {U'1', 0, 14, false, false}},
      {"256: yellow", xterm256(), 7, 18, {U'l', 11, 4, false, false}},
      {"8: light cyan is cyan", linuxconsole(), 7, 15, {U'1', 0, 6, false, false}},
      {"8: yellow is bold brown", linuxconsole(), 7, 18, {U'l', 3, 4, true, false}},
      {"8: normal", linuxconsole(), 17, 5, {U'S', 7, 0, false, false}},
      {"none: normal", vt100(), 0, 0, {U'M', -1, -1, false, false}},
      {"none: clock in reverse", vt100(), 0, 53, {U'2', -1, -1, false, true}},
      {"none: light cyan in reverse and bold", vt100(), 7, 15, {U'1', -1, -1, true, true}},
      {"none: a bright colour in reverse and bold", vt100(), 7, 18, {U'l', -1, -1, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(Terminal{c.name, c.caps});
    s.show(menuscreen());
    EXPECT_EQ(s.vt.at(c.row, c.col), c.want);
  }
}

TEST(FrameOutput, TheCursorIsHiddenOrWaitsAtTheStartOfTheBottomRow) {
  for (const Terminal& t : terminals()) {
    SCOPED_TRACE(t.name);
    Console model = menuscreen();
    Screen s(t);
    // Set first, so that a hidden cursor afterwards must come from the frame and not from the
    // state the Vt started in.
    s.vt.cursorVisible = true;
    s.show(model);
    const int bottom = std::min(t.rows, screenRows) - 1;
    if (t.caps.civis.empty()) {
      EXPECT_EQ(s.vt.row, bottom);
      EXPECT_EQ(s.vt.col, 0);
    } else {
      EXPECT_FALSE(s.vt.cursorVisible);
    }
    model.cells[4][20].ch = 'x';
    s.show(model);
    if (t.caps.civis.empty()) {
      // Row and column in one number: 3007 further down is row 3, column 7.
      EXPECT_EQ(s.vt.row * 1000 + s.vt.col, bottom * 1000);
    }
    // Shown again at the end, where the model has it.
    model.cursorVisible = true;
    model.row = 3;
    model.col = 7;
    s.show(model);
    EXPECT_TRUE(s.vt.cursorVisible);
    EXPECT_EQ(s.vt.row * 1000 + s.vt.col, 3007);
  }
}

// The VT100 set has single lines only, so the model's double frame becomes single there. With
// Unicode it stays double, and without acsc it falls back to + and =.
TEST(FrameOutput, FramesAreLineDrawingWithoutUnicodeAndGlyphsWithIt) {
  const std::vector<std::tuple<const char*, Capabilities, std::u32string>> cases = {
      {"vt100", vt100(), U"\u250c\u2500\u2500"},
      {"linux", linuxconsole(), U"\u2554\u2550\u2550"},
      {"no line drawing: ASCII", [] { Capabilities t = vt100(); t.acsc.clear(); return t; }(), U"+=="},
  };
  for (const auto& [name, caps, corner] : cases) {
    SCOPED_TRACE(name);
    Screen s(Terminal{name, caps});
    s.show(menuscreen());
    EXPECT_EQ(s.vt.text(1, 1, 3), corner);
    EXPECT_EQ(s.vt.text(17, 5, 6), U"Select");
    EXPECT_TRUE(s.vt.normal()) << "the ASCII set again after the frame";
  }
}

TEST(FrameOutput, ALargerTerminalIsBlankBeyondTheModel) {
  Capabilities noerase = tmux256();
  // Also without bce and ech, so no erase to the end of the line or of a number of cells is left
  // for the columns beyond 80.
  noerase.el.clear();
  const std::vector<Terminal> larger = {
      {"xterm-256color", xterm256(), 30, 100},
      {"tmux-256color", tmux256(), 30, 100},
      {"without el: cleared first", noerase, 30, 100},
  };
  for (const Terminal& t : larger) {
    SCOPED_TRACE(t.name);
    Screen s(t);
    // One text is to the right of the model and one below it, both there before the first frame.
    s.vt.feed("\x1b[4;90Hright of it\x1b[28;3Hbelow it");
    s.show(menuscreen());
    // Beside the model the check starts at column 80, and below its 25 rows at column 0.
    for (int r = 0; r < t.rows; ++r)
      for (int c = r < screenRows ? screenCols : 0; c < t.cols; ++c) ASSERT_EQ(s.vt.at(r, c).ch, U' ') << r << "," << c;
    EXPECT_EQ(s.vt.text(0, 0, 6), U"Monday");
    EXPECT_EQ(s.vt.at(24, 79).ch, U'Z');
  }
}

}  // namespace
}  // namespace quaywise
