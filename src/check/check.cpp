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

std::string currentdir() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool blank(const ShortText& t) { return strrtrim(t).empty(); }

// The word of a header line that holds a column.
ShortText wordat(const ShortText& line, int col) {
  int from = col;
  while (from > 1 && line.at(from - 2) != ' ') --from;
  int to = col;
  while (to < line.length() && line.at(to) != ' ') ++to;
  return strmid(line, from, to - from + 1);
}

// A file whose name differs from the one given only in case.
std::string othercase(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path path(name);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  auto lower = [](std::string t) {
    for (char& c : t)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
  };
  const std::string wanted = lower(path.filename().string());
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (found != path.filename().string() && lower(found) == wanted)
      return path.has_parent_path() ? (dir / found).string() : found;
  }
  return {};
}

// The header line and the columns the viewer found in it.
struct Header {
  ShortText line;
  int dc;
  int kc;
};

// " (it has "DATAFILE" in column 29, but case matters)" for a word written in other case.
std::string spelled(const ShortText& h, std::string_view word) {
  const int other = strfind(strupper(h), strupper(ShortText(word)));
  const int n = static_cast<int>(word.size());
  const bool whole = other > 0 && wordat(h, other).length() == n;
  return whole ? " (it has " + quoted(strmid(h, other, n)) + " in column " + number(other) + ", but case matters)"
               : std::string();
}

const Rule<Header> headerRules[] = {
    {"neither word", [](const Header& h) { return h.dc == 0 && h.kc == 0; },
     [](const Header& h) {
       return "the header line has neither \"Datafile\" nor \"Key\"" + spelled(h.line, "Datafile") + spelled(h.line, "Key") +
              ": the viewer takes each entry line whole as its description and as its key, and finds no file names";
     }},
    {"no Datafile", [](const Header& h) { return h.dc == 0 && h.kc != 0; },
     [](const Header& h) {
       return "the header line has no \"Datafile\"" + spelled(h.line, "Datafile") +
              ": the viewer shows each entry line whole as its description and takes its file name from columns 1 to " +
              number(h.kc);
     }},
    {"no Key", [](const Header& h) { return h.kc == 0 && h.dc != 0; },
     [](const Header& h) {
       return "the header line has no \"Key\"" + spelled(h.line, "Key") +
              ": the viewer takes each entry line whole as its key and its file name from column " + number(h.dc) +
              " to the end of the line";
     }},
    {"Key before Datafile", [](const Header& h) { return h.dc != 0 && h.kc != 0 && h.kc < h.dc; },
     [](const Header& h) {
       const ShortText word = wordat(h.line, h.kc);
       std::string m = "\"Key\" (column " + number(h.kc) + ") comes before \"Datafile\" (column " + number(h.dc) + ")";
       if (!(word == "Key")) m += "; the first \"Key\" stands inside " + quoted(word);
       return m + ": the viewer takes each entry's file name from column " + number(h.dc) +
              " to the end of the line, key included, and its key from column " + number(h.kc) + " on";
     }},
    {"tab before the words",
     [](const Header& h) {
       const int tab = strfind(h.line, "\t");
       return tab > 0 && (h.dc > tab || h.kc > tab);
     },
     [](const Header& h) {
       return "a tab stands in column " + number(strfind(h.line, "\t")) +
              " of the header: the viewer does not expand tabs and counts it as one column when it finds where "
              "\"Datafile\" and \"Key\" stand";
     }},
};

const Rule<ShortText> titleRules[] = {
    {"tab", [](const ShortText& t) { return strfind(t, "\t") > 0; }, [](const ShortText& t) { return tabfound(strfind(t, "\t")); }},
    {"wider than the frame", [](const ShortText& t) { return t.length() > titleFits; },
     [](const ShortText& t) {
       return "the title is " + number(t.length()) + " characters long, more than the " + number(titleFits) +
              " that fit in the menu's frame: the menu screen draws it between " + quoted(std::string_view(titleOpen)) +
              " and " + quoted(std::string_view(titleClose)) + ", so its closing marks " +
              (t.length() > titleFitsRow ? "run past the end of the screen row and wrap onto the next row"
                                         : "land on the frame or past it");
     }},
};

// An entry row of the menu, with the physical lines of the lines the viewer
// read (0 the title, 1 the header, 2 on the entry rows).
struct Entry {
  const MenuData& menu;
  const std::array<int, menuRows + 2>& lines;
  int i;
  const ShortText& line;

  const MenuEntry& row(int j) const { return menu.menuEntries[static_cast<std::size_t>(j)]; }
  const ShortText& key() const { return row(i).key; }
  bool keyed() const { return !key().empty(); }
  int keycolumn() const { return std::max(1, static_cast<int>(menu.keyCol)); }
  int drawn() const { return entryBlanks + key().length() + row(i).description.length(); }
  // The next entry with the same key; 0 when none.
  int later() const {
    for (int j = i + 1; j <= menuRows; ++j)
      if (row(j).key == key()) return j;
    return 0;
  }
  // The lines of the earlier entries with the same key.
  std::string earlier() const {
    std::string found;
    for (int j = 1; j < i; ++j)
      if (row(j).key == key()) found += std::string(found.empty() ? "" : ", ") + number(lines[static_cast<std::size_t>(j + 1)]);
    return found;
  }
};

const Rule<Entry> entryLineRules[] = {
    {"tab", [](const Entry& e) { return strfind(e.line, "\t") > 0; }, [](const Entry& e) { return tabfound(strfind(e.line, "\t")); }},
};

const Rule<Entry> keylessRules[] = {
    {"no key", [](const Entry& e) { return !blank(e.row(e.i).description) || !blank(e.row(e.i).datafile); },
     [](const Entry& e) {
       return "this line has no key (nothing from column " + number(e.keycolumn()) +
              " on): the viewer does not show it and it cannot be chosen";
     }},
};

const Rule<Entry> entryRules[] = {
    {"wider than the frame", [](const Entry& e) { return e.drawn() > entryFits; },
     [](const Entry& e) {
       return "the menu screen draws this entry as " + quoted(" " + e.key() + " ") +
              " and its description (the blanks of its column included), " + number(e.drawn()) +
              " characters, more than the " + number(entryFits) + " that fit in the menu's frame: it runs " +
              (e.drawn() > entryFitsRow ? "past the end of the screen row and wraps onto the next row"
                                        : "over the frame's right side");
     }},
    {"key of several characters", [](const Entry& e) { return e.key().length() > 1; },
     [](const Entry& e) {
       return "the key " + quoted(e.key()) + " (from column " + number(e.keycolumn()) + " to the end of the line) has " +
              number(e.key().length()) +
              " characters: a typed key is one character, so this entry can be chosen only with the bar and Enter";
     }},
    {"key used again later", [](const Entry& e) { return e.later() > 0; },
     [](const Entry& e) {
       return "the key " + quoted(e.key()) + " is used again on line " +
              number(e.lines[static_cast<std::size_t>(e.later() + 1)]) +
              ": the viewer opens that later entry for it, also on Enter here, so this entry can never be opened";
     }},
    {"key used before", [](const Entry& e) { return e.later() == 0 && !e.earlier().empty(); },
     [](const Entry& e) {
       return "the key " + quoted(e.key()) + " is also the key of line " + e.earlier() +
              ": the viewer opens this entry for it, so the earlier one can never be opened";
     }},
};

class MenuChecker {
 public:
  MenuChecker(FileReport& report, const MenuData& menu, const FileImage& image, const std::vector<ReadLine>& reads)
      : r_(report), menu_(menu), image_(image), reads_(reads) {}

  bool lfonly();
  void structure();
  void header();
  void entries();
  void explain();

  // The physical line of a line the viewer reads (0 title, 1 header, 2 to 13
  // the entry rows); 0 when the file ends before it.
  int line(int read) const {
    return read < static_cast<int>(reads_.size()) ? lineof(image_, reads_[static_cast<std::size_t>(read)]) : 0;
  }
  std::string where(int row) const {
    const auto read = static_cast<std::size_t>(row + 1);
    const int column = read < reads_.size() ? shapeof(image_, reads_[read]).column : 1;
    if (column > 1)
      return " (the viewer's entry row " + number(row) + ", which begins in column " + number(column) + " of this line)";
    return line(row + 1) == row + 2 ? std::string() : " (the viewer's entry row " + number(row) + ")";
  }
  ShortText text(int read) const {
    return read < static_cast<int>(reads_.size()) ? reads_[static_cast<std::size_t>(read)].text : ShortText();
  }
  bool sane() const { return menu_.datafileCol > 0 && menu_.keyCol > menu_.datafileCol; }
  std::string filecolumns() const {
    return "columns " + number(menu_.datafileCol) + " to " + number(menu_.keyCol - 1);
  }

 private:
  // Where the viewer's header line is not simply line 2 of the file.
  std::string headerwhere() const {
    const int column = reads_.size() > 1 ? shapeof(image_, reads_[1]).column : 1;
    if (column > 1) return " (the viewer's header line, which begins in column " + number(column) + " of this line)";
    return line(1) == 2 ? std::string() : " (the viewer's header line)";
  }
  std::string role(int read) const {
    if (read == 0) return "its title";
    if (read == 1) return "its header";
    return "its entry row " + number(read - 1);
  }

  FileReport& r_;
  const MenuData& menu_;
  const FileImage& image_;
  const std::vector<ReadLine>& reads_;
};

bool MenuChecker::lfonly() {
  if (!(image_.lfalone() > 0 && image_.crs() == 0)) return false;
  const ReadShape s = shapeof(image_, reads_.front());
  r_.add(1, "the lines end with LF alone, not CR LF: the viewer ends a line only at a CR, so it reads " +
                linespan(1, std::max(1, s.last)) +
                " as its title and none of the entries as written; save the file with CR LF line ends and check again");
  return true;
}

void MenuChecker::structure() {
  const int calls = std::min<int>(entryRows + 2, static_cast<int>(reads_.size()));
  int lastZeroLine = 0;
  int doubled = 0;
  for (int c = 0; c < calls; ++c) {
    const ReadLine& read = reads_[static_cast<std::size_t>(c)];
    const ReadShape s = shapeof(image_, read);
    const std::vector<ShapeEvent> events = lineshape(image_, read);
    for (const ShapeEvent& e : events) {
      switch (e.kind) {
        case ShapeEvent::Kind::doubledCr:
          // Told once: every later line moves the same way.
          if (doubled++ == 0)
            r_.add(e.line, "line " + number(e.line) + " ends with CR CR LF: the viewer reads the second CR as an empty line of its own (line " +
                               number(e.line + 1) + " here), so each line after it moves down one row");
          break;
        case ShapeEvent::Kind::skippedLf:
          r_.add(e.line, "this empty line ends with LF alone, not CR LF: the viewer does not see it as a line, so each line after "
                         "it moves up one row");
          break;
        case ShapeEvent::Kind::joinedLf:
          r_.add(e.line, "line " + number(e.line) + " ends with LF alone, not CR LF: the viewer does not end a line there and reads " +
                             linespan(e.line, e.last) + " as one line (" + role(c) + ")");
          break;
        case ShapeEvent::Kind::zero:
          // Told once for a line, at its first byte 0.
          if (e.line != lastZeroLine)
            r_.add(e.line, "a byte 0 stands in column " + number(e.column) +
                               ": the viewer ends the line there and reads the rest of the line as the next line, so each "
                               "line after it moves down one row");
          lastZeroLine = e.line;
          break;
      }
    }
    const int at = s.first > 0 ? s.first : image_.lineat(read.begin);
    if (s.end == ReadShape::End::cut && !joined(events)) {
      const long length = static_cast<long>(image_.length(at)) - (s.column - 1);
      std::string m = s.startsLine ? "line " + number(at) + " is " + number(length) + " characters long"
                                   : "the rest of the line from column " + number(s.column) + " is " + number(length) +
                                         " characters long";
      m += ", more than the viewer reads (79 on the first line, 78 on every later one): it cuts the line after " +
           number(read.text.length()) + " characters and reads the rest, " + quoted(text(c + 1)) +
           ", as a line of its own, so each line after it moves down one row";
      r_.add(at, m);
    } else if (s.end == ReadShape::End::error) {
      r_.add(at, "reading fails here (" + reasonof(read.status, read.error) + "): the viewer reads the rest of the menu as empty lines");
    }
  }
  // What lies after the 14 lines the viewer reads.
  for (std::size_t c = entryRows + 2; c < reads_.size(); ++c) {
    if (blank(reads_[c].text)) continue;
    const int at = lineof(image_, reads_[c]);
    const int lastRead = line(entryRows + 1);
    std::string m = "the viewer reads only the title, the header and 12 entry lines";
    if (lastRead > 0) m += " (up to line " + number(lastRead) + ")";
    m += ", so ";
    m += image_.complete() && image_.lines() > at ? linespan(at, image_.lines()) + " are ignored" : "this line and the rest are ignored";
    r_.add(at, m);
    break;
  }
}

void MenuChecker::header() {
  const int at = line(1) > 0 ? line(1) : 1;
  const Header h{text(1), menu_.datafileCol, menu_.keyCol};
  for (const std::string& m : findings(headerRules, h)) r_.add(at, m + headerwhere());
}

void MenuChecker::entries() {
  const int titleAt = line(0) > 0 ? line(0) : 1;
  for (const std::string& m : findings(titleRules, menu_.menuTitle)) r_.add(titleAt, m);
  std::array<int, entryRows + 2> lines{};
  for (int i = 0; i < entryRows + 2; ++i) lines[static_cast<std::size_t>(i)] = line(i);
  const auto& rows = menu_.menuEntries;
  auto key = [&](int i) { return rows[static_cast<std::size_t>(i)].key; };
  for (int i = 1; i <= entryRows; ++i) {
    const int at = line(i + 1);
    if (at == 0) break;
    const Entry e{menu_, lines, i, text(i + 1)};
    const std::string w = where(i);
    for (const std::string& m : findings(entryLineRules, e)) r_.add(at, m + w);
    for (const std::string& m : e.keyed() ? findings(entryRules, e) : findings(keylessRules, e)) r_.add(at, m + w);
  }
  if (menu_.lastEntry == 0) {
    r_.add(line(2) > 0 ? line(2) : 1, "no entry line has a key: the viewer shows an empty menu and nothing can be chosen");
    return;
  }
  if (key(1).empty())
    r_.add(line(2), "the first entry row has no key: the menu opens with its bar on this empty row, and Enter there shows "
                    "the viewer's error screen and ends the program" + where(1));
  for (int a = 2; a < menu_.lastEntry; ++a) {
    if (!key(a).empty() || key(a - 1).empty()) continue;
    int b = a;
    while (key(b + 1).empty()) ++b;
    if (b > a)
      r_.add(line(a + 1), linespan(line(a + 1), line(b + 1)) +
                              " hold no entry: the bar moving across them stops on an empty row, and Enter there shows "
                              "the viewer's error screen and ends the program");
  }
}

void MenuChecker::explain() {
  r_.explain.push_back("  " + shown(r_.name) + ", as the viewer reads it (title, header and entry rows 1 to 12):");
  auto lead = [](const std::string& what, int at) {
    char text[48];
    std::snprintf(text, sizeof text, "  %-9s %s", what.c_str(), at > 0 ? ("line " + number(at)).c_str() : "(none)");
    std::string s = text;
    s.resize(std::max<std::size_t>(s.size(), 24), ' ');
    return s;
  };
  r_.explain.push_back(lead("title", line(0)) + "|" + shown(menu_.menuTitle.view()) + "|");
  r_.explain.push_back(lead("header", line(1)) + "|" + shown(text(1).view()) + "|  \"Datafile\" in column " +
                       number(menu_.datafileCol) + ", \"Key\" in column " + number(menu_.keyCol));
  for (int i = 1; i <= entryRows; ++i) {
    const MenuEntry& e = menu_.menuEntries[static_cast<std::size_t>(i)];
    std::string s = lead("row " + number(i), line(i + 1));
    if (e.key.empty()) s += "no key: not shown";
    else s += "key " + quoted(e.key) + "  file " + quoted(e.datafile) + "  description " + quoted(e.description);
    r_.explain.push_back(s);
  }
}

}  // namespace

CheckResult runcheck(const std::string& ownPath, const std::vector<std::string>& words, bool explain) {
  resetlinefile();
  const std::string origin = currentdir();
  // The program's own directory, as the viewer makes it current.
  const HomePlace home = homeplace(ownPath);
  if (!home.homeDir.empty()) setdir(home.homeDir);
  const std::string here = currentdir();
  const ShortText menuFileName = menufilename(commandline(words));
  // Names as an editor started where the check was started finds them.
  const std::string prefix = here == origin || here.empty() ? std::string() : here == "/" ? here : here + "/";
  auto place = [&](const ShortText& name) {
    const std::string n = strrtrim(name).str();
    return !n.empty() && n.front() == '/' ? n : prefix + n;
  };

  CheckResult result;
  FileReport menuReport;
  menuReport.name = place(menuFileName);
  // The viewer keeps only the first 80 characters of its command line.
  std::string given;
  for (std::size_t i = 0; i < words.size(); ++i) given += (i > 0 ? " " : "") + words[i];
  const std::size_t first = given.find_first_not_of(' ');
  const std::string wanted = first == std::string::npos ? std::string() : given.substr(first, given.find_last_not_of(' ') - first + 1);
  if (!wanted.empty() && wanted != menuFileName.str())
    menuReport.add(0, "the command line is " + number(static_cast<long>(given.size())) + " characters long: the viewer keeps only its first " +
                          number(ShortText::capacity) + ", so it opens " + quoted(menuFileName) + ", not " +
                          quoted(std::string_view(wanted)));
  const FileTrace trace = tracefile(menuFileName);
  if (!trace.opened()) {
    menuReport.add(0, "cannot open the menu file (" + reasonof(trace.openStatus, trace.openError) +
                          "): the viewer shows its error screen and ends; it looks for the file in " +
                          (here.empty() ? std::string("the current directory") : shown(here)));
    result.status = 2;
    result.output = menuReport.text() + shown(menuReport.name) + " cannot be opened: nothing checked\n";
    return result;
  }
  MenuData menu;
  readmenulines(menu, replay(trace.reads));
  const FileImage& image = trace.image;
  const std::vector<ReadLine>& reads = trace.reads;

  MenuChecker menuCheck(menuReport, menu, image, reads);
  std::vector<TimetableCheck> timetables;
  std::map<std::string, std::size_t> seen;
  int unopened = 0;
  if (!reads.empty() && !menuCheck.lfonly()) {
    menuCheck.structure();
    menuCheck.header();
    menuCheck.entries();
    // Every timetable an entry can open, read as the viewer reads it when the entry is chosen.
    for (int row = 1; row <= entryRows; ++row) {
      const MenuEntry& e = menu.menuEntries[static_cast<std::size_t>(row)];
      if (e.key.empty() || menuCheck.line(row + 1) == 0) continue;
      const int at = menuCheck.line(row + 1);
      const std::string w = menuCheck.where(row);
      const ShortText name = strrtrim(e.datafile);
      if (name.empty()) {
        menuReport.add(at, "this entry names no timetable file" +
                               (menuCheck.sane() ? " (" + menuCheck.filecolumns() + " are blank)" : std::string()) +
                               ": choosing it shows the viewer's error screen and ends the program" + w);
        continue;
      }
      auto found = seen.find(name.str());
      if (found == seen.end()) {
        found = seen.emplace(name.str(), timetables.size()).first;
        timetables.push_back(checktimetable(e.datafile, place(e.datafile), explain));
        if (!timetables.back().opened) ++unopened;
      }
      const TimetableCheck& t = timetables[found->second];
      if (t.opened) continue;
      std::string m = "the timetable file " + quoted(name);
      if (menuCheck.sane()) m += " (" + menuCheck.filecolumns() + ")";
      m += " cannot be opened (" + reasonof(t.reason, t.error) + "): choosing this entry shows the viewer's error screen and ends the program";
      const std::string other = othercase(name.str());
      if (!other.empty()) m += "; there is a file " + quoted(std::string_view(other)) + ", but names are case-sensitive here";
      if (name.at(0) == ' ')
        m += "; the name begins with a blank, so it does not start in column " + number(menu.datafileCol) +
             ", where \"Datafile\" stands";
      menuReport.add(at, m + w);
    }
  }
  if (explain) menuCheck.explain();

  std::size_t findings = menuReport.findings.size();
  result.output = menuReport.text();
  for (const TimetableCheck& t : timetables) {
    findings += t.report.findings.size();
    result.output += t.report.text();
  }
  result.status = findings > 0 ? 1 : 0;
  std::string summary = "checked " + shown(menuReport.name) + " and " + count(static_cast<long>(timetables.size()), "timetable file");
  if (unopened > 0) summary += " (" + number(unopened) + " cannot be opened)";
  summary += findings == 0 ? ": no findings" : ": " + count(static_cast<long>(findings), "finding");
  result.output += summary + "\n";
  return result;
}

int checkcommand(const std::vector<std::string>& words, bool explain) {
  const CheckResult r = runcheck(runningbinary(), words, explain);
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  return std::fflush(stdout) == 0 ? r.status : 2;
}

}  // namespace quaywise
