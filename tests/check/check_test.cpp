/*
 * Runs the check on small menu and timetable files and compares its exit status, findings, listing
 * and summary with the expected ones. The two tables of faults and the table of passes start from
 * a menu of one entry and a timetable of two trains, so a case states just the bytes it changes
 * and the findings they must cause. runcases writes the files of a case to a temporary directory,
 * check calls runcheck and splits its text output into parts, and the parts are compared in output
 * order. The remaining tests cover the menu file's name, the statuses, the numbered listing and
 * the wording of errors.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "check/check.h"
#include "check/checkparts.h"
#include "console/system.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::ProgramRun;
using testing::TempDir;

// A menu of one entry and a timetable of two trains that the viewer shows
// exactly as written; each case changes one thing.
const std::string title = "Test Railway\r\n";
// "Datafile" begins in column 29 and "Key" in column 41, and the viewer cuts the entry lines at
// the columns where these words stand. Moving either word by one blank moves the cut, so the
// column numbers in the expected messages depend on this spacing.
const std::string header = "Description                 Datafile    Key\r\n";
// The 20 characters of the description and 8 blanks fill columns 1 to 28, harbin.dat and 2 blanks
// fill columns 29 to 40, and the key stands in column 41, right under the header's words.
const std::string entryH = "Harbour Line inbound        harbin.dat  h\r\n";
const std::string menuOk = title + header + entryH;
const std::string heading = "Dep.  Quayside          Arr.  Harbour Point    mins  mins\r\n";
// The columns are fixed: day mark in 1, hour of the 24-hour clock in 2 to 3, first time on the
// 12-hour clock in 4 to 8, second time in 28 to 32. The text is 48 characters long before its CR
// LF, and cases that cut it with substr(0, 48) rely on that width.
const std::string train5 = "d0505:30 All stations      05:56 Platform 1     \r\n";
const std::string train6 = "d0606:00 All stations      06:26 Platform 2     \r\n";
const std::string timetableOk = heading + train5 + train6;

// Builds an entry line that fits the columns of header, for any description of up to 28 characters
// and any file name of up to 12.
std::string entry(const std::string& description, const std::string& file, const std::string& key) {
  std::string line = description;
  // resize pads a short text and cuts a long one, so the file name starts in column 29 either way.
  // "Harbour Line again" has 18 characters and gets 10 blanks.
  line.resize(28, ' ');
  line += file;
  // An empty file name leaves columns 29 to 40 blank, which is how one case makes an entry that
  // names no timetable.
  line.resize(40, ' ');
  // The key is neither padded nor cut, so "h1" gives a key of two characters.
  return line + key + "\r\n";
}

// One finding, split from its printed form "file:line: message".
struct Found {
  std::string file;
  // Lines count from 1; 0 marks a finding printed without a line number, as for a menu file that
  // cannot be opened.
  int line;
  std::string message;
};

// The result of one run, both in parts and as raw text, so a test can compare fields and still
// print everything when it fails.
struct Checked {
  int status = 0;
  // Kept in the order printed, because the tables compare by position.
  std::vector<Found> findings;
  // Lines of the listing, kept whole with their leading blanks, since the tests compare the exact
  // layout.
  std::vector<std::string> explain;
  // The last line of the output. Its paths keep the directory, unlike the names in findings, so
  // expected values are built with dir.file.
  std::string summary;
  // The output exactly as returned, needed where single bytes are examined.
  std::string output;
};

// Runs the check as the viewer installed in dir would, from another
// directory, and takes the output apart; names lose the directory.
Checked check(const TempDir& dir, const std::vector<std::string>& args = {}, bool explain = false) {
  // Used for its lifetime alone: at its end it goes back to the folder the tests run in, so it has
  // to be constructed before runcheck is called.
  ProgramRun run;
  // The program's path tells the check which directory holds the menu and timetables. The tests
  // write no file named quaywise there.
  const CheckResult r = runcheck(dir.file("quaywise"), args, explain);
  Checked c;
  c.status = r.status;
  c.output = r.output;
  std::istringstream in(r.output);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // back() on an empty vector is undefined. Status and output are already set, so a run that
  // printed nothing still reports those.
  if (lines.empty()) return c;
  c.summary = lines.back();
  // The summary has to go before the loop: it holds a colon, as in ": no findings", and would
  // otherwise be split like a finding.
  lines.pop_back();
  // The temporary directory's path is removed from the names so that the tables can say plain
  // "menu.dat".
  const std::string prefix = dir.path() + "/";
  for (const std::string& l : lines) {
    // Two leading blanks are all that tells a listing line from a finding, so a change to the
    // indentation of the listing has to be matched here.
    if (l.starts_with("  ")) {
      c.explain.push_back(l);
      continue;
    }
    std::string rest = l.starts_with(prefix) ? l.substr(prefix.size()) : l;
    Found f;
    // "harbin.dat:3: empty line" gives the file "harbin.dat" and leaves "3: empty line". In a line
    // without a colon, npos + 1 wraps to 0, so the whole line becomes both file and message and
    // nothing throws.
    const auto colon = rest.find(':');
    f.file = rest.substr(0, colon);
    rest = rest.substr(colon + 1);
    // Stays 0 unless a digit follows the first colon directly.
    f.line = 0;
    if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
      const auto next = rest.find(':');
      // The digit test above guarantees stoi something to convert; without it, text that is no
      // number would throw. For "3: empty line" it gets "3", and " empty line" is left.
      f.line = std::stoi(rest.substr(0, next));
      rest = rest.substr(next + 1);
    }
    // Drops just the one blank that separates the message, so a message's own further blanks would
    // show in a comparison.
    f.message = rest.starts_with(" ") ? rest.substr(1) : rest;
    c.findings.push_back(f);
  }
  return c;
}

// The file and line must match exactly, while the phrase may stand anywhere in the message. Where
// several findings share a line, the phrase has to be distinctive enough to show that they come in
// the right order.
struct Expected {
  std::string file;
  int line;
  std::string phrase;  // a part of the message that names the fault
};

// One row of a table. An empty list of expected findings also demands status 0, so the same type
// serves faults and passes.
struct Case {
  std::string name;
  std::map<std::string, std::string> files;  // on top of menu.dat and harbin.dat as above
  std::vector<Expected> expected;             // every finding, in output order
};

// Puts the findings into one text for failure messages, so a wrong count shows what was really
// found.
std::string describe(const std::vector<Found>& found) {
  std::string s;
  for (const Found& f : found) s += "  " + f.file + ":" + std::to_string(f.line) + ": " + f.message + "\n";
  return s;
}

// Runs the cases independently: each gets a new directory, so files of an earlier case cannot
// satisfy a later one. SCOPED_TRACE adds the case's name to its failures.
void runcases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The base files come first, so a case without files of its own runs on exactly these two.
    std::map<std::string, std::string> files = {{"menu.dat", menuOk}, {"harbin.dat", timetableOk}};
    // Assigning by name replaces a base file entirely and adds one with a new name. insert would
    // keep the base file and the case's change would be lost.
    for (const auto& [name, bytes] : c.files) files[name] = bytes;
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    const Checked r = check(dir);
    // The tables can expect only 0 or 1, because menu.dat is always written; status 2 belongs to a
    // menu that cannot be opened and is tested separately.
    EXPECT_EQ(r.status, c.expected.empty() ? 0 : 1);
    EXPECT_EQ(r.findings.size(), c.expected.size()) << describe(r.findings);
    // With unequal counts the loop below could index past the end of r.findings. continue goes on
    // to the next case, where an ASSERT would leave the function and skip the rest.
    if (r.findings.size() != c.expected.size()) continue;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const Found& f = r.findings[i];
      const Expected& e = c.expected[i];
      EXPECT_EQ(f.file, e.file) << describe(r.findings);
      EXPECT_EQ(f.line, e.line) << describe(r.findings);
      // find returns npos when the phrase is absent, so anything else means that it was found.
      EXPECT_NE(f.message.find(e.phrase), std::string::npos) << "wanted \"" << e.phrase << "\" in:\n" << describe(r.findings);
    }
  }
}

// A single changed line often causes several findings, and the exact count is compared, so a case
// lists them all. Texts with a byte 0 state their length, because a string built from the bare
// literal would end at the first 0. The length 43 is 41 characters plus CR LF and has to change
// along with the text.
TEST(Check, MenuFindings) {
  std::string thirteen;
  // The explicit std::string matters: "Entry " + k on a bare literal would move a pointer instead
  // of appending the letter.
  for (char k = 'a'; k <= 'm'; ++k) thirteen += entry(std::string("Entry ") + k, "harbin.dat", std::string(1, k));
  // The widths follow from how an entry is drawn: a blank, the key, a blank, then the description
  // column. The base entry takes 1 + 1 + 1 + 28 = 31 of the 47 characters. Without "Key" in the
  // header the whole line of 41 becomes the key, giving 1 + 41 + 1 + 28 = 71. With neither word
  // the line is key and description both, giving 1 + 41 + 1 + 41 = 84, or 88 for the header line
  // of 43 read as an entry.
  runcases({
      {"header without Datafile",
       {{"menu.dat", title + "Description                 Data file   Key\r\n" + entryH}},
       {{"menu.dat", 2, "has no \"Datafile\""}, {"menu.dat", 3, "\"Harbour Line inbound        harbin.dat  h\" cannot be opened"}}},
      {"header words in other case",
       {{"menu.dat", title + "Description                 DATAFILE    Key\r\n" + entryH}},
       {{"menu.dat", 2, "it has \"DATAFILE\" in column 29, but case matters"}, {"menu.dat", 3, "cannot be opened"}}},
      {"header without Key",
       {{"menu.dat", title + "Description                 Datafile    Letter\r\n" + entryH}},
       {{"menu.dat", 2, "has no \"Key\""},
        {"menu.dat", 3, "the menu screen draws this entry as \" HARBOUR LINE INBOUND        HARBIN.DAT  H \" and its description (the blanks of its column included), 71 characters, more than the 47 that fit in the menu's frame: it runs past the end of the screen row and wraps onto the next row"},
        {"menu.dat", 3, "the key \"HARBOUR LINE INBOUND        HARBIN.DAT  H\""},
        {"menu.dat", 3, "\"harbin.dat  h\" cannot be opened"}}},
      {"Key before Datafile, inside another word",
       {{"menu.dat", title + "Keys and descriptions       Datafile\r\n" + "h   Harbour Line inbound    harbin.dat\r\n"}},
       {{"menu.dat", 2, "\"Key\" (column 1) comes before \"Datafile\" (column 29); the first \"Key\" stands inside \"Keys\""},
        {"menu.dat", 3, "this entry as \" H   HARBOUR LINE INBOUND    HARBIN.DAT \" and its description (the blanks of its column included), 68 characters"},
        {"menu.dat", 3, "the key \"H   HARBOUR LINE INBOUND    HARBIN.DAT\""}}},
      {"more than 12 entry lines",
       {{"menu.dat", title + header + thirteen}},
       {{"menu.dat", 15, "reads only the title, the header and 12 entry lines (up to line 14)"}}},
      {"an entry without a key",
       {{"menu.dat", menuOk + "Harbour Line outbound       harbin.dat\r\n"}},
       {{"menu.dat", 4, "has no key (nothing from column 41 on): the viewer does not show it"}}},
      {"duplicate keys",
       {{"menu.dat", menuOk + entry("Harbour Line again", "harbin.dat", "H")}},
       {{"menu.dat", 3, "the key \"H\" is used again on line 4: the viewer opens that later entry for it, also on Enter here, so this entry can never be opened"},
        {"menu.dat", 4, "the key \"H\" is also the key of line 3: the viewer opens this entry for it"}}},
      {"a menu with CR CR LF line ends",
       {{"menu.dat", "Test Railway\r\r\nDescription                 Datafile    Key\r\r\nHarbour Line inbound        harbin.dat  h\r\r\n"}},
       {{"menu.dat", 1, "line 1 ends with CR CR LF: the viewer reads the second CR as an empty line of its own (line 2 here), so each line after it moves down one row"},
        {"menu.dat", 2, "the header line has neither \"Datafile\" nor \"Key\""},
        {"menu.dat", 3, "88 characters, more than the 47 that fit in the menu's frame"},
        {"menu.dat", 3, "the key \"DESCRIPTION                 DATAFILE    KEY\""},
        {"menu.dat", 3, "names no timetable file"},
        {"menu.dat", 5, "84 characters, more than the 47 that fit in the menu's frame"},
        {"menu.dat", 5, "the key \"HARBOUR LINE INBOUND        HARBIN.DAT  H\""},
        {"menu.dat", 5, "names no timetable file"}}},
      {"a key of two characters",
       {{"menu.dat", title + header + entry("Harbour Line inbound", "harbin.dat", "h1")}},
       {{"menu.dat", 3, "the key \"H1\""}}},
      {"a datafile that cannot be opened",
       {{"menu.dat", title + header + entry("Harbour Line inbound", "harbinn.dat", "h")}},
       {{"menu.dat", 3, "the timetable file \"harbinn.dat\" (columns 29 to 40) cannot be opened (No such file or directory)"}}},
      {"a file name that starts left of its column",
       {{"menu.dat", title + header + "Harbour Line inbound       harbin.dat   h\r\n"}},
       {{"menu.dat", 3, "\"arbin.dat\" (columns 29 to 40) cannot be opened"}}},
      {"a file name that starts right of its column",
       {{"menu.dat", title + header + "Harbour Line inbound         harbin.dat h\r\n"}},
       {{"menu.dat", 3, "the name begins with a blank"}}},
      {"an entry naming no file",
       {{"menu.dat", title + header + entry("Harbour Line inbound", "", "h")}},
       {{"menu.dat", 3, "names no timetable file (columns 29 to 40 are blank)"}}},
      {"an empty first entry row",
       {{"menu.dat", title + header + "\r\n" + entryH}},
       {{"menu.dat", 3, "the menu opens with its bar on this empty row"}}},
      {"two empty rows between entries",
       {{"menu.dat", menuOk + "\r\n\r\n" + entry("Other", "harbin.dat", "o")}},
       {{"menu.dat", 4, "lines 4 to 5 hold no entry"}}},
      {"two runs of empty rows between entries",
       {{"menu.dat", menuOk + "\r\n\r\n" + entry("Other", "harbin.dat", "o") + "\r\n\r\n\r\n" + entry("Third", "harbin.dat", "t")}},
       {{"menu.dat", 4, "lines 4 to 5 hold no entry"}, {"menu.dat", 7, "lines 7 to 9 hold no entry"}}},
      {"two bytes 0 in one entry line",
       {{"menu.dat", title + header + std::string("Harbour\0Line\0inbound        harbin.dat  h\r\n", 43)}},
       {{"menu.dat", 3, "a byte 0 stands in column 8: the viewer ends the line there and reads the rest of the line as the next line"},
        {"menu.dat", 3, "this line has no key"},
        {"menu.dat", 3, "(the viewer's entry row 2, which begins in column 9 of this line)"},
        {"menu.dat", 3, "(the viewer's entry row 3, which begins in column 14 of this line)"},
        {"menu.dat", 3, "no entry line has a key"}}},
      {"no entry at all",
       {{"menu.dat", title + header + "\r\n"}},
       {{"menu.dat", 3, "no entry line has a key"}}},
      {"an entry line too long",
       {{"menu.dat", title + header + "Harbour Line inbound        harbin.dat  h" + std::string(38, ' ') + "\r\n" +
                         entry("Other", "harbin.dat", "o")}},
       {{"menu.dat", 3, "line 3 is 79 characters long, more than the viewer reads"}}},
      {"a menu with LF line ends",
       {{"menu.dat", "Test Railway\nDescription                 Datafile    Key\nHarbour Line inbound        harbin.dat  h\n"}},
       {{"menu.dat", 1, "the lines end with LF alone, not CR LF: the viewer ends a line only at a CR, so it reads lines 1 to 3 as its title"}}},
      {"one header line with a LF line end",
       {{"menu.dat", title + "Description                 Datafile    Key\n" + entryH}},
       {{"menu.dat", 2, "line 2 ends with LF alone, not CR LF: the viewer does not end a line there and reads lines 2 to 3 as one line (its header)"},
        {"menu.dat", 3, "this line has no key (nothing from column 41 on): the viewer does not show it and it cannot be chosen (the viewer's entry row 1, which begins in column 36 of this line)"},
        {"menu.dat", 3, "no entry line has a key"}}},
      {"a byte 0 in an entry line",
       {{"menu.dat", title + header + std::string("Harbour\0Line inbound        harbin.dat  h\r\n", 43)}},
       {{"menu.dat", 3, "a byte 0 stands in column 8"},
        {"menu.dat", 3, "this line has no key"},
        {"menu.dat", 3, "this line has no key (nothing from column 41 on): the viewer does not show it and it cannot be chosen (the viewer's entry row 2, which begins in column 9 of this line)"},
        {"menu.dat", 3, "no entry line has a key"}}},
      {"a file name in other case",
       {{"menu.dat", title + header + entry("Harbour Line inbound", "Harbin.dat", "h")}},
       {{"menu.dat", 3, "\"Harbin.dat\" (columns 29 to 40) cannot be opened (No such file or directory): choosing this entry shows the viewer's error screen and ends the program; there is a file \"harbin.dat\", but names are case-sensitive here"}}},
      {"a title too long for the reader",
       {{"menu.dat", std::string(80, 'T') + "\r\n" + menuOk.substr(title.size())}},
       {{"menu.dat", 1, "line 1 is 80 characters long, more than the viewer reads (79 on the first line, 78 on every later one): it cuts the line after 80 characters and reads the rest, \"\", as a line of its own"},
        {"menu.dat", 1, "the header line has neither \"Datafile\" nor \"Key\": the viewer takes each entry line whole as its description and as its key, and finds no file names (the viewer's header line, which begins in column 81 of this line)"},
        {"menu.dat", 1, "the title is 80 characters long, more than the 34 that fit in the menu's frame: the menu screen draws it between \"***   [\" and \"]  ***\", so its closing marks run past the end of the screen row and wrap onto the next row"},
        {"menu.dat", 2, "88 characters, more than the 47 that fit in the menu's frame: it runs past the end of the screen row and wraps onto the next row (the viewer's entry row 1)"},
        {"menu.dat", 2, "the key \"DESCRIPTION                 DATAFILE    KEY\" (from column 1 to the end of the line) has 43 characters"},
        {"menu.dat", 2, "this entry names no timetable file: choosing it shows the viewer's error screen and ends the program (the viewer's entry row 1)"},
        {"menu.dat", 3, "84 characters"},
        {"menu.dat", 3, "the key \"HARBOUR LINE INBOUND        HARBIN.DAT  H\""},
        {"menu.dat", 3, "this entry names no timetable file"}}},
      {"a header word in other case inside another word",
       {{"menu.dat", title + "Description of the monkey   Datafile    Kee\r\n" + entryH}},
       {{"menu.dat", 2, "the header line has no \"Key\": the viewer"},
        {"menu.dat", 3, "71 characters, more than the 47 that fit"},
        {"menu.dat", 3, "the key \"HARBOUR LINE INBOUND        HARBIN.DAT  H\""},
        {"menu.dat", 3, "\"harbin.dat  h\" cannot be opened"}}},
      // Drawn whole, over the frame's right side and on into the next row.
      {"a title and an entry one character too long for the frame",
       {{"menu.dat", std::string(35, 'T') + "\r\n" + "Description" + std::string(34, ' ') + "Datafile    Key\r\n" +
                         "Harbour Line inbound" + std::string(25, ' ') + "harbin.dat  h\r\n"}},
       {{"menu.dat", 1, "the title is 35 characters long, more than the 34 that fit in the menu's frame: the menu screen draws it between \"***   [\" and \"]  ***\", so its closing marks land on the frame or past it"},
        {"menu.dat", 3, "the menu screen draws this entry as \" H \" and its description (the blanks of its column included), 48 characters, more than the 47 that fit in the menu's frame: it runs over the frame's right side"}}},
      {"a title and entries that wrap onto the next row",
       {{"menu.dat", std::string(60, 'T') + "\r\n" + "Description                                     Datafile    Key\r\n" +
                         "Harbour Line inbound                            harbin.dat  h\r\n"}},
       {{"menu.dat", 1, "the title is 60 characters long, more than the 34 that fit in the menu's frame: the menu screen draws it between \"***   [\" and \"]  ***\", so its closing marks run past the end of the screen row and wrap onto the next row"},
        {"menu.dat", 3, "the menu screen draws this entry as \" H \" and its description (the blanks of its column included), 51 characters, more than the 47 that fit in the menu's frame: it runs over the frame's right side"}}},
      {"a tab in the title", {{"menu.dat", "Test\tRailway\r\n" + header + entryH}}, {{"menu.dat", 1, "a tab stands in column 5"}}},
      {"a tab in the header before its words",
       {{"menu.dat", title + "Description\t\t\t    Datafile    Key\r\n" + entryH}},
       {{"menu.dat", 2, "a tab stands in column 12 of the header: the viewer does not expand tabs"},
        {"menu.dat", 3, "the key \"RBIN.DAT  H\" (from column 31 to the end of the line) has 11 characters"},
        {"menu.dat", 3, "the timetable file \"nd        ha\" (columns 19 to 30) cannot be opened"}}},
      {"a tab in an entry line",
       {{"menu.dat", title + header + "Harbour\tLine inbound        harbin.dat  h\r\n"}},
       {{"menu.dat", 3, "a tab stands in column 8"}}},
  });
}

// Three long timetables are generated first, because their faults depend on the number of trains;
// the other cases are written out in the table.
TEST(Check, TimetableFindings) {
  std::string crowded = heading;
  // Minutes run from 00 to 42 and arrivals from 10 to 52. They rise and stay below 60, so neither
  // time order nor clock range adds a finding.
  for (int m = 0; m < 15; ++m) {
    // A line takes 48 characters, CR LF and the closing 0, 51 bytes in all, so snprintf has room
    // to spare.
    char line[64];
    std::snprintf(line, sizeof line, "d0808:%02d All stations      08:%02d Platform 1     \r\n", m * 3, m * 3 + 10);
    crowded += line;
  }
  std::string weekendCrowded;
  for (int m = 0; m < 15; ++m) {
    char line[64];
    std::snprintf(line, sizeof line, "w0808:%02d All stations      08:%02d Platform 1     \r\n", m * 3, m * 3 + 10);
    weekendCrowded += line;
  }
  std::string full = heading;
  for (int i = 0; i < 201; ++i) {
    // Nine trains an hour spread the 201 over hours 00 to 22. Nine stays below the 14 a listing
    // holds, so the only finding is the one about the number of lines.
    const int hour = i / 9;
    // The printed times use the 12-hour clock, on which hours 0 and 12 are both written 12; a
    // plain remainder would print 00 and cause findings of its own.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    char line[64];
    // For i = 120 the hour is 13, the hour on the clock 1 and the minutes 3 * 6 = 18, so the line
    // starts "d1301:18" and arrives at 01:19.
    std::snprintf(line, sizeof line, "d%02d%02d:%02d All stations      %02d:%02d Platform 1     \r\n", hour, twelve,
                  i % 9 * 6, twelve, i % 9 * 6 + 1);
    full += line;
  }
  runcases({
      {"LF line ends", {{"harbin.dat", "Dep.  Quayside\nd0505:30 All stations      05:56 Platform 1\n"}},
       {{"harbin.dat", 1, "runs lines 1 to 2 together and, finding no CR after them, drops them: it stores no line"}}},
      {"LF line ends in a longer file",
       {{"harbin.dat", "Dep.  Quayside\nd0505:30 All stations      05:56 Platform 1\nd0606:00 All stations      06:26 Platform 2\n"}},
       {{"harbin.dat", 1, "runs lines 1 to 3 together, cuts them at 80 characters and stops reading"}}},
      {"one LF line end among CR LF",
       {{"harbin.dat", heading + "d0505:30 All stations\n" + "      05:56 Platform 1     \r\n" + train6}},
       {{"harbin.dat", 2, "line 2 ends with LF alone, not CR LF: the viewer does not end a line there and stores lines 2 to 3 as one row (its row 1)"}}},
      {"one LF line end that makes a line too long",
       {{"harbin.dat", heading + "d0505:30 All stations      05:56 Platform 1     \n" + train6}},
       {{"harbin.dat", 2, "line 2 ends with LF alone, not CR LF: the viewer runs lines 2 to 3 together, cuts them at 80 characters and stops reading, so lines 2 to 3 are not shown"}}},
      {"an empty line with a LF line end",
       {{"harbin.dat", heading + train5 + "\n" + train6}},
       {{"harbin.dat", 3, "this empty line ends with LF alone, not CR LF: the viewer does not see it as a line"}}},
      {"a line too long",
       {{"harbin.dat", heading + train5 + "d0606:00 All stations      06:26 Platform 2" + std::string(36, '.') + "\r\n" + train6}},
       {{"harbin.dat", 3, "line 3 is 79 characters long, more than the 78 the viewer reads here: it stops reading at this line, so lines 3 to 4 are not shown"}}},
      {"faults after a line too long are told too",
       {{"harbin.dat", heading + train5 + "d0606:00 All stations      06:26 Platform 2" + std::string(40, '.') + "\r\n" +
                           "D0707:00 All stations      07:26 Platform 2     \r\n" + train6}},
       {{"harbin.dat", 3, "line 3 is 83 characters long, more than the 78 the viewer reads here: it stops reading at this line, so lines 3 to 5 are not shown"},
        {"harbin.dat", 4, "the day mark \"D\" (column 1) is neither \"d\" (weekdays) nor \"w\" (weekends); case matters: the viewer never lists this line (the viewer does not read this line now: its reading stops at line 3)"}}},
      {"a first line too long",
       {{"harbin.dat", std::string(80, 'H') + "\r\n" + train5}},
       {{"harbin.dat", 1, "line 1 is 80 characters long, more than the 79 the viewer reads here"}}},
      {"a last line without CR", {{"harbin.dat", heading + train5 + "d0606:00 All stations      06:26 Platform 2"}},
       {{"harbin.dat", 3, "the last line has no line end: the viewer stores a line only when a CR ends it"}}},
      {"a last line ending in LF alone", {{"harbin.dat", heading + train5 + "d0606:00 All stations      06:26 Platform 2\n"}},
       {{"harbin.dat", 3, "the last line ends with LF alone, not CR LF: the viewer drops it"}}},
      {"more than 201 lines", {{"harbin.dat", full}},
       {{"harbin.dat", 202, "stores at most 201 lines (the heading and 200 trains) and reads no further, so this line is not shown"}}},
      {"an upper-case day mark", {{"harbin.dat", heading + "D0505:30 All stations      05:56 Platform 1     \r\n" + train6}},
       {{"harbin.dat", 2, "the day mark \"D\" (column 1) is neither \"d\" (weekdays) nor \"w\" (weekends); case matters"}}},
      {"another day mark", {{"harbin.dat", heading + "s0505:30 All stations      05:56 Platform 1     \r\n" + train6}},
       {{"harbin.dat", 2, "the day mark \"s\""}}},
      {"an hour with a blank", {{"harbin.dat", heading + "d 505:30 All stations      05:56 Platform 1     \r\n" + train6}},
       {{"harbin.dat", 2, "the hour \" 5\" (columns 2 to 3) is not two digits: the viewer reads it as 0 and lists this train only at viewed times before 02:00"}}},
      {"an hour past 23", {{"harbin.dat", heading + train5 + "d2606:00 All stations      06:26 Platform 2     \r\n"}},
       {{"harbin.dat", 3, "the hour 26 (columns 2 to 3) is outside 00 to 23: the viewer lists this train at every viewed time"}}},
      {"a time with a blank", {{"harbin.dat", heading + "d05 5:30 All stations      05:56 Platform 1     \r\n" + train6}},
       {{"harbin.dat", 2, "the first time \" 5:30\" (columns 4 to 8) is not two digits, a colon and two digits: the viewer reads the hour \" 5\" as 0, so it counts down to 0:30"}}},
      {"a second time with a letter", {{"harbin.dat", heading + train5 + "d0606:00 All stations      06:2O Platform 2     \r\n"}},
       {{"harbin.dat", 3, "the second time \"06:2O\" (columns 28 to 32) is not two digits, a colon and two digits: the viewer reads the minutes \"2O\" as 0"}}},
      {"a time on the 24-hour clock", {{"harbin.dat", heading + train5 + "d1313:00 All stations      01:26 Platform 2     \r\n"}},
       {{"harbin.dat", 3, "the first time \"13:00\" (columns 4 to 8) is not on the 12-hour clock (01:00 to 12:59): the viewer counts it as 60 minutes past twelve, so it counts down to 13:00"}}},
      {"minutes past 59", {{"harbin.dat", heading + train5 + "d0606:60 All stations      06:26 Platform 2     \r\n"}},
       {{"harbin.dat", 3, "the first time \"06:60\" (columns 4 to 8) is not on the 12-hour clock"}}},
      {"the hour 00 in a time", {{"harbin.dat", heading + "d0000:30 All stations      00:56 Platform 1     \r\n" + train6}},
       {{"harbin.dat", 2, "the first time \"00:30\" (columns 4 to 8) is not on the 12-hour clock (01:00 to 12:59): the viewer shows \"00:30\" where its own clock says 12:30"},
        {"harbin.dat", 2, "the second time \"00:56\""}}},
      {"a second time missing", {{"harbin.dat", heading + train5 + "d0606:00 All stations\r\n"}},
       {{"harbin.dat", 3, "the line ends before the second time (column 28): the viewer reads it as 0:00, so it counts down to 12:00 and shows the wrong minutes to go"}}},
      {"both times missing in the morning", {{"harbin.dat", heading + train5 + "d06\r\n"}},
       {{"harbin.dat", 3, "the line ends before the first time (column 4): the viewer counts it as 0:00 and always shows \"    **\""},
        {"harbin.dat", 3, "the line ends before the second time (column 28): the viewer counts it as 0:00 and always shows \"    **\""}}},
      {"both times missing in the afternoon", {{"harbin.dat", heading + train5 + "d15\r\n"}},
       {{"harbin.dat", 3, "the line ends before the first time (column 4): the viewer reads it as 0:00, so it counts down to 12:00 and"},
        {"harbin.dat", 3, "the line ends before the second time (column 28): the viewer reads it as 0:00, so it counts down to 12:00 and"}}},
      {"a time with a blank in the afternoon", {{"harbin.dat", heading + train5 + "d15 3:30 All stations      03:56 Platform 2     \r\n"}},
       {{"harbin.dat", 3, "the viewer reads the hour \" 3\" as 0, so it counts down to 12:30 and shows the wrong minutes to go"}}},
      {"a second time with a letter after midnight", {{"harbin.dat", heading + train5 + "d2311:50 Last train        12:2O Platform 2     \r\n"}},
       {{"harbin.dat", 3, "the viewer reads the minutes \"2O\" as 0, so it counts down to 0:00 the next day and shows the wrong minutes to go"}}},
      {"an hour that does not fit the time", {{"harbin.dat", heading + train5 + "d1606:00 All stations      06:26 Platform 2     \r\n"}},
       {{"harbin.dat", 3, "the hour 16 (columns 2 to 3) does not fit the first time \"06:00\", which would need the hour 06 or 18"}}},
      {"an empty line that hides trains", {{"harbin.dat", heading + train5 + "\r\n" + train6 + "w0606:00 All stations      06:26 Platform 2     \r\n"}},
       {{"harbin.dat", 3, "empty line: the viewer ends the listing here, so the 2 trains after it (lines 4 to 5) are never shown"}}},
      {"CR CR LF line ends",
       {{"harbin.dat", heading.substr(0, heading.size() - 2) + "\r\r\n" + train5.substr(0, 48) + "\r\r\n" + train6.substr(0, 48) + "\r\r\n"}},
       {{"harbin.dat", 1, "line 1 ends with CR CR LF: the viewer reads the second CR as an empty line of its own (line 2 here), which ends the listing"},
        {"harbin.dat", 2, "empty line: the viewer ends the listing here, so the 2 trains after it (lines 3 to 5) are never shown"}}},
      {"an empty last line hides nothing", {{"harbin.dat", timetableOk + "\r\n"}}, {}},
      {"trains out of time order", {{"harbin.dat", heading + train6 + train5}},
       {{"harbin.dat", 3, "out of time order: this weekday train (hour 05, \"05:30\") comes after the one on line 2 (hour 06, \"06:00\")"}}},
      {"services kept apart in order", {{"harbin.dat", heading + train6 + "w0505:30 All stations      05:56 Platform 1     \r\n"}}, {}},
      {"more than 14 trains of one hour", {{"harbin.dat", crowded}},
       {{"harbin.dat", 16, "the viewer never lists this train: it lists at most 14 trains, from the hour before the viewed one on, and 14 weekday trains of hour 08"}}},
      {"more than 14 trains of one hour in each service",
       {{"harbin.dat", crowded + "d0808:45 All stations      08:55 Platform 1     \r\n" + weekendCrowded}},
       {{"harbin.dat", 16, "and 14 weekday trains of hour 08 or later come before it in the file; for the same reason it never lists 1 more weekday trains after it"},
        {"harbin.dat", 32, "the viewer never lists this train: it lists at most 14 trains, from the hour before the viewed one on, and 14 weekend trains of hour 08"}}},
      {"crowded trains after an empty line are told only as hidden", {{"harbin.dat", heading + train5 + "\r\n" + crowded.substr(heading.size())}},
       {{"harbin.dat", 3, "empty line: the viewer ends the listing here, so the 15 trains after it (lines 4 to 18) are never shown"}}},
      {"time order against the last readable train of the same service",
       {{"harbin.dat", heading + train6 + "w0404:00 All stations      04:26 Platform 1     \r\n" +
                           "d06xx:00 All stations      06:26 Platform 1     \r\n" + train5}},
       {{"harbin.dat", 4, "the first time \"xx:00\" (columns 4 to 8) is not two digits"},
        {"harbin.dat", 5, "out of time order: this weekday train (hour 05, \"05:30\") comes after the one on line 2 (hour 06, \"06:00\")"}}},
      {"two bytes 0 in one train line",
       {{"harbin.dat", heading + std::string("d0505:30 All\0stations\0 05:56 Platform 1     \r\n", 46) + train6}},
       {{"harbin.dat", 2, "2 bytes 0 stand in this line, the first in column 13: the viewer ends the line at each and stores the pieces as rows of their own (rows 1 to 3)"},
        {"harbin.dat", 2, "the line ends before the second time"},
        {"harbin.dat", 2, "the day mark \"s\" (column 1) is neither \"d\" (weekdays) nor \"w\" (weekends): the viewer never lists this line (the viewer's row 2, which begins in column 14 of this line)"},
        {"harbin.dat", 2, "the day mark \" \" (column 1) is neither \"d\" (weekdays) nor \"w\" (weekends): the viewer never lists this line (the viewer's row 3, which begins in column 23 of this line)"}}},
      {"reading on past a second line too long to a last line without CR",
       {{"harbin.dat", heading + train5 + "d0606:00 All stations      06:26 Platform 2" + std::string(40, '.') + "\r\n" + train6 +
                           "d0707:00" + std::string(80, 'x') + "\r\n" + train6 + "d0808:00 no end"}},
       {{"harbin.dat", 3, "line 3 is 83 characters long, more than the 78 the viewer reads here: it stops reading at this line, so lines 3 to 7 are not shown"},
        {"harbin.dat", 5, "line 5 is 88 characters long, more than the 78 the viewer reads here: it stops reading at this line, so lines 5 to 7 are not shown (the viewer does not read this line now: its reading stops at line 3)"},
        {"harbin.dat", 7, "the last line has no line end: the viewer stores a line only when a CR ends it, so it drops this one (the viewer does not read this line now: its reading stops at line 3)"}}},
      {"text past column 48", {{"harbin.dat", heading + train5 + "d0606:00 All stations      06:26 Platform 2      (change)\r\n"}},
       {{"harbin.dat", 3, "so \"(change)\" (from column 50) is not shown"}}},
      {"a heading wider than shown",
       {{"harbin.dat", "Dep.  Quayside          Arr.  Harbour Point    mins  mins  and more!!\r\n" + train5}},
       {{"harbin.dat", 1, "the heading is 69 characters long: the viewer shows only its first 66, so \"e!!\" is not shown"}}},
      {"a train in place of the heading", {{"harbin.dat", train5 + train6}},
       {{"harbin.dat", 1, "this line looks like a train, but the viewer always takes the first line as the heading"}}},
      {"an empty file", {{"harbin.dat", ""}}, {{"harbin.dat", 1, "the file is empty"}}},
      {"only a heading", {{"harbin.dat", heading}}, {{"harbin.dat", 1, "the file holds only the heading"}}},
      {"a byte 0 in a train line",
       {{"harbin.dat", heading + std::string("d0505:30 All\0stations      05:56 Platform 1     \r\n", 50) + train6}},
       {{"harbin.dat", 2, "a byte 0 stands in column 13: the viewer ends the line there and stores the rest of the line as a row of its own (row 2)"},
        {"harbin.dat", 2, "the line ends before the second time"},
        {"harbin.dat", 2, "the day mark \"s\" (column 1) is neither \"d\" (weekdays) nor \"w\" (weekends): the viewer never lists this line (the viewer's row 2, which begins in column 14 of this line)"}}},
      {"a tab in the heading", {{"harbin.dat", "Dep.\tQuayside\r\n" + train5}},
       {{"harbin.dat", 1, "a tab stands in column 5: the viewer does not expand tabs, it shows \"\u25CB\" in that one column"}}},
      {"a tab in a train line", {{"harbin.dat", heading + "d0505:30 All\tstations      05:56 Platform 1     \r\n" + train6}},
       {{"harbin.dat", 2, "a tab stands in column 13"}}},
  });
}

// The counterpart of the fault tables: unusual files that the viewer shows properly must give no
// finding at all and status 0.
TEST(Check, FilesTheViewerShowsAsWrittenPass) {
  // Several cases sit exactly on a limit that the fault tables exceed by one. The first line has
  // 66 + 13 = 79 characters and the second 48 + 30 = 78. The title has 34, and the entry takes 1 +
  // 1 + 1 + 44 = 47. The last case puts "Datafile" in column 13 and "Key" in column 26, to show
  // that the columns come from the header and are not fixed.
  runcases({
      {"the base fixture", {}, {}},
      {"CR line ends alone", {{"harbin.dat", heading.substr(0, heading.size() - 1) + train5.substr(0, train5.size() - 1)}}, {}},
      {"lines of the longest lengths",
       {{"harbin.dat", std::string(66, 'H') + std::string(13, ' ') + "\r\n" + train5.substr(0, 48) + std::string(30, ' ') + "\r\n"}},
       {}},
      {"a trailing end-of-file mark", {{"harbin.dat", timetableOk + "\x1a"}}, {}},
      {"a train across twelve o'clock", {{"harbin.dat", heading + "d1212:35 Semi-fast         01:02 Bay 6          \r\n"}}, {}},
      {"the hour 00 written as 12", {{"harbin.dat", heading + "d0012:30 Night owl         12:56 Bay 6          \r\n" + train5}}, {}},
      {"a title and an entry of the longest lengths the frame holds",
       {{"menu.dat", std::string(34, 'T') + "\r\n" + "Description" + std::string(33, ' ') + "Datafile    Key\r\n" +
                         "Harbour Line inbound" + std::string(24, ' ') + "harbin.dat  h\r\n"}},
       {}},
      {"a gap between entries", {{"menu.dat", menuOk + "\r\n" + entry("Other", "harbin.dat", "o")}}, {}},
      {"a last menu line without CR", {{"menu.dat", title + header + entryH.substr(0, entryH.size() - 2)}}, {}},
      {"the file name and key in other columns",
       {{"menu.dat", title + "Line        Datafile     Key\r\n" + "Harbour     harbin.dat   h\r\n"}},
       {}},
  });
}

// Calls runcheck directly, since the whole output is compared, with its directory names left in.
TEST(Check, TheSampleDataPasses) {
  ProgramRun run;
  // QUAYWISE_EXAMPLES has to be defined by the build as the path of the sample directory.
  const CheckResult r = runcheck(std::string(QUAYWISE_EXAMPLES) + "/quaywise", {}, false);
  EXPECT_EQ(r.status, 0);
  // Exact equality also pins the number of timetables, so adding one to the sample menu means
  // changing the 6 here.
  EXPECT_EQ(r.output, "checked " + std::string(QUAYWISE_EXAMPLES) + "/menu.dat and 6 timetable files: no findings\n");
}

// The arguments are joined with one blank and then trimmed, so "  my" and "menu.dat  " name the
// file "my menu.dat".
TEST(Check, TheMenuFileIsFoundAsTheViewerFindsIt) {
  TempDir dir;
  // A decoy whose name keeps a leading blank. If the blanks were not dropped, this file might be
  // opened instead, and the summary below would tell.
  dir.write(" my menu.dat", menuOk);
  dir.write("my menu.dat", menuOk);
  dir.write("harbin.dat", timetableOk);
  // Blanks around the name are dropped; the name is looked up beside the
  // program, not in the directory the check was started from.
  Checked r = check(dir, {"  my", "menu.dat  "});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.summary, "checked " + dir.file("my menu.dat") + " and 1 timetable file: no findings");

  // Without arguments the name is menu.dat, which is not in this directory, so the check has
  // nothing to read and ends with status 2.
  r = check(dir);
  EXPECT_EQ(r.status, 2);
  // An ASSERT, because the lines below index the first finding and must not run without one.
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].file, "menu.dat");
  EXPECT_EQ(r.findings[0].line, 0);
  EXPECT_NE(r.findings[0].message.find("cannot open the menu file (No such file or directory)"), std::string::npos);
  // This summary has no count: without a menu no timetable is looked at.
  EXPECT_EQ(r.summary, dir.file("menu.dat") + " cannot be opened: nothing checked");
}

// The command line is cut to 80 characters first and trimmed afterwards; the three runs below tell
// this order from the reverse.
TEST(Check, AMenuFileNameTheViewerCutsIsAFinding) {
  TempDir dir;
  // Exactly 80 characters, the longest name that survives the cut whole.
  const std::string kept(80, 'm');
  dir.write(kept, menuOk);
  dir.write("harbin.dat", timetableOk);
  Checked r = check(dir, {kept + "menu"});
  // The cut name exists and its menu is in order, so the check carries on and the cut is the only
  // finding: status 1, not 2.
  EXPECT_EQ(r.status, 1) << r.output;
  ASSERT_EQ(r.findings.size(), 1u) << r.output;
  // The finding concerns the command line, not a line of the file, hence 0.
  EXPECT_EQ(r.findings[0].line, 0);
  EXPECT_EQ(r.findings[0].message, "the command line is 84 characters long: the viewer keeps only its first 80, so it opens \"" +
                                       kept + "\", not \"" + kept + "menu\"");
  // Blanks past the 80th character change nothing.
  r = check(dir, {kept + "    "});
  EXPECT_EQ(r.status, 0) << r.output;
  // A name cut to one that does not exist: both are told.
  r = check(dir, {"  " + kept});
  // Two blanks and 80 letters make 82 characters; the first 80 are the blanks and 78 letters.
  // Trimming leaves a name of 78, which does not exist. Had trimming come first, all 80 letters
  // would remain and the file would open.
  EXPECT_EQ(r.status, 2) << r.output;
  ASSERT_EQ(r.findings.size(), 2u) << r.output;
  // substr(2) gives those 78 letters.
  EXPECT_NE(r.findings[0].message.find("so it opens \"" + kept.substr(2) + "\""), std::string::npos) << r.output;
  EXPECT_NE(r.findings[1].message.find("cannot open the menu file"), std::string::npos) << r.output;
}

// Status 0 means no findings, 1 means findings, and 2 means that the menu could not be opened.
TEST(Check, ExitStatusesAndSummary) {
  // The last two cases also pin the wording of the count: one finding is "1 finding", and a
  // timetable that cannot be opened is still counted among the 2 files and causes a finding too.
  const std::vector<std::tuple<std::string, std::string, int, std::string>> cases = {
      {"clean", menuOk, 0, ": no findings"},
      {"a finding", menuOk + entry("Two keys", "harbin.dat", "xy"), 1, ": 1 finding"},
      {"a missing timetable", menuOk + entry("Gone", "gone.dat", "g"), 1, " and 2 timetable files (1 cannot be opened): 1 finding"},
  };
  for (const auto& [name, menu, status, tail] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    dir.write("menu.dat", menu);
    dir.write("harbin.dat", timetableOk);
    const Checked r = check(dir);
    EXPECT_EQ(r.status, status);
    // Only the end is compared, because the summary begins with the path of a temporary directory.
    EXPECT_TRUE(r.summary.ends_with(tail)) << r.summary;
  }
  // A directory without menu.dat gives the third status.
  TempDir empty;
  EXPECT_EQ(check(empty).status, 2);
}

// The listing shows the viewer's row number beside the line of the file where the row begins. The
// two counts drift apart when a line ends with LF alone, which this timetable provokes.
TEST(Check, ExplainNumbersTheRowsAsTheViewerDoes) {
  TempDir dir;
  dir.write("menu.dat", menuOk);
  // Row 1 runs over two lines of the file; the empty row 2 ends the listing.
  dir.write("harbin.dat", heading + "d0505:30 All\nstations\r\n" + "\r\n" + train6 + "x\r\n" + "d0707:00");
  const Checked r = check(dir, {}, true);
  std::vector<std::string> timetableRows;
  bool inTimetable = false;
  // Collects everything after the timetable's title line, without that line. This works because
  // the menu names just one timetable and nothing else is listed after it.
  for (const std::string& l : r.explain) {
    if (l.find("harbin.dat, as the viewer stores it (5 rows") != std::string::npos) inTimetable = true;
    else if (inTimetable) timetableRows.push_back(l);
  }
  // Five rows and the closing remark make six. The ASSERT protects the indexing below.
  ASSERT_EQ(timetableRows.size(), 6u) << r.output;
  EXPECT_EQ(timetableRows[0], "      0     1  heading      |Dep.  Quayside          Arr.  Harbour Point    mins  mins|");
  // The LF is left out of the stored row, so "All" and "stations" join without a blank, and the
  // row carries the number of its first line, 2.
  EXPECT_EQ(timetableRows[1], "      1     2  weekdays     |d0505:30 Allstations|");
  EXPECT_EQ(timetableRows[2], "      2     4  empty: ends  ||");
  EXPECT_EQ(timetableRows[3], "      3     5  hidden       |d0606:00 All stations      06:26 Platform 2     |");
  EXPECT_EQ(timetableRows[4], "      4     6  hidden       |x|");
  EXPECT_EQ(timetableRows[5], "  the reading ends at line 7, which no CR ends: it is dropped");
  // The menu's entry rows with their lines.
  bool sawRow1 = false;
  // Looks for one line with all three parts instead of comparing its layout, so the menu's listing
  // may change its spacing. The key is listed as "H" although the file has "h".
  for (const std::string& l : r.explain)
    if (l.starts_with("  row 1") && l.find("line 3") != std::string::npos && l.find("key \"H\"") != std::string::npos)
      sawRow1 = true;
  EXPECT_TRUE(sawRow1) << r.output;
}

// The second argument of reasonof carries the system's error number, and 0 there means that the
// system reported none. With 0, the text must not be the one strerror gives for the same number.
TEST(Check, OnlyTheSystemsErrorNumbersAreWordedByTheSystem) {
  EXPECT_EQ(reasonof(IoStatus{ENOENT}, ENOENT), "No such file or directory");
  EXPECT_EQ(reasonof(IoStatus{EIO}, EIO), "Input/output error");
  // The reader's own outcomes share numbers with system errors
  // (EOPNOTSUPP, EPFNOSUPPORT, ...), never their words.
  for (const std::uint8_t own : {95, 96, 98, 99, 254}) EXPECT_NE(reasonof(IoStatus{own}, 0), std::strerror(own)) << int{own};
}

// A file name from the menu is quoted in a finding. ESC followed by "[2J" clears many terminals,
// so it must not be printed raw.
TEST(Check, TextsFromTheFilesNeverReachTheOutputAsControlCodes) {
  TempDir dir;
  // No such timetable exists, which makes the check quote the name. At 9 characters it fits in the
  // 12 columns for the file, so it is quoted whole.
  dir.write("menu.dat", title + header + entry("Harbour", "\x1b[2Jx.dat", "\x1b"));
  const Checked r = check(dir);
  EXPECT_EQ(r.status, 1);
  // The bytes are read as unsigned char because the replacement arrow is UTF-8 with bytes above
  // 127. As a signed char these would be negative and fail the comparison with 32.
  for (unsigned char c : r.output) EXPECT_TRUE(c == '\n' || c >= 32) << static_cast<int>(c);
  // The ESC has to appear as a left arrow with the rest of the name unchanged, so simply leaving
  // the byte out would not pass.
  EXPECT_NE(r.output.find("\u2190[2Jx.dat"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace quaywise
