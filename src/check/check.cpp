/*
 * Reads the menu file and the timetables it names as the viewer would, and reports by physical
 * line where the outcome differs from what the file seems to say. runcheck traces the menu file
 * once, builds the menu from the traced reads and joins both in a MenuReading. Small context
 * structs refer into it, and tables of rules, each with a name, a test and a message, are applied
 * to them. Reads and rows share one numbering: read 0 is the title, read 1 the header, and read i
 * + 1 is entry row i.
 */
#include "check/check.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "check/checkparts.h"
#include "check/fileimage.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/menufile.h"
#include "menu/menulayout.h"

namespace quaywise {

namespace {

constexpr int entryRows = menuRows;

// An empty result means that the directory could not be found out; runcheck then prints names
// without a prefix.
std::string currentdir() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// True for an empty text as well as for one of blanks.
bool blank(const ShortText& t) { return strrtrim(t).empty(); }

// The header words as the messages quote them.
const std::string datafileQuoted = quoted(std::string_view(datafileWord));
const std::string keyQuoted = quoted(std::string_view(keyWord));

// The word of a header line that holds a column.
ShortText wordat(const ShortText& line, int col) {
  // Columns count from 1 but at() from 0, so at(from - 2) is the character before column from. In
  // "Name  MyKey" with col 9, from moves back to 7 and to moves on to 11, which gives "MyKey".
  int from = col;
  while (from > 1 && line.at(from - 2) != ' ') --from;
  int to = col;
  while (to < line.length() && line.at(to) != ' ') ++to;
  return strmid(line, from, to - from + 1);
}

// A file whose name differs from the one given only in case.
std::string othercase(const std::string& name) {
  namespace fs = std::filesystem;
  // The name is split so that only its last part is compared without regard to case; the directory
  // part must exist as written.
  const fs::path path(name);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // Only A to Z are changed, so other bytes, such as those of accented letters, must match
  // exactly.
  auto lower = [](std::string t) {
    for (char& c : t)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
  };
  const std::string wanted = lower(path.filename().string());
  // With an error code the directory calls do not throw: a directory that cannot be read ends the
  // search, and the result is empty.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string found = it->path().filename().string();
    // A file with the very same name is passed over, since it may exist and still fail to open for
    // another reason.
    if (found != path.filename().string() && lower(found) == wanted)
      return path.has_parent_path() ? (dir / found).string() : found;
  }
  return {};
}

// The header line and the columns the viewer found in it.
struct Header {
  // The text of read 1, empty when the file ends after its title.
  ShortText line;
  // Column of the Datafile word counted from 1, or 0 when the viewer did not find it.
  int dc;
  // The same for the Key word.
  int kc;
};

// " (it has "DATAFILE" in column 29, but case matters)" for a word written in other case.
std::string spelled(const ShortText& h, std::string_view word) {
  // Called only when the word was not found as written, so a match after raising both sides to
  // capitals must differ in case.
  const int other = strfind(strupper(h), strupper(ShortText(word)));
  const int n = static_cast<int>(word.size());
  // The match must fill its whole word; a longer word that merely contains the letters gives no
  // hint.
  const bool whole = other > 0 && wordat(h, other).length() == n;
  return whole ? " (it has " + quoted(strmid(h, other, n)) + " in column " + decimal(other) + ", but case matters)"
               : std::string();
}

// The first four tests exclude one another, as they divide the cases by which columns are 0 and
// which comes first. The tab test is independent and can hold beside one of them.
const Rule<Header> headerRules[] = {
    {"neither word", [](const Header& h) { return h.dc == 0 && h.kc == 0; },
     [](const Header& h) {
       return "the header line has neither " + datafileQuoted + " nor " + keyQuoted + spelled(h.line, datafileWord) +
              spelled(h.line, keyWord) +
              ": the viewer takes each entry line whole as its description and as its key, and finds no file names";
     }},
    {"no Datafile", [](const Header& h) { return h.dc == 0 && h.kc != 0; },
     [](const Header& h) {
       return "the header line has no " + datafileQuoted + spelled(h.line, datafileWord) +
              ": the viewer shows each entry line whole as its description and takes its file name from columns 1 to " +
              decimal(h.kc);
     }},
    {"no Key", [](const Header& h) { return h.kc == 0 && h.dc != 0; },
     [](const Header& h) {
       return "the header line has no " + keyQuoted + spelled(h.line, keyWord) +
              ": the viewer takes each entry line whole as its key and its file name from column " + decimal(h.dc) +
              " to the end of the line";
     }},
    {"Key before Datafile", [](const Header& h) { return h.dc != 0 && h.kc != 0 && h.kc < h.dc; },
     [](const Header& h) {
       const ShortText word = wordat(h.line, h.kc);
       std::string m = keyQuoted + " (column " + decimal(h.kc) + ") comes before " + datafileQuoted + " (column " +
                       decimal(h.dc) + ")";
       // The search may have hit the letters within a longer word. Quoting that word shows why the
       // column is not where the reader of the file expects it.
       if (!(word == keyWord)) m += "; the first " + keyQuoted + " stands inside " + quoted(word);
       return m + ": the viewer takes each entry's file name from column " + decimal(h.dc) +
              " to the end of the line, key included, and its key from column " + decimal(h.kc) + " on";
     }},
    {"tab before the words",
     [](const Header& h) {
       // A tab to the right of both words does not move them, so it is not reported.
       const int tab = strfind(h.line, "\t");
       return tab > 0 && (h.dc > tab || h.kc > tab);
     },
     [](const Header& h) {
       return "a tab stands in column " + decimal(strfind(h.line, "\t")) +
              " of the header: the viewer does not expand tabs and counts it as one column when it finds where " +
              datafileQuoted + " and " + keyQuoted + " stand";
     }},
};

const Rule<ShortText> titleRules[] = {
    {"tab", [](const ShortText& t) { return strfind(t, "\t") > 0; }, [](const ShortText& t) { return tabfound(strfind(t, "\t")); }},
    {"wider than the frame", [](const ShortText& t) { return t.length() > titleFits; },
     [](const ShortText& t) {
       // Two limits are at work: past titleFits the closing marks reach the frame, and past the
       // larger titleFitsRow they leave the screen row.
       return "the title is " + decimal(t.length()) + " characters long, more than the " + decimal(titleFits) +
              " that fit in the menu's frame: the menu screen draws it between " + quoted(std::string_view(titleOpen)) +
              " and " + quoted(std::string_view(titleClose)) + ", so its closing marks " +
              (t.length() > titleFitsRow ? "run past the end of the screen row and wrap onto the next row"
                                         : "land on the frame or past it");
     }},
};

// An entry row of the menu, with the physical lines of the lines the viewer
// read (0 the title, 1 the header, 2 on the entry rows).
struct Entry {
  // The references must outlive the Entry; tellrows makes one per row on its stack and drops it
  // after the rules have run.
  const MenuData& menu;
  const std::array<int, menuRows + 2>& lines;
  // Entry row, counted from 1.
  int i;
  const ShortText& line;

  const MenuEntry& row(int j) const { return menu.menuEntries[static_cast<std::size_t>(j)]; }
  const ShortText& key() const { return row(i).key; }
  bool keyed() const { return !key().empty(); }
  // keyCol is 0 when the header lacks the word, and the key is then taken from column 1.
  int keycolumn() const { return std::max(1, static_cast<int>(menu.keyCol)); }
  // Width of the row on the screen, counting the blanks drawn around the key; a description of 40
  // characters with a key of one gives entryBlanks + 41.
  int drawn() const { return entryBlanks + key().length() + row(i).description.length(); }
  // The next entry with the same key; 0 when none.
  int later() const {
    // An empty key would match other empty rows, so the rules that call this are applied to keyed
    // rows only.
    for (int j = i + 1; j <= menuRows; ++j)
      if (row(j).key == key()) return j;
    return 0;
  }
  // The lines of the earlier entries with the same key.
  std::string earlier() const {
    std::string found;
    // Row j came from read j + 1, which is the index into lines. If rows 1, 3 and 5 of a plain
    // file share a key, row 5 yields "3, 5" and row 3 yields "3".
    for (int j = 1; j < i; ++j)
      if (row(j).key == key()) found += std::string(found.empty() ? "" : ", ") + decimal(lines[static_cast<std::size_t>(j + 1)]);
    return found;
  }
};

const Rule<Entry> entryLineRules[] = {
    {"tab", [](const Entry& e) { return strfind(e.line, "\t") > 0; }, [](const Entry& e) { return tabfound(strfind(e.line, "\t")); }},
};

// For rows without a key. A row that is blank throughout passes without a finding here; barRules
// looks at what such rows do to the bar.
const Rule<Entry> keylessRules[] = {
    {"no key", [](const Entry& e) { return !blank(e.row(e.i).description) || !blank(e.row(e.i).datafile); },
     [](const Entry& e) {
       return "this line has no key (nothing from column " + decimal(e.keycolumn()) +
              " on): the viewer does not show it and it cannot be chosen";
     }},
};

// For rows with a key. Among rows that share a key, each but the last gets the "again later"
// finding and the last gets the "before" one, so no row gets both.
const Rule<Entry> entryRules[] = {
    {"wider than the frame", [](const Entry& e) { return e.drawn() > entryFits; },
     [](const Entry& e) {
       return "the menu screen draws this entry as " + quoted(" " + e.key() + " ") +
              " and its description (the blanks of its column included), " + decimal(e.drawn()) +
              " characters, more than the " + decimal(entryFits) + " that fit in the menu's frame: it runs " +
              (e.drawn() > entryFitsRow ? "past the end of the screen row and wraps onto the next row"
                                        : "over the frame's right side");
     }},
    {"key of several characters", [](const Entry& e) { return e.key().length() > 1; },
     [](const Entry& e) {
       return "the key " + quoted(e.key()) + " (from column " + decimal(e.keycolumn()) + " to the end of the line) has " +
              decimal(e.key().length()) +
              " characters: a typed key is one character, so this entry can be chosen only with the bar and Enter";
     }},
    {"key used again later", [](const Entry& e) { return e.later() > 0; },
     [](const Entry& e) {
       return "the key " + quoted(e.key()) + " is used again on line " +
              decimal(e.lines[static_cast<std::size_t>(e.later() + 1)]) +
              ": the viewer opens that later entry for it, also on Enter here, so this entry can never be opened";
     }},
    {"key used before", [](const Entry& e) { return e.later() == 0 && !e.earlier().empty(); },
     [](const Entry& e) {
       return "the key " + quoted(e.key()) + " is also the key of line " + e.earlier() +
              ": the viewer opens this entry for it, so the earlier one can never be opened";
     }},
};

// The menu file as the viewer reads it: its reads and the menu they make.
struct MenuReading {
  // Filled from the same reads as the member below, so that row and read numbers agree.
  const MenuData& menu;
  const FileImage& image;
  // May hold more lines than the viewer uses; judged() gives the number that count.
  const std::vector<ReadLine>& reads;

  // The lines end with LF alone: the viewer reads the whole file as its title.
  bool lfonly() const { return image.lfalone() > 0 && image.crs() == 0; }
  // The reads the viewer makes: the title, the header and 12 entry rows.
  int judged() const { return std::min<int>(entryRows + 2, static_cast<int>(reads.size())); }
  // The physical line of a line the viewer reads (0 title, 1 header, 2 to 13
  // the entry rows); 0 when the file ends before it.
  int line(int read) const {
    // Asking past the last read is allowed and gives 0, which callers use as the test for a row
    // the file does not reach.
    return read < static_cast<int>(reads.size()) ? lineof(image, reads[static_cast<std::size_t>(read)]) : 0;
  }
  std::string where(int row) const {
    // Two reads come before the rows and rows count from 1, hence row + 1.
    const auto read = static_cast<std::size_t>(row + 1);
    // Above 1 when the read starts in the middle of a physical line, as after a cut or a byte 0.
    const int column = read < reads.size() ? shapeof(image, reads[read]).column : 1;
    if (column > 1)
      return " (the viewer's entry row " + decimal(row) + ", which begins in column " + decimal(column) + " of this line)";
    return line(row + 1) == row + 2 ? std::string() : " (the viewer's entry row " + decimal(row) + ")";
  }
  // Where the viewer's header line is not simply line 2 of the file.
  std::string headerwhere() const {
    const int column = reads.size() > 1 ? shapeof(image, reads[1]).column : 1;
    if (column > 1) return " (the viewer's header line, which begins in column " + decimal(column) + " of this line)";
    return line(1) == 2 ? std::string() : " (the viewer's header line)";
  }
  // Returns a new text, empty past the end of the file, so a caller that keeps a reference must
  // see to its lifetime.
  ShortText text(int read) const {
    return read < static_cast<int>(reads.size()) ? reads[static_cast<std::size_t>(read)].text : ShortText();
  }
  std::string role(int read) const {
    if (read == 0) return "its title";
    if (read == 1) return "its header";
    return "its entry row " + decimal(read - 1);
  }
  const ShortText& key(int row) const { return menu.menuEntries[static_cast<std::size_t>(row)].key; }
  // Both words found and in the expected order. Only then do the file names have a column range of
  // their own.
  bool sane() const { return menu.datafileCol > 0 && menu.keyCol > menu.datafileCol; }
  // With the words in columns 29 and 42 this gives "columns 29 to 41". Meant for use after sane()
  // has answered true.
  std::string filecolumns() const { return "columns " + decimal(menu.datafileCol) + " to " + decimal(menu.keyCol - 1); }
};

// One thing the line ends or a byte 0 do to one of the reads.
struct ShapeAt {
  // tellreads makes one of these for each event of each judged read; c is the index of that read
  // in m.reads.
  const MenuReading& m;
  int c;
  const ShapeEvent& e;

  // Told once: every later line moves the same way.
  bool firstdoubled() const {
    // Looks at the earlier reads only; one of them with a doubled CR means that the matter has
    // been told.
    for (int j = 0; j < c; ++j)
      if (doubledcr(m.image, m.reads[static_cast<std::size_t>(j)])) return false;
    return true;
  }
  // Told once for a line, at its first byte 0.
  bool firstzero() const {
    // Goes back to the nearest earlier read that a byte 0 ended. If that byte stood on the same
    // physical line, this one is a repeat; a byte on another line does not count against it.
    for (int j = c - 1; j >= 0; --j)
      for (const ShapeEvent& z : lineshape(m.image, m.reads[static_cast<std::size_t>(j)]))
        if (z.kind == ShapeEvent::Kind::zero) return z.line != e.line;
    return true;
  }
};

// Each test asks for a different kind of event, so one event yields at most one message.
const Rule<ShapeAt> shapeRules[] = {
    {"CR CR LF", [](const ShapeAt& s) { return s.e.kind == ShapeEvent::Kind::doubledCr && s.firstdoubled(); },
     [](const ShapeAt& s) {
       return "line " + decimal(s.e.line) + " ends with CR CR LF: the viewer reads the second CR as an empty line of its own (line " +
              decimal(s.e.line + 1) + " here), so each line after it moves down one row";
     }},
    {"empty line ended by LF alone", [](const ShapeAt& s) { return s.e.kind == ShapeEvent::Kind::skippedLf; },
     [](const ShapeAt&) {
       return std::string(
           "this empty line ends with LF alone, not CR LF: the viewer does not see it as a line, so each line after it moves up one row");
     }},
    {"LF alone inside a line", [](const ShapeAt& s) { return s.e.kind == ShapeEvent::Kind::joinedLf; },
     [](const ShapeAt& s) {
       // Names the part of the menu that swallowed the lines, since a joined title or header harms
       // more than a joined entry row.
       return "line " + decimal(s.e.line) + " ends with LF alone, not CR LF: the viewer does not end a line there and reads " +
              linespan(s.e.line, s.e.last) + " as one line (" + s.m.role(s.c) + ")";
     }},
    {"byte 0", [](const ShapeAt& s) { return s.e.kind == ShapeEvent::Kind::zero && s.firstzero(); },
     [](const ShapeAt& s) {
       return "a byte 0 stands in column " + decimal(s.e.column) +
              ": the viewer ends the line there and reads the rest of the line as the next line, so each line after it moves "
              "down one row";
     }},
};

// How one of the reads ends.
struct ReadAt {
  // Unlike ShapeAt this looks at the read as a whole, after its events have been told.
  const MenuReading& m;
  int c;

  const ReadLine& read() const { return m.reads[static_cast<std::size_t>(c)]; }
  ReadShape shape() const { return shapeof(m.image, read()); }
  // Falls back on the byte offset where the read began when its shape names no first line.
  int at() const {
    const ReadShape s = shape();
    return s.first > 0 ? s.first : m.image.lineat(read().begin);
  }
};

// A cut read that was also joined across an LF is left out of the first rule, because shapeRules
// has already named the cause.
const Rule<ReadAt> readEndRules[] = {
    {"line too long",
     [](const ReadAt& r) { return r.shape().end == ReadShape::End::cut && !joined(lineshape(r.m.image, r.read())); },
     [](const ReadAt& r) {
       const ReadShape s = r.shape();
       // What is left of the line from where this read began: a line of 200 characters read from
       // column 81 has 200 - 80 = 120 to go.
       const long length = static_cast<long>(r.m.image.length(r.at())) - (s.column - 1);
       std::string m = s.startsLine ? "line " + decimal(r.at()) + " is " + decimal(length) + " characters long"
                                    : "the rest of the line from column " + decimal(s.column) + " is " + decimal(length) +
                                          " characters long";
       // The next read holds the cut-off part, so it is quoted as the line that the viewer will
       // take it for.
       return m + ", more than the viewer reads (" + linelimits() + "): it cuts the line after " +
              decimal(r.read().text.length()) + " characters and reads the rest, " + quoted(r.m.text(r.c + 1)) +
              ", as a line of its own, so each line after it moves down one row";
     }},
    {"read error", [](const ReadAt& r) { return r.shape().end == ReadShape::End::error; },
     [](const ReadAt& r) {
       return "reading fails here (" + reasonof(r.read().status, r.read().error) +
              "): the viewer reads the rest of the menu as empty lines";
     }},
};

// Kept apart from the other tables because a hit makes the rest of the checks pointless: title,
// header and rows are then not the lines that were written.
const FileRule<MenuReading> lineEndRules[] = {
    {"LF alone", [](const MenuReading& m) { return wholefile(m.lfonly()); },
     [](const MenuReading& m, int) {
       // Needs at least one read; runcheck tests for that before it applies this table.
       const ReadShape s = shapeof(m.image, m.reads.front());
       return Finding{1, "the lines end with LF alone, not CR LF: the viewer ends a line only at a CR, so it reads " +
                             linespan(1, std::max(1, s.last)) +
                             " as its title and none of the entries as written; save the file with CR LF line ends and check again"};
     }},
};

const FileRule<MenuReading> lengthRules[] = {
    // What lies after the 14 lines the viewer reads.
    {"more than 12 entry lines",
     [](const MenuReading& m) {
       // Stops at the first line with text after the 14 used, so there is one finding however many
       // lines follow. Blank lines at the end of the file give none.
       for (std::size_t c = entryRows + 2; c < m.reads.size(); ++c)
         if (!blank(m.reads[c].text)) return std::vector<int>{static_cast<int>(c)};
       return std::vector<int>{};
     },
     [](const MenuReading& m, int c) {
       const int at = m.line(c);
       const int lastRead = m.line(entryRows + 1);
       std::string s = "the viewer reads only the title, the header and " + decimal(entryRows) + " entry lines";
       if (lastRead > 0) s += " (up to line " + decimal(lastRead) + ")";
       s += ", so ";
       // The last line number is only quoted when the whole file is in the image; otherwise the
       // wording stays open-ended.
       s += m.image.complete() && m.image.lines() > at ? linespan(at, m.image.lines()) + " are ignored"
                                                       : "this line and the rest are ignored";
       return Finding{at, s};
     }},
};

// Judged on the finished menu, since the bar's path depends on all rows together and not on one
// line.
const FileRule<MenuReading> barRules[] = {
    {"no entry", [](const MenuReading& m) { return wholefile(m.menu.lastEntry == 0); },
     [](const MenuReading& m, int) {
       return Finding{m.line(2) > 0 ? m.line(2) : 1, "no entry line has a key: the viewer shows an empty menu and nothing can be chosen"};
     }},
    {"an empty first row", [](const MenuReading& m) { return wholefile(m.menu.lastEntry != 0 && m.key(1).empty()); },
     [](const MenuReading& m, int) {
       return Finding{m.line(2), "the first entry row has no key: the menu opens with its bar on this empty row, and Enter there "
                                 "shows the viewer's error screen and ends the program" + m.where(1)};
     }},
    // Empty rows between entries: the bar stops on each but the first.
    {"empty rows where the bar stops",
     [](const MenuReading& m) {
       // Collects the first row of each run of two or more empty rows. With keys on rows 1 and 5
       // only, row 2 qualifies, while rows 3 and 4 have an empty row before them. A single empty
       // row fails the test on a + 1.
       std::vector<int> gaps;
       for (int a = 2; m.menu.lastEntry != 0 && a < m.menu.lastEntry; ++a)
         if (m.key(a).empty() && !m.key(a - 1).empty() && m.key(a + 1).empty()) gaps.push_back(a);
       return gaps;
     },
     [](const MenuReading& m, int a) {
       int b = a;
       while (m.key(b + 1).empty()) ++b;
       return Finding{m.line(a + 1), linespan(m.line(a + 1), m.line(b + 1)) +
                                         " hold no entry: the bar moving across them stops on an empty row, and Enter there "
                                         "shows the viewer's error screen and ends the program"};
     }},
};

// An entry row with a key and the timetable it names, read once per name.
struct EntryFile {
  const MenuReading& m;
  const ShortText& name;  // without its trailing blanks
  const TimetableCheck* timetable;  // none when the entry names no file
};

// The tests exclude one another: without a file name there is no timetable to ask about.
const Rule<EntryFile> entryFileRules[] = {
    {"no file name", [](const EntryFile& f) { return f.name.empty(); },
     [](const EntryFile& f) {
       return "this entry names no timetable file" + (f.m.sane() ? " (" + f.m.filecolumns() + " are blank)" : std::string()) +
              ": choosing it shows the viewer's error screen and ends the program";
     }},
    {"timetable that cannot be opened", [](const EntryFile& f) { return f.timetable != nullptr && !f.timetable->opened; },
     [](const EntryFile& f) {
       // The name is quoted without its trailing blanks but with leading ones, since those are
       // part of what the viewer tries to open.
       std::string s = "the timetable file " + quoted(f.name);
       if (f.m.sane()) s += " (" + f.m.filecolumns() + ")";
       s += " cannot be opened (" + reasonof(f.timetable->reason, f.timetable->error) +
            "): choosing this entry shows the viewer's error screen and ends the program";
       // Only a hint; the search looks in the directory that is current during the check, as the
       // failed open did.
       const std::string other = othercase(f.name.str());
       if (!other.empty()) s += "; there is a file " + quoted(std::string_view(other)) + ", but names are case-sensitive here";
       // The name cannot be empty here, because a timetable is only attached to an entry that
       // names one.
       if (f.name.at(0) == ' ')
         s += "; the name begins with a blank, so it does not start in column " + decimal(f.m.menu.datafileCol) +
              ", where " + datafileQuoted + " stands";
       return s;
     }},
};

// The title, the header and the lines the viewer reads before the entries are judged.
void tellreads(const MenuReading& m, FileReport& r) {
  // Reads beyond the judged ones are left to lengthRules, so a long tail of ignored lines does not
  // produce findings of its own.
  for (int c = 0; c < m.judged(); ++c) {
    for (const ShapeEvent& e : lineshape(m.image, m.reads[static_cast<std::size_t>(c)]))
      for (const std::string& s : findings(shapeRules, ShapeAt{m, c, e})) r.add(e.line, s);
    // The read's end is told after its events, and under its own line number, which may differ
    // from that of an event.
    const ReadAt read{m, c};
    for (const std::string& s : findings(readEndRules, read)) r.add(read.at(), s);
  }
  judge(lengthRules, m, r);
}

void tellrows(const MenuReading& m, FileReport& r) {
  const Header h{m.text(1), m.menu.datafileCol, m.menu.keyCol};
  for (const std::string& s : findings(headerRules, h)) r.add(m.line(1) > 0 ? m.line(1) : 1, s + m.headerwhere());
  for (const std::string& s : findings(titleRules, m.menu.menuTitle)) r.add(m.line(0) > 0 ? m.line(0) : 1, s);
  // Built in full before the loop, because a rule on one row may quote the line of a later row.
  std::array<int, entryRows + 2> lines{};
  for (int i = 0; i < entryRows + 2; ++i) lines[static_cast<std::size_t>(i)] = m.line(i);
  // Ends at the first row that the file does not reach, so missing rows are not reported as rows
  // without a key.
  for (int i = 1; i <= entryRows && m.line(i + 1) != 0; ++i) {
    // The braces matter: text() returns a temporary, and this form of initialisation extends its
    // life to that of e. With parentheses or a constructor, e.line would refer to a text already
    // gone.
    const Entry e{m.menu, lines, i, m.text(i + 1)};
    for (const std::string& s : findings(entryLineRules, e)) r.add(m.line(i + 1), s + m.where(i));
    // The two tables are alternatives, since the tests on duplicate keys make no sense for an
    // empty key.
    for (const std::string& s : e.keyed() ? findings(entryRules, e) : findings(keylessRules, e)) r.add(m.line(i + 1), s + m.where(i));
  }
  judge(barRules, m, r);
}

// Every timetable an entry can open, read once as the viewer reads it when
// the entry is chosen; the entries that name none, or one that cannot be
// opened, are findings of the menu.
template <class Place>
std::vector<TimetableCheck> tellentryfiles(const MenuReading& m, const Place& place, bool explain, FileReport& r) {
  std::vector<TimetableCheck> timetables;
  // Maps the trimmed name to its place in timetables. An index is kept rather than a pointer, as
  // the vector may move its elements when it grows.
  std::map<std::string, std::size_t> seen;
  for (int row = 1; row <= entryRows; ++row) {
    const MenuEntry& e = m.menu.menuEntries[static_cast<std::size_t>(row)];
    // Such a row cannot be chosen, so the file it may name is not opened.
    if (e.key.empty() || m.line(row + 1) == 0) continue;
    const ShortText name = strrtrim(e.datafile);
    const TimetableCheck* timetable = nullptr;
    if (!name.empty()) {
      auto found = seen.find(name.str());
      if (found == seen.end()) {
        // The size before the push is the index that the new element will get, so this line must
        // come first.
        found = seen.emplace(name.str(), timetables.size()).first;
        timetables.push_back(checktimetable(e.datafile, place(e.datafile), explain));
      }
      // Taken after any push and used only within this turn of the loop, so growth of the vector
      // cannot leave it dangling.
      timetable = &timetables[found->second];
    }
    // Run for each row, even when the file was read for an earlier one: two entries that name the
    // same missing file each get a finding on their own line.
    for (const std::string& s : findings(entryFileRules, EntryFile{m, name, timetable})) r.add(m.line(row + 1), s + m.where(row));
  }
  return timetables;
}

void explainmenu(const MenuReading& m, FileReport& r) {
  r.explain.push_back("  " + shownname(r.name) + ", as the viewer reads it (title, header and entry rows 1 to " +
                      decimal(entryRows) + "):");
  // Makes the left column of the listing; a line number of 0 is shown as "(none)".
  auto lead = [](const std::string& what, int at) {
    char text[48];
    std::snprintf(text, sizeof text, "  %-9s %s", what.c_str(), at > 0 ? ("line " + decimal(at)).c_str() : "(none)");
    std::string s = text;
    s.resize(std::max<std::size_t>(s.size(), 24), ' ');
    return s;
  };
  r.explain.push_back(lead("title", m.line(0)) + "|" + shown(m.menu.menuTitle.view()) + "|");
  r.explain.push_back(lead("header", m.line(1)) + "|" + shown(m.text(1).view()) + "|  " + datafileQuoted + " in column " +
                      decimal(m.menu.datafileCol) + ", " + keyQuoted + " in column " + decimal(m.menu.keyCol));
  // Lists the rows past the end of the file too, as the viewer has them in its table all the same.
  for (int i = 1; i <= entryRows; ++i) {
    const MenuEntry& e = m.menu.menuEntries[static_cast<std::size_t>(i)];
    std::string s = lead("row " + decimal(i), m.line(i + 1));
    if (e.key.empty()) s += "no key: not shown";
    else s += "key " + quoted(e.key) + "  file " + quoted(e.datafile) + "  description " + quoted(e.description);
    r.explain.push_back(s);
  }
}

// What the command line makes the viewer open, when it cuts the name.
std::string cutname(const std::vector<std::string>& words, const ShortText& menuFileName) {
  // The viewer keeps only the first 80 characters of its command line.
  std::string given;
  // The words are joined with one blank, so the length told below counts these blanks as well.
  for (std::size_t i = 0; i < words.size(); ++i) given += (i > 0 ? " " : "") + words[i];
  const std::size_t first = given.find_first_not_of(' ');
  // Drops the blanks at both ends, which are no part of the name: "  menu.dat " has first 2 and
  // last 9, so 8 characters are kept.
  const std::string wanted = first == std::string::npos ? std::string() : given.substr(first, given.find_last_not_of(' ') - first + 1);
  // Nothing was cut if the names agree, and with no name given the default is used on purpose.
  if (wanted.empty() || wanted == menuFileName.str()) return {};
  return "the command line is " + decimal(static_cast<long>(given.size())) + " characters long: the viewer keeps only its first " +
         decimal(ShortText::capacity) + ", so it opens " + quoted(menuFileName) + ", not " + quoted(std::string_view(wanted));
}

}  // namespace

// The steps depend on their order: the directory is settled first, then the menu is traced and
// judged, then the timetables, and the summary counts the findings of all reports. The process
// stays in the program's directory afterwards.
CheckResult runcheck(const std::string& ownPath, const std::vector<std::string>& words, bool explain) {
  // Must be taken before setdir, as it is compared with the later directory to choose the prefix.
  const std::string origin = currentdir();
  // The program's own directory, as the viewer makes it current.
  const HomePlace home = homeplace(ownPath);
  if (!home.homeDir.empty()) setdir(home.homeDir);
  // Asked again instead of using homeDir, so that it is right even if the change of directory
  // failed.
  const std::string here = currentdir();
  const ShortText menuFileName = menufilename(commandline(words));
  // Names as an editor started where the check was started finds them.
  const std::string prefix = here == origin || here.empty() ? std::string() : here == "/" ? here : here + "/";
  // For display only: files are opened by the name as the viewer has it. With the program in
  // /opt/q and the check started elsewhere, "menu.dat" is shown as "/opt/q/menu.dat", while a name
  // that begins with "/" is left alone.
  auto place = [&](const ShortText& name) {
    const std::string n = strrtrim(name).str();
    return !n.empty() && n.front() == '/' ? n : prefix + n;
  };

  CheckResult result;
  FileReport menuReport;
  menuReport.name = place(menuFileName);
  const std::string cut = cutname(words, menuFileName);
  if (!cut.empty()) menuReport.add(0, cut);
  const FileTrace trace = tracefile(menuFileName);
  if (!trace.opened()) {
    menuReport.add(0, "cannot open the menu file (" + reasonof(trace.openStatus, trace.openError) +
                          "): the viewer shows its error screen and ends; it looks for the file in " +
                          (here.empty() ? std::string("the current directory") : shownname(here)));
    // Status 2 keeps this case apart from a menu that was read and has findings, which gives 1.
    result.status = 2;
    result.output = menuReport.text() + shownname(menuReport.name) + " cannot be opened: nothing checked\n";
    return result;
  }
  MenuData menu;
  // Fed from the traced reads instead of opening the file again, so the menu cannot differ from
  // the reads if the file changes meanwhile.
  readmenulines(menu, replay(trace.reads));
  // Holds references to menu and trace, which therefore must live until the last report is made.
  const MenuReading m{menu, trace.image, trace.reads};

  std::vector<TimetableCheck> timetables;
  // The test for no reads comes first because the rule's message takes the front one. A finding
  // about the line ends skips everything else, and no timetable is opened.
  if (!trace.reads.empty() && judge(lineEndRules, m, menuReport) == 0) {
    tellreads(m, menuReport);
    tellrows(m, menuReport);
    timetables = tellentryfiles(m, place, explain, menuReport);
  }
  // Outside the block above, so the listing is also given when the other checks were skipped.
  if (explain) explainmenu(m, menuReport);
  // From here on this name hides the function findings.
  std::size_t findings = menuReport.findings.size();
  result.output = menuReport.text();
  // The reports follow that of the menu in the order in which the entries first name the files.
  for (const TimetableCheck& t : timetables) {
    findings += t.report.findings.size();
    result.output += t.report.text();
  }
  result.status = findings > 0 ? 1 : 0;
  std::string summary = "checked " + shownname(menuReport.name) + " and " + count(static_cast<long>(timetables.size()), "timetable file");
  // These files are part of the total just given; the findings about them are in the menu's
  // report, not their own.
  const auto unopened = std::count_if(timetables.begin(), timetables.end(), [](const TimetableCheck& t) { return !t.opened; });
  if (unopened > 0) summary += " (" + decimal(unopened) + " cannot be opened)";
  summary += findings == 0 ? ": no findings" : ": " + count(static_cast<long>(findings), "finding");
  result.output += summary + "\n";
  return result;
}

int checkcommand(const std::vector<std::string>& words, bool explain) {
  const CheckResult r = runcheck(runningbinary(), words, explain);
  // Written by length, not as a C string, so a byte 0 would not cut the output short.
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  // A failed flush overrides the result of the check, since a report that was not written in full
  // should not pass for status 0 or 1.
  return std::fflush(stdout) == 0 ? r.status : 2;
}

}  // namespace quaywise
