#include <algorithm>
#include <cstdio>
#include <cstring>

#include "check/checkparts.h"
#include "check/fileimage.h"
#include "console/linefile.h"
#include "timetable/listing.h"
#include "timetable/timetablefile.h"
#include "timetable/trainline.h"

namespace quaywise {

namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool istwodigits(const ShortText& f) { return f.length() == 2 && digit(f.at(0)) && digit(f.at(1)); }

ShortText dayof(const ShortText& row) { return trainfield(row, dayMarkColumn); }
ShortText hourof(const ShortText& row) { return trainfield(row, hour24Column); }
ShortText time1of(const ShortText& row) { return trainfield(row, time1Column); }

std::string two(int n) {
  std::string s = number(n);
  return s.size() < 2 ? "0" + s : s;
}

// A row that holds nothing to show: blanks, or the end-of-file mark of old editors.
bool blankrow(const ShortText& row) {
  for (int i = 0; i < row.length(); ++i)
    if (row.at(i) != ' ' && row.at(i) != 26) return false;
  return true;
}

std::string servicename(const ShortText& mark) { return mark == weekdayMark ? "weekday" : "weekend"; }

bool validmark(const ShortText& mark) { return mark == weekdayMark || mark == weekendMark; }

// The viewed hours of the clock (0 to 23) at which a row of hour field h
// passes the listing's window.
std::string listedat(const ShortText& h) {
  if (inwindow(h, windowhour(23))) return "lists this train at every viewed time";
  if (!inwindow(h, windowhour(0))) return "never lists this train";
  int until = 0;
  while (inwindow(h, windowhour(static_cast<std::int16_t>(until)))) ++until;
  return "lists this train only at viewed times before " + two(until) + ":00";
}

bool lookslikeatrain(const ShortText& row) {
  const ShortText t = time1of(row);
  return t.length() == time1Column.width && validmark(dayof(row)) && istwodigits(hourof(row)) &&
         istwodigits(strmid(t, 1, 2)) && t.at(2) == ':' && istwodigits(strmid(t, 4, 2));
}

// A time field of a train row, as the rules read it.
struct TimeField {
  TrainColumn column;
  const char* which;
};
constexpr TimeField timeFields[] = {{time1Column, "first"}, {time2Column, "second"}};

template <int n>
struct Time {
  static constexpr TimeField field = timeFields[n];
  static ShortText whole(const ShortText& row) { return trainfield(row, field.column); }
  static ShortText hh(const ShortText& row) { return strmid(whole(row), 1, 2); }
  static ShortText mm(const ShortText& row) { return strmid(whole(row), 4, 2); }
  static bool missing(const ShortText& row) { return row.length() < field.column.start; }
  static bool readable(const ShortText& row) { return istwodigits(hh(row)) && istwodigits(mm(row)); }
  static bool atzero(const ShortText& row) { return strval(hh(row)) == 0 && strval(mm(row)) < 60; }
  static std::string named(const ShortText& row) {
    return std::string("the ") + field.which + " time " + quoted(whole(row)) + " (columns " + number(field.column.start) +
           " to " + number(field.column.start + field.column.width - 1) + ")";
  }

  static bool testmissing(const ShortText& row) { return missing(row); }
  static std::string tellmissing(const ShortText&) {
    return std::string("the line ends before the ") + field.which + " time (column " + number(field.column.start) +
           "): the viewer counts it as 0:00 and always shows \"    **\" for it";
  }
  static bool testunreadable(const ShortText& row) { return !missing(row) && !readable(row); }
  static std::string tellunreadable(const ShortText& row) {
    std::string parts;
    if (!istwodigits(hh(row))) parts += "the hour " + quoted(hh(row)) + " as " + number(strval(hh(row)));
    if (!istwodigits(mm(row)))
      parts += std::string(parts.empty() ? "" : " and ") + "the minutes " + quoted(mm(row)) + " as " + number(strval(mm(row)));
    const int counted = trainminutes(whole(row));
    std::string m = named(row) + " is not two digits, a colon and two digits: the viewer reads " + parts;
    if (counted <= 0) m += ", so it counts the time as 0:00 and always shows \"    **\" for it";
    else m += ", so it counts down to " + number(counted / 60) + ":" + two(counted % 60) + " and shows the wrong minutes to go";
    return m;
  }
  static bool testzero(const ShortText& row) { return !missing(row) && readable(row) && atzero(row); }
  static std::string tellzero(const ShortText& row) {
    return named(row) + " is not on the 12-hour clock (01:00 to 12:59): the viewer shows " + quoted(whole(row)) +
           " where its own clock says 12:" + two(strval(mm(row)));
  }
  static bool testoffclock(const ShortText& row) {
    return !missing(row) && readable(row) && !atzero(row) && (strval(hh(row)) > 12 || strval(mm(row)) > 59);
  }
  static std::string telloffclock(const ShortText& row) {
    return named(row) + " is not on the 12-hour clock (01:00 to 12:59): the viewer counts it as " +
           number(strval(hh(row)) * 60 + strval(mm(row))) + " minutes past twelve, so its minutes to go are wrong";
  }
};

ShortText tailof(const ShortText& row) { return strrtrim(strmid(row, trainLineShown + 1, 80)); }

// The hour a first time on the 12-hour clock would need, when the row's
// hour and that time are both readable and do not agree; 0 otherwise.
int misfit(const ShortText& row) {
  const ShortText hourField = hourof(row);
  const int hour24 = strval(hourField);
  const int h = strval(Time<0>::hh(row));
  const bool readable = istwodigits(hourField) && hour24 <= 23 && Time<0>::readable(row) && strval(Time<0>::mm(row)) <= 59;
  if (!readable || h < 1 || h > 12) return 0;
  const int twelve = hour24 % 12 == 0 ? 12 : hour24 % 12;
  return h != twelve ? h : 0;
}

// The rules of every row after the heading that holds more than blanks; a
// row without a valid day mark is never listed, and judged no further.
const Rule<ShortText> lineRules[] = {
    {"tab", [](const ShortText& row) { return strfind(row, "\t") > 0; },
     [](const ShortText& row) { return tabfound(strfind(row, "\t")); }},
    {"day mark", [](const ShortText& row) { return !validmark(dayof(row)); },
     [](const ShortText& row) {
       const ShortText mark = dayof(row);
       std::string m = "the day mark " + quoted(mark) + " (column 1) is neither \"d\" (weekdays) nor \"w\" (weekends)";
       if (mark == "D" || mark == "W") m += "; case matters";
       return m + ": the viewer never lists this line";
     }},
};

// The heading line, and whether it is all the file holds.
struct Heading {
  const ShortText& line;
  bool alone;
};

const Rule<Heading> headingRules[] = {
    {"tab",
     [](const Heading& h) {
       const int tab = strfind(h.line, "\t");
       return tab > 0 && tab <= headingShown;
     },
     [](const Heading& h) { return tabfound(strfind(h.line, "\t")); }},
    {"wider than shown", [](const Heading& h) { return strrtrim(h.line).length() > headingShown; },
     [](const Heading& h) {
       const ShortText kept = strrtrim(h.line);
       return "the heading is " + number(kept.length()) + " characters long: the viewer shows only its first " +
              number(headingShown) + ", so " + quoted(strmid(kept, headingShown + 1, 80)) + " is not shown";
     }},
    {"a train in place of the heading", [](const Heading& h) { return lookslikeatrain(h.line); },
     [](const Heading&) {
       return std::string("this line looks like a train, but the viewer always takes the first line as the heading and never lists it");
     }},
    {"only the heading", [](const Heading& h) { return h.alone; },
     [](const Heading&) { return std::string("the file holds only the heading: the viewer lists no train"); }},
};

// The rules of a train row with a valid day mark, in the order their
// findings are told.
const Rule<ShortText> trainRules[] = {
    {"hour not two digits", [](const ShortText& row) { return !istwodigits(hourof(row)); },
     [](const ShortText& row) {
       return "the hour " + quoted(hourof(row)) + " (columns 2 to 3) is not two digits: the viewer reads it as " +
              number(strval(hourof(row))) + " and " + listedat(hourof(row));
     }},
    {"hour past 23", [](const ShortText& row) { return istwodigits(hourof(row)) && strval(hourof(row)) > 23; },
     [](const ShortText& row) {
       return "the hour " + hourof(row).str() + " (columns 2 to 3) is outside 00 to 23: the viewer " + listedat(hourof(row));
     }},
    {"first time missing", Time<0>::testmissing, Time<0>::tellmissing},
    {"first time unreadable", Time<0>::testunreadable, Time<0>::tellunreadable},
    {"first time at hour 00", Time<0>::testzero, Time<0>::tellzero},
    {"first time off the 12-hour clock", Time<0>::testoffclock, Time<0>::telloffclock},
    {"second time missing", Time<1>::testmissing, Time<1>::tellmissing},
    {"second time unreadable", Time<1>::testunreadable, Time<1>::tellunreadable},
    {"second time at hour 00", Time<1>::testzero, Time<1>::tellzero},
    {"second time off the 12-hour clock", Time<1>::testoffclock, Time<1>::telloffclock},
    {"text past the shown columns", [](const ShortText& row) { return !tailof(row).empty(); },
     [](const ShortText& row) {
       const ShortText tail = tailof(row);
       const int from = trainLineShown + 1 + (tail.length() - strltrim(tail).length());
       return "the viewer shows a train line only up to column " + number(trainLineShown) + ", so " +
              quoted(strltrim(tail)) + " (from column " + number(from) + ") is not shown";
     }},
    {"hour that does not fit the first time", [](const ShortText& row) { return misfit(row) > 0; },
     [](const ShortText& row) {
       const int h = misfit(row);
       return "the hour " + hourof(row).str() + " (columns 2 to 3) does not fit the first time " + quoted(time1of(row)) +
              ", which would need the hour " + two(h % 12) + " or " + two(h % 12 + 12) +
              ": the viewer chooses the trains to list by the hour, so this one is listed with those of " +
              hourof(row).str() + ":00";
     }},
};

// The rows the viewer stores and, after a line too long for it, the lines it
// would go on to store if that line were mended: their faults are told too.
struct Rows {
  explicit Rows(const TimetableRows& d) : data(d) {}

  const TimetableRows& data;
  int stored = 0;
  std::vector<ShortText> unread;
  std::vector<std::size_t> reads;  // the read of each row
  std::vector<int> lines;          // the physical line of each row
  std::vector<int> columns;        // where in that line the row begins
  int stopLine = 0;

  int count() const { return stored + static_cast<int>(unread.size()); }
  const ShortText& row(int k) const {
    return k < stored ? data[static_cast<std::size_t>(k)] : unread[static_cast<std::size_t>(k - stored)];
  }
  void add(const FileImage& image, std::size_t read, const ReadLine& line) {
    reads.push_back(read);
    lines.push_back(lineof(image, line));
    columns.push_back(shapeof(image, line).column);
  }
  std::string unreadnote(int k) const {
    return k < stored ? std::string()
                      : " (the viewer does not read this line now: its reading stops at line " + number(stopLine) + ")";
  }
  // The viewer's row number, where it and the line part ways.
  std::string where(int k) const {
    if (k >= stored) return unreadnote(k);
    const auto i = static_cast<std::size_t>(k);
    if (columns[i] > 1)
      return " (the viewer's row " + number(k) + ", which begins in column " + number(columns[i]) + " of this line)";
    return lines[i] == k + 1 ? std::string() : " (the viewer's row " + number(k) + ")";
  }
};

class TimetableChecker {
 public:
  TimetableChecker(FileReport& report, const FileImage& image, const std::vector<ReadLine>& reads, Rows& rows)
      : r_(report), image_(image), reads_(reads), rows_(rows) {}

  void lfonly();
  void stop();
  void readon();
  void structure();
  void heading();
  void trains();
  void explain();

 private:
  int line(int k) const { return rows_.lines[static_cast<std::size_t>(k)]; }
  void add(int k, const std::string& message) { r_.add(line(k), message + rows_.where(k)); }
  std::string rest(int from) const;
  std::string stopreason() const;
  // Tells why the reading ends at a read that cut a line, found no CR or failed.
  bool ended(const ReadLine& read, const std::string& note);

  FileReport& r_;
  const FileImage& image_;
  const std::vector<ReadLine>& reads_;
  Rows& rows_;
  bool stopped_ = false;  // a finding already says why lines are missing
  bool cut_ = false;      // the reading stops at a line too long
};

// "lines 7 to 12 are not shown", for the lines from one on to the end.
std::string TimetableChecker::rest(int from) const {
  if (!image_.complete()) return "nothing from line " + number(from) + " on is shown";
  const int last = std::max(from, image_.lines());
  if (last == from) return "this line is not shown";
  return linespan(from, last) + " are not shown";
}

void TimetableChecker::lfonly() {
  const ReadShape s = shapeof(image_, reads_.front());
  std::string m = "the lines end with LF alone, not CR LF: the viewer ends a line only at a CR, so ";
  if (s.last <= 1) {
    m += "it drops this line";
  } else {
    m += "it runs " + linespan(1, s.last) + " together";
    m += s.end == ReadShape::End::cut ? ", cuts them at 80 characters and stops reading" : " and, finding no CR after them, drops them";
  }
  r_.add(1, m + ": it stores no line and shows no train");
  stopped_ = true;
}

// Line ends the viewer does not see, and lines it splits in two.
void TimetableChecker::structure() {
  // Bytes 0 of one line are told once: where the first stands, and how many rows they make.
  struct Zeros {
    int line = 0;
    int column = 0;
    int count = 0;
    int firstRow = 0;
    std::string note;
  } zeros;
  auto tellzeros = [&] {
    if (zeros.count == 0) return;
    if (zeros.count == 1)
      r_.add(zeros.line, "a byte 0 stands in column " + number(zeros.column) +
                             ": the viewer ends the line there and stores the rest of the line as a row of its own (row " +
                             number(zeros.firstRow) + ")" + zeros.note);
    else
      r_.add(zeros.line, number(zeros.count) + " bytes 0 stand in this line, the first in column " + number(zeros.column) +
                             ": the viewer ends the line at each and stores the pieces as rows of their own (rows " +
                             number(zeros.firstRow - 1) + " to " + number(std::min(zeros.firstRow + zeros.count - 1, timetableRows - 1)) + ")" + zeros.note);
    zeros = Zeros();
  };
  int doubled = 0;
  for (int k = 0; k < rows_.count(); ++k) {
    const ReadLine& read = reads_[rows_.reads[static_cast<std::size_t>(k)]];
    const std::string note = rows_.unreadnote(k);
    for (const ShapeEvent& e : lineshape(image_, read)) {
      switch (e.kind) {
        case ShapeEvent::Kind::doubledCr:
          if (doubled++ == 0)
            r_.add(e.line, "line " + number(e.line) + " ends with CR CR LF: the viewer reads the second CR as an empty line of its own (line " +
                               number(e.line + 1) + " here), which ends the listing if it comes before the last train" + note);
          break;
        case ShapeEvent::Kind::skippedLf:
          r_.add(e.line, "this empty line ends with LF alone, not CR LF: the viewer does not see it as a line and skips it" + note);
          break;
        case ShapeEvent::Kind::joinedLf:
          r_.add(e.line, "line " + number(e.line) + " ends with LF alone, not CR LF: the viewer does not end a line there and stores " +
                             linespan(e.line, e.last) + " as one row" + (note.empty() ? " (its row " + number(k) + ")" : note));
          break;
        case ShapeEvent::Kind::zero:
          if (zeros.line != e.line) {
            tellzeros();
            zeros.note = note;
            zeros.line = e.line;
            zeros.column = e.column;
            zeros.firstRow = k + 1;
          }
          ++zeros.count;
          break;
      }
    }
  }
  tellzeros();
}

void TimetableChecker::stop() {
  const int k = rows_.stored;
  if (k >= timetableRows) {
    for (std::size_t i = timetableRows; i < reads_.size(); ++i) {
      if (blankrow(reads_[i].text)) continue;
      const int at = lineof(image_, reads_[i]);
      r_.add(at, "the viewer stores at most 201 lines (the heading and 200 trains) and reads no further, so " + rest(at));
      stopped_ = true;
      break;
    }
    return;
  }
  if (k >= static_cast<int>(reads_.size())) return;
  const ReadLine& read = reads_[static_cast<std::size_t>(k)];
  stopped_ = ended(read, "");
  cut_ = read.status == 96;
}

bool TimetableChecker::ended(const ReadLine& read, const std::string& note) {
  const ReadShape s = shapeof(image_, read);
  int merged = 0;
  for (const ShapeEvent& e : lineshape(image_, read))
    if (e.kind == ShapeEvent::Kind::joinedLf) merged = e.line;
  const bool endsInLf = !s.lfEnds.empty() && s.lfEnds.back() == s.last;
  switch (s.end) {
    case ReadShape::End::endOfFile:
      if (blankrow(read.text)) return false;
      if (merged > 0) {
        r_.add(merged, "line " + number(merged) + " ends with LF alone, not CR LF: the viewer runs " + linespan(merged, s.last) +
                           " together and, finding no CR after them, drops them" + note);
      } else if (endsInLf) {
        r_.add(s.first, "the last line ends with LF alone, not CR LF: the viewer drops it, so it is never shown" + note);
      } else {
        r_.add(s.first, "the last line has no line end: the viewer stores a line only when a CR ends it, so it drops this one" + note);
      }
      return true;
    case ReadShape::End::cut: {
      if (merged > 0) {
        r_.add(merged, "line " + number(merged) + " ends with LF alone, not CR LF: the viewer runs " + linespan(merged, s.last) +
                           " together, cuts them at 80 characters and stops reading, so " + rest(merged) + note);
        return true;
      }
      const int at = s.first > 0 ? s.first : image_.lineat(read.begin);
      const bool leadingLf = image_.at(read.begin) == '\n';
      const int most = 79 - (leadingLf ? 1 : 0);
      const long length = static_cast<long>(image_.length(at)) - (s.column - 1);
      std::string m = s.startsLine ? "line " + number(at) + " is " + number(length) + " characters long"
                                   : "the rest of the line from column " + number(s.column) + " is " + number(length) +
                                         " characters long";
      m += ", more than the " + number(most) + " the viewer reads here";
      if (at == 1) m += " (79 on the first line, 78 on every later one)";
      r_.add(at, m + ": it stops reading at this line, so " + rest(at) + note);
      return true;
    }
    case ReadShape::End::error: {
      const int at = lineof(image_, read);
      r_.add(at, "reading fails here (" + reasonof(read.status, read.error) + "): the viewer stops, so " + rest(at) + note);
      return true;
    }
    case ReadShape::End::cr:
    case ReadShape::End::zero:
      return false;
  }
  return false;
}

// After a line too long for the viewer, the lines it would read if that line
// were mended, read on by the same reader.
void TimetableChecker::readon() {
  if (!cut_ || rows_.stored == 0) return;
  std::size_t i = static_cast<std::size_t>(rows_.stored);
  rows_.stopLine = lineof(image_, reads_[i]);
  const std::string note = rows_.unreadnote(rows_.stored);
  bool skipping = true;  // the rest of a line that was cut
  for (++i; i < reads_.size() && rows_.count() < timetableRows; ++i) {
    const ReadLine& read = reads_[i];
    const ReadShape s = shapeof(image_, read);
    if (skipping) {
      if (!(s.first > 0 && s.startsLine)) {
        if (read.status == 0 || read.status == 96) continue;
        break;
      }
      skipping = false;
    }
    if (read.status == 0) {
      rows_.unread.push_back(read.text);
      rows_.add(image_, i, read);
      continue;
    }
    ended(read, note);
    if (read.status != 96) break;
    skipping = true;
  }
}

void TimetableChecker::heading() {
  if (rows_.stored == 0) {
    if (!stopped_) r_.add(1, "the file is empty: the viewer shows an empty heading and no train");
    return;
  }
  for (const std::string& m : findings(headingRules, Heading{rows_.row(0), rows_.stored == 1 && !stopped_})) add(0, m);
}

void TimetableChecker::trains() {
  int firstEmpty = 0;
  struct Last {
    int row = 0;
    int key = -1;
  };
  Last last[2];
  struct Crowded {
    int row = 0;
    int ahead = 0;
    int window = 0;
    int more = 0;
  };
  Crowded crowded[2];
  for (int k = 1; k < rows_.count(); ++k) {
    const ShortText& row = rows_.row(k);
    if (row.empty()) {
      if (firstEmpty > 0) continue;
      firstEmpty = k;
      int hidden = 0;
      int lastHidden = 0;
      for (int j = k + 1; j < rows_.count(); ++j)
        if (validmark(dayof(rows_.row(j)))) {
          ++hidden;
          lastHidden = j;
        }
      if (hidden > 0)
        add(k, "empty line: the viewer ends the listing here, so the " + count(hidden, "train") + " after it (" +
                   linespan(line(k + 1), line(lastHidden)) + ") " + (hidden == 1 ? "is" : "are") + " never shown");
      continue;
    }
    if (blankrow(row)) continue;
    for (const std::string& m : findings(lineRules, row)) add(k, m);
    const ShortText mark = dayof(row);
    if (!validmark(mark)) continue;
    for (const std::string& m : findings(trainRules, row)) add(k, m);

    const ShortText hourField = hourof(row);
    const int hour24 = strval(hourField);
    const bool readable = istwodigits(hourField) && hour24 <= 23 && Time<0>::readable(row) && strval(Time<0>::mm(row)) <= 59;
    const int m = strval(Time<0>::mm(row));
    Last& before = last[mark == weekdayMark ? 0 : 1];
    if (readable) {
      const int key = hour24 * 60 + m;
      if (key < before.key) {
        const ShortText& prev = rows_.row(before.row);
        add(k, "out of time order: this " + servicename(mark) + " train (hour " + hourField.str() + ", " +
                   quoted(time1of(row)) + ") comes after the one on line " + number(line(before.row)) + " (hour " +
                   hourof(prev).str() + ", " + quoted(time1of(prev)) +
                   "), and the viewer lists trains in file order, not by time");
      }
      before = {k, key};
    }

    // At its best viewed hour a train is listed after every earlier row of
    // its service whose hour also passes the window.
    if (firstEmpty == 0 && hour24 > -2) {
      // The viewed hour that lists it earliest in the screen: its own hour and one.
      const std::int16_t window = windowhour(static_cast<std::int16_t>(std::min(hour24 + 1, 24)));
      int ahead = 0;
      for (int j = 1; j < k; ++j)
        if (dayof(rows_.row(j)) == mark && inwindow(hourof(rows_.row(j)), window)) ++ahead;
      Crowded& c = crowded[mark == weekdayMark ? 0 : 1];
      if (ahead >= listedLimit) {
        if (c.row == 0) c = {k, ahead, window, 0};
        else ++c.more;
      }
    }
  }
  for (const Crowded& c : crowded) {
    if (c.row == 0) continue;
    const ShortText mark = dayof(rows_.row(c.row));
    std::string m = "the viewer never lists this train: it lists at most 14 trains, from the hour before the viewed one on, and " +
                    number(c.ahead) + " " + servicename(mark) + " trains of hour " + two(c.window + 1) +
                    " or later come before it in the file";
    if (c.more > 0) m += "; for the same reason it never lists " + number(c.more) + " more " + servicename(mark) + " trains after it";
    add(c.row, m);
  }
}

std::string TimetableChecker::stopreason() const {
  const int k = rows_.stored;
  if (k >= timetableRows) return "the reading stops after 201 lines";
  if (k >= static_cast<int>(reads_.size())) return "the reading ends";
  const ReadLine& read = reads_[static_cast<std::size_t>(k)];
  const int at = lineof(image_, read);
  switch (shapeof(image_, read).end) {
    case ReadShape::End::endOfFile:
      return blankrow(read.text) ? "the reading ends at the end of the file"
                                 : "the reading ends at line " + number(at) + ", which no CR ends: it is dropped";
    case ReadShape::End::cut:
      return "the reading stops at line " + number(at) + ": more than 80 bytes without a CR";
    case ReadShape::End::error:
      return "the reading stops at line " + number(at) + ": " + reasonof(read.status, read.error);
    default:
      return "the reading ends";
  }
}

void TimetableChecker::explain() {
  r_.explain.push_back("  " + shown(r_.name) + ", as the viewer stores it (" + count(rows_.stored, "row") +
                       "; row, file line, what the listing does with it):");
  bool ended = false;
  for (int k = 0; k < rows_.stored; ++k) {
    const ShortText& row = rows_.row(k);
    std::string kind;
    if (k == 0) kind = "heading";
    else if (ended) kind = "hidden";
    else if (row.empty()) {
      kind = "empty: ends";
      ended = true;
    }
    else if (dayof(row) == weekdayMark) kind = "weekdays";
    else if (dayof(row) == weekendMark) kind = "weekends";
    else kind = "never listed";
    char lead[64];
    std::snprintf(lead, sizeof lead, "  %5d %5d  %-12s |", k, line(k), kind.c_str());
    r_.explain.push_back(lead + shown(row.view()) + "|");
  }
  r_.explain.push_back("  " + stopreason());
}

}  // namespace

std::string linespan(int first, int last) {
  return first == last ? "line " + number(first) : "lines " + number(first) + " to " + number(last);
}

std::string tabfound(int column) {
  return "a tab stands in column " + number(column) + ": the viewer does not expand tabs, it shows " + quoted(std::string_view("\t")) +
         " in that one column, so what follows stands further left than an editor shows it";
}

std::string reasonof(std::uint8_t status, int error) {
  if (error != 0) return std::strerror(error);
  switch (status) {
    case 95: return "the file was not open to be closed";
    case 96: return "a line longer than 80 bytes";
    case 98: return "the file was not open to be read";
    case 99: return "the end of the file";
    case 254: return "another file was still open";
    default: return "status " + number(status);
  }
}

TimetableCheck checktimetable(const ShortText& datafile, const std::string& where, bool explain) {
  TimetableCheck result;
  result.report.name = where;
  const FileTrace trace = tracefile(datafile);
  if (!trace.opened()) {
    result.reason = trace.openStatus;
    result.error = trace.openError;
    return result;
  }
  result.opened = true;
  const FileImage& image = trace.image;
  const std::vector<ReadLine>& reads = trace.reads;
  // The rows the viewer stores, by its own rule, from the same reads.
  TimetableRows stored;
  Rows rows{stored};
  rows.stored = readtimetablelines(stored, replay(reads));
  for (int k = 0; k < rows.stored; ++k) rows.add(image, static_cast<std::size_t>(k), reads[static_cast<std::size_t>(k)]);

  TimetableChecker c(result.report, image, reads, rows);
  if (reads.empty()) return result;
  if (image.lfalone() > 0 && image.crs() == 0) c.lfonly();
  else {
    c.stop();
    c.readon();
    c.structure();
  }
  c.heading();
  c.trains();
  if (explain) c.explain();
  return result;
}

}  // namespace quaywise
