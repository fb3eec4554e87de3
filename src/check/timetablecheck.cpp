/*
 * Reports where the viewer will show a timetable differently from what its lines say.
 * checktimetable traces the file once, and Reading replays those reads through the viewer's own
 * row reader, so that each row is tied to its read and its physical line. Tables of rules then
 * judge the place where reading stops, the line ends, the heading, the trains and the listing, and
 * the tell functions add their messages to the report. The rules share the Reading and do not
 * change it, so their order decides just the order of findings on the same line.
 */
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

// A number of at most two digits with a leading zero: "08".
std::string twodigits(int n) {
  std::string s = decimal(n);
  return s.size() < 2 ? "0" + s : s;
}

// Minutes after midnight as 'H:MM', past midnight as the next day's.
std::string clockat(int minutes) {
  // For 1505 minutes, 1505 % 1440 is 65, which gives hour 1 and minute 5: "1:05 the next day". The
  // hour has no leading zero, the minutes have one.
  const int day = 24 * 60;
  const std::string at = decimal(minutes % day / 60) + ":" + twodigits(minutes % 60);
  return minutes >= day ? at + " the next day" : at;
}

// A row that holds nothing to show: blanks, or the end-of-file mark of old editors.
bool blankrow(const ShortText& row) {
  for (int i = 0; i < row.length(); ++i)
    if (row.at(i) != ' ' && row.at(i) != 26) return false;
  // An empty row is blank too, as the loop has nothing to look at.
  return true;
}

// Whatever is not the weekday mark is called weekend here, so a caller has to be sure of a valid
// mark first.
std::string servicename(const ShortText& mark) { return mark == weekdayMark ? "weekday" : "weekend"; }

bool validmark(const ShortText& mark) { return mark == weekdayMark || mark == weekendMark; }

// The viewed hours of the clock (0 to 23) at which a row of hour field h
// passes the listing's window.
std::string listedat(const ShortText& h) {
  // The three answers rest on the window closing as the viewed hour rises: a row that still passes
  // at 23 passes at all hours, and one that fails at 0 passes at none.
  if (inwindow(h, windowhour(23))) return "lists this train at every viewed time";
  if (!inwindow(h, windowhour(0))) return "never lists this train";
  // The row passes at 0 and fails at 23, so the loop ends by 23 at the latest. until is then the
  // first viewed hour that no longer lists the row.
  int until = 0;
  while (inwindow(h, windowhour(static_cast<std::int16_t>(until)))) ++until;
  return "lists this train only at viewed times before " + twodigits(until) + ":00";
}

bool lookslikeatrain(const ShortText& row) {
  const ShortText t = time1of(row);
  // This tests the form and not the ranges, so a time of 99:99 passes. strmid counts characters
  // from 1 and at from 0: the pairs start at 1 and 4, and the colon between them is at(2).
  return t.length() == time1Column.width && validmark(dayof(row)) && istwodigits(hourof(row)) &&
         istwodigits(strmid(t, 1, 2)) && t.at(2) == ':' && istwodigits(strmid(t, 4, 2));
}

// A time field of a train row, as the rules read it.
struct TimeField {
  TrainColumn column;
  const char* which;
};
// Time<0> and Time<1> pick their entry by index, and counted takes time1Minutes for index 0, so
// the two entries must stay in this order.
constexpr TimeField timeFields[] = {{time1Column, "first"}, {time2Column, "second"}};

// The rules for one of the two times, written once for both. The functions are static so that they
// fit the plain function pointers of a Rule. The four tests exclude one another, so a time gets
// one finding at most: it is missing, unreadable, at hour 00 or off the clock.
template <int n>
struct Time {
  static constexpr TimeField field = timeFields[n];
  static ShortText whole(const ShortText& row) { return trainfield(row, field.column); }
  static ShortText hh(const ShortText& row) { return strmid(whole(row), 1, 2); }
  static ShortText mm(const ShortText& row) { return strmid(whole(row), 4, 2); }
  // Columns count from 1: a row one character short of the start has nothing of the field. A row
  // that just reaches the start has a part of it, and is judged as unreadable instead.
  static bool missing(const ShortText& row) { return row.length() < field.column.start; }
  // Just the two pairs of digits are tested, not the character between them.
  static bool readable(const ShortText& row) { return istwodigits(hh(row)) && istwodigits(mm(row)); }
  // 00:15 belongs here, but 00:75 does not: its minutes pass 59, so testoffclock takes it.
  static bool atzero(const ShortText& row) { return strval(hh(row)) == 0 && strval(mm(row)) < 60; }
  static std::string named(const ShortText& row) {
    return std::string("the ") + field.which + " time " + quoted(whole(row)) + " (columns " + decimal(field.column.start) +
           " to " + decimal(field.column.start + field.column.width - 1) + ")";
  }

  // The moment of the day the viewer counts this time down to.
  static int counted(const ShortText& row) {
    // The row goes through the viewer's own parser, so the moment named in a message is the one
    // the viewer works with, even for a time that makes no sense.
    const TrainTimes times = traintimes(readtrainline(row));
    return n == 0 ? times.time1Minutes : times.time2Minutes;
  }
  static bool passed(const ShortText& row) { return counted(row) <= 0; }
  static std::string countsdown(const ShortText& row) {
    return "counts down to " + clockat(counted(row)) + " and shows the wrong minutes to go";
  }

  static bool testmissing(const ShortText& row) { return missing(row); }
  static std::string tellmissing(const ShortText& row) {
    const std::string m = std::string("the line ends before the ") + field.which + " time (column " +
                          decimal(field.column.start) + "): the viewer ";
    // Zero or less means that no time of day is left to count down to, which calls for the other
    // wording.
    if (passed(row)) return m + "counts it as 0:00 and always shows \"    **\" for it";
    return m + "reads it as 0:00, so it " + countsdown(row);
  }
  static bool testunreadable(const ShortText& row) { return !missing(row) && !readable(row); }
  static std::string tellunreadable(const ShortText& row) {
    std::string parts;
    // Names just the halves at fault: for "1a:30" the hour alone, for a time with two bad halves
    // both, joined by "and". strval gives the number that stands for each.
    if (!istwodigits(hh(row))) parts += "the hour " + quoted(hh(row)) + " as " + decimal(strval(hh(row)));
    if (!istwodigits(mm(row)))
      parts += std::string(parts.empty() ? "" : " and ") + "the minutes " + quoted(mm(row)) + " as " + decimal(strval(mm(row)));
    const std::string m = named(row) + " is not two digits, a colon and two digits: the viewer reads " + parts + ", so it ";
    if (passed(row)) return m + "counts the time as 0:00 and always shows \"    **\" for it";
    return m + countsdown(row);
  }
  static bool testzero(const ShortText& row) { return !missing(row) && readable(row) && atzero(row); }
  static std::string tellzero(const ShortText& row) {
    return named(row) + " is not on the 12-hour clock (01:00 to 12:59): the viewer shows " + quoted(whole(row)) +
           " where its own clock says 12:" + twodigits(strval(mm(row)));
  }
  static bool testoffclock(const ShortText& row) {
    return !missing(row) && readable(row) && !atzero(row) && (strval(hh(row)) > 12 || strval(mm(row)) > 59);
  }
  static std::string telloffclock(const ShortText& row) {
    // The hour is taken modulo 12 and the minutes are added as they are: 13:30 gives 1 * 60 + 30,
    // or 90 minutes past twelve, and 00:75 gives 75.
    return named(row) + " is not on the 12-hour clock (01:00 to 12:59): the viewer counts it as " +
           decimal(strval(hh(row)) % 12 * 60 + strval(mm(row))) + " minutes past twelve, so it counts down to " +
           clockat(counted(row));
  }
};

// The trailing blanks are cut off, so a row that is merely padded with blanks has an empty tail
// and gets no finding.
ShortText tailof(const ShortText& row) { return strrtrim(strmid(row, trainLineShown + 1, 80)); }

// The row's hour and first time are both readable.
bool timed(const ShortText& row) {
  const ShortText hourField = hourof(row);
  // The hour of the first time is not held to a range here: misfit checks it for itself, and
  // timekey does without it.
  return istwodigits(hourField) && strval(hourField) <= 23 && Time<0>::readable(row) && strval(Time<0>::mm(row)) <= 59;
}

// The hour a first time on the 12-hour clock would need, when the row's
// hour and that time are both readable and do not agree; 0 otherwise.
int misfit(const ShortText& row) {
  // These two numbers mean something just when timed holds, which the next test makes sure of
  // before either is used.
  const int hour24 = strval(hourof(row));
  const int h = strval(Time<0>::hh(row));
  if (!timed(row) || h < 1 || h > 12) return 0;
  // Hour 17 becomes 5 and hour 0 becomes 12. So hour 17 with a first time of 05:10 agrees and
  // gives 0, while 06:10 gives 6, the hour that was found.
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
  // A reference, so a Heading must not outlive the row it was made from.
  const ShortText& line;
  bool alone;
};

const Rule<Heading> headingRules[] = {
    {"tab",
     [](const Heading& h) {
       const int tab = strfind(h.line, "\t");
       // strfind counts from 1 and gives 0 when there is no tab. A tab past headingShown is not
       // drawn, so it shifts nothing; the rule on width speaks of that part.
       return tab > 0 && tab <= headingShown;
     },
     [](const Heading& h) { return tabfound(strfind(h.line, "\t")); }},
    {"wider than shown", [](const Heading& h) { return strrtrim(h.line).length() > headingShown; },
     [](const Heading& h) {
       const ShortText kept = strrtrim(h.line);
       return "the heading is " + decimal(kept.length()) + " characters long: the viewer shows only its first " +
              decimal(headingShown) + ", so " + quoted(strmid(kept, headingShown + 1, 80)) + " is not shown";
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
       // The viewer gets a number out of any text, so the message tells both which number it is
       // and what the listing window makes of the field.
       return "the hour " + quoted(hourof(row)) + " (columns 2 to 3) is not two digits: the viewer reads it as " +
              decimal(strval(hourof(row))) + " and " + listedat(hourof(row));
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
       // The blanks cut from the front move the start: a tail of three blanks and "Bus" is 6 long
       // and 3 after the cut, so the text begins 3 columns after the first hidden one.
       const int from = trainLineShown + 1 + (tail.length() - strltrim(tail).length());
       return "the viewer shows a train line only up to column " + decimal(trainLineShown) + ", so " +
              quoted(strltrim(tail)) + " (from column " + decimal(from) + ") is not shown";
     }},
    {"hour that does not fit the first time", [](const ShortText& row) { return misfit(row) > 0; },
     [](const ShortText& row) {
       const int h = misfit(row);
       return "the hour " + hourof(row).str() + " (columns 2 to 3) does not fit the first time " + quoted(time1of(row)) +
              ", which would need the hour " + twodigits(h % 12) + " or " + twodigits(h % 12 + 12) +
              ": the viewer chooses the trains to list by the hour, so this one is listed with those of " +
              hourof(row).str() + ":00";
     }},
};

// A timetable as the viewer reads it: the reads of the file, the rows it
// stores and, after a line too long for it, the rows it would go on to store
// if that line were mended (their faults are told too).
struct Reading {
  Reading(const FileImage& image, const std::vector<ReadLine>& reads);

  // Both are references into the caller's trace, which must live as long as the Reading.
  const FileImage& image;
  const std::vector<ReadLine>& reads;
  TimetableRows data;
  int stored = 0;
  std::vector<ShortText> unread;
  // This vector and the next two run in step, one entry per row, with the stored rows first and
  // the unread ones after them. addrow fills all three, so it must be called once for each row and
  // in row order.
  std::vector<std::size_t> rowReads;  // the read of each row
  std::vector<int> lines;             // the physical line of each row
  std::vector<int> columns;           // where in that line the row begins
  // The reads at which reading on after a cut line meets a line it cannot store.
  std::vector<std::size_t> readOnEnds;
  // Stays 0 unless readon runs; unreadnote uses it just for unread rows, which exist only after
  // that.
  int stopLine = 0;
  int firstEmpty = 0;  // the first empty row after the heading; 0 when none

  // The lines end with LF alone: the viewer finds no line at all.
  bool lfonly() const { return image.lfalone() > 0 && image.crs() == 0; }
  // Row numbers run from 0, the heading, through the stored rows and on into the unread ones.
  // readon keeps the sum within timetableRows.
  int count() const { return stored + static_cast<int>(unread.size()); }
  const ShortText& row(int k) const {
    return k < stored ? data[static_cast<std::size_t>(k)] : unread[static_cast<std::size_t>(k - stored)];
  }
  const ReadLine& readof(int k) const { return reads[rowReads[static_cast<std::size_t>(k)]]; }
  int line(int k) const { return lines[static_cast<std::size_t>(k)]; }
  std::string unreadnote(int k) const {
    return k < stored ? std::string()
                      : " (the viewer does not read this line now: its reading stops at line " + decimal(stopLine) + ")";
  }
  // The viewer's row number, where it and the line part ways.
  std::string where(int k) const {
    // An unread row has no number with the viewer yet, so it gets the note on where reading stops
    // instead.
    if (k >= stored) return unreadnote(k);
    const auto i = static_cast<std::size_t>(k);
    // A row that begins inside its line follows an earlier piece of that line, for example after a
    // byte 0, so the line number alone would not tell which row is meant.
    if (columns[i] > 1)
      return " (the viewer's row " + decimal(k) + ", which begins in column " + decimal(columns[i]) + " of this line)";
    return lines[i] == k + 1 ? std::string() : " (the viewer's row " + decimal(k) + ")";
  }
  void add(FileReport& r, int k, const std::string& message) const { r.add(line(k), message + where(k)); }
  // "lines 7 to 12 are not shown", for the lines from one on to the end.
  std::string rest(int from) const {
    // The image was cut or the reading failed, so the number of the last line is not known.
    if (!image.complete()) return "nothing from line " + decimal(from) + " on is shown";
    // from may lie past the last line when the read met no byte of a line; max keeps the span from
    // running backwards.
    const int last = std::max(from, image.lines());
    if (last == from) return "this line is not shown";
    return linespan(from, last) + " are not shown";
  }
  // The read at which the viewer stops storing rows: the one that ends the
  // file, cuts a line or fails, or past 201 rows the first that is not blank.
  std::size_t stopread() const {
    // One read makes one row, so read number stored is the first that gave none.
    if (stored < timetableRows) return static_cast<std::size_t>(stored);
    std::size_t i = timetableRows;
    while (i < reads.size() && blankrow(reads[i].text)) ++i;
    // This can be reads.size(), when nothing but blank reads is left; callers must test it before
    // they use it as an index. Blank lines past the limit lose the viewer nothing and are passed
    // over.
    return i;
  }
  // A finding already says why lines are missing.
  bool stopped() const;

 private:
  void addrow(std::size_t read) {
    rowReads.push_back(read);
    lines.push_back(lineof(image, reads[read]));
    columns.push_back(shapeof(image, reads[read]).column);
  }
  void readon();
};

Reading::Reading(const FileImage& i, const std::vector<ReadLine>& r) : image(i), reads(r) {
  // The viewer's own row reader decides how many reads become rows, so the check cannot drift from
  // it. Rows and reads then share their numbers up to stored.
  stored = readtimetablelines(data, replay(reads));
  for (int k = 0; k < stored; ++k) addrow(static_cast<std::size_t>(k));
  // Reading on makes sense just after a cut line with room left in the table. A cut first line
  // leaves no heading, and a file with LF alone has one cause for everything, so neither is read
  // on.
  if (!lfonly() && stored > 0 && stored < timetableRows && stored < static_cast<int>(reads.size()) &&
      reads[static_cast<std::size_t>(stored)].status == IoStatus::lineCut)
    readon();
  // Unread rows are searched too. The heading at 0 is left out, so 0 can mean none, and a row of
  // blanks does not count because its length is not 0.
  for (int k = 1; k < count() && firstEmpty == 0; ++k)
    if (row(k).empty()) firstEmpty = k;
}

// After a line too long for the viewer, the lines it would read if that line
// were mended, read on by the same reader.
void Reading::readon() {
  std::size_t i = static_cast<std::size_t>(stored);
  stopLine = lineof(image, reads[i]);
  // A cut leaves the rest of its line in the file, and the next reads bring it in pieces. With a
  // limit of 80 bytes, a line of 170 characters takes the cut read and two more that begin inside
  // it; these must not become rows.
  bool skipping = true;  // the rest of a line that was cut
  for (++i; i < reads.size() && count() < timetableRows; ++i) {
    const ReadLine& read = reads[i];
    const ReadShape s = shapeof(image, read);
    if (skipping) {
      // The read belongs to a new line when its first byte other than a LF stands in column 1. A
      // read with LFs alone proves nothing and is skipped as well.
      if (!(s.first > 0 && s.startsLine)) {
        if (read.status == IoStatus::ok || read.status == IoStatus::lineCut) continue;
        // The file ended or failed inside the cut line, which already has its finding, so nothing
        // is noted.
        break;
      }
      skipping = false;
    }
    if (read.status == IoStatus::ok) {
      unread.push_back(read.text);
      addrow(i);
      continue;
    }
    // Noted for tellstops, so that a second long line or a last line without CR is told in the
    // same run and not after the first one is mended.
    readOnEnds.push_back(i);
    if (read.status != IoStatus::lineCut) break;
    // Another cut line: its remaining pieces are passed over in the same way.
    skipping = true;
  }
}

// A read at which the viewer stops storing rows (or, reading on after a line
// too long, would stop again).
struct StopAt {
  const Reading& t;
  std::size_t i;
  // True for a read out of readOnEnds. It keeps full from holding and adds the note that the
  // viewer does not get this far now.
  bool readOn;

  const ReadLine& read() const { return t.reads[i]; }
  ReadShape shape() const { return shapeof(t.image, read()); }
  int at() const { return lineof(t.image, read()); }
  // Past 201 rows.
  bool full() const { return !readOn && t.stored >= timetableRows; }
  // A full table goes before the way the read ended. With the tests on merged and endsinlf this
  // lets one rule of stopRules hold at most, so a stop is explained once.
  bool ends(ReadShape::End end) const { return !full() && shape().end == end; }
  // The last line a LF alone ran into this read; 0 when none.
  int merged() const {
    // lineshape gives one joined LF at most, so this is the line where the run begins; the
    // messages span from it to the last line of the read.
    int found = 0;
    for (const ShapeEvent& e : lineshape(t.image, read()))
      if (e.kind == ShapeEvent::Kind::joinedLf) found = e.line;
    return found;
  }
  bool endsinlf() const {
    const ReadShape s = shape();
    // A last line ended by a LF has that LF as the last of lfEnds, on the line s.last itself.
    // merged does not count it, since no further line was run into.
    return !s.lfEnds.empty() && s.lfEnds.back() == s.last;
  }
  // The end of the file after a line no CR ends.
  bool dropped() const { return ends(ReadShape::End::endOfFile) && !blankrow(read().text); }
  std::string note() const { return readOn ? t.unreadnote(t.stored) : std::string(); }
};

// The reasons why no more rows are stored. tellstops writes them out, and Reading::stopped asks
// the same table whether there is one, so the rules on an empty file stay silent when a stop
// already explains it.
const Rule<StopAt> stopRules[] = {
    {"more than 201 lines", [](const StopAt& s) { return s.full(); },
     [](const StopAt& s) {
       return "the viewer stores at most " + decimal(timetableRows) + " lines (the heading and " + decimal(timetableRows - 1) +
              " trains) and reads no further, so " + s.t.rest(s.at());
     }},
    {"last lines run together", [](const StopAt& s) { return s.dropped() && s.merged() > 0; },
     [](const StopAt& s) {
       return "line " + decimal(s.merged()) + " ends with LF alone, not CR LF: the viewer runs " + linespan(s.merged(), s.shape().last) +
              " together and, finding no CR after them, drops them" + s.note();
     }},
    {"last line ended by LF alone", [](const StopAt& s) { return s.dropped() && s.merged() == 0 && s.endsinlf(); },
     [](const StopAt& s) {
       return "the last line ends with LF alone, not CR LF: the viewer drops it, so it is never shown" + s.note();
     }},
    {"last line without line end", [](const StopAt& s) { return s.dropped() && s.merged() == 0 && !s.endsinlf(); },
     [](const StopAt& s) {
       return "the last line has no line end: the viewer stores a line only when a CR ends it, so it drops this one" + s.note();
     }},
    {"lines run together too long", [](const StopAt& s) { return s.ends(ReadShape::End::cut) && s.merged() > 0; },
     [](const StopAt& s) {
       return "line " + decimal(s.merged()) + " ends with LF alone, not CR LF: the viewer runs " + linespan(s.merged(), s.shape().last) +
              " together, cuts them at " + decimal(lineLimit) + " characters and stops reading, so " + s.t.rest(s.merged()) +
              s.note();
     }},
    {"line too long", [](const StopAt& s) { return s.ends(ReadShape::End::cut) && s.merged() == 0; },
     [](const StopAt& s) {
       const ReadShape shape = s.shape();
       const int at = s.at();
       // A read that begins with the LF of the line end before it has one byte less for text: of
       // 80 bytes the LF and the CR leave 78, without the LF 79.
       const int most = s.t.image.at(s.read().begin) == '\n' ? longestLine : longestFirstLine;
       // Counted from where the read begins: when a byte 0 has split a line of 130 characters and
       // this read starts in column 31, 130 - 30 leaves 100.
       const long length = static_cast<long>(s.t.image.length(at)) - (shape.column - 1);
       std::string m = shape.startsLine ? "line " + decimal(at) + " is " + decimal(length) + " characters long"
                                        : "the rest of the line from column " + decimal(shape.column) + " is " + decimal(length) +
                                              " characters long";
       m += ", more than the " + decimal(most) + " the viewer reads here";
       // Both limits are told on the first line, where the number just given would mislead about
       // the later ones.
       if (at == 1) m += " (" + linelimits() + ")";
       return m + ": it stops reading at this line, so " + s.t.rest(at) + s.note();
     }},
    {"read error", [](const StopAt& s) { return s.ends(ReadShape::End::error); },
     [](const StopAt& s) {
       return "reading fails here (" + reasonof(s.read().status, s.read().error) + "): the viewer stops, so " + s.t.rest(s.at()) +
              s.note();
     }},
};

bool Reading::stopped() const {
  if (lfonly()) return true;
  const std::size_t i = stopread();
  // The index is tested first, since stopread may point past the last read.
  return i < reads.size() && !findings(stopRules, StopAt{*this, i, false}).empty();
}

// One thing the line ends or a byte 0 do to the read of a row.
struct ShapeAt {
  const Reading& t;
  int k;
  const ShapeEvent& e;

  // Told once: every later row moves the same way.
  bool firstdoubled() const {
    for (int j = 0; j < k; ++j)
      if (doubledcr(t.image, t.readof(j))) return false;
    return true;
  }
};

const Rule<ShapeAt> shapeRules[] = {
    {"CR CR LF", [](const ShapeAt& s) { return s.e.kind == ShapeEvent::Kind::doubledCr && s.firstdoubled(); },
     [](const ShapeAt& s) {
       return "line " + decimal(s.e.line) + " ends with CR CR LF: the viewer reads the second CR as an empty line of its own (line " +
              decimal(s.e.line + 1) + " here), which ends the listing if it comes before the last train" + s.t.unreadnote(s.k);
     }},
    {"empty line ended by LF alone", [](const ShapeAt& s) { return s.e.kind == ShapeEvent::Kind::skippedLf; },
     [](const ShapeAt& s) {
       return "this empty line ends with LF alone, not CR LF: the viewer does not see it as a line and skips it" + s.t.unreadnote(s.k);
     }},
    {"LF alone inside a row", [](const ShapeAt& s) { return s.e.kind == ShapeEvent::Kind::joinedLf; },
     [](const ShapeAt& s) {
       const std::string note = s.t.unreadnote(s.k);
       return "line " + decimal(s.e.line) + " ends with LF alone, not CR LF: the viewer does not end a line there and stores " +
              linespan(s.e.line, s.e.last) + " as one row" + (note.empty() ? " (its row " + decimal(s.k) + ")" : note);
     }},
};

// Bytes 0 of the rows, with the row each one ends.
struct Zero {
  int k;
  ShapeEvent e;
};
// The list follows the rows and so the file, which puts the bytes 0 of one line side by side.
// zeroRules counts on that, and uses positions in this list as the places of its findings.
std::vector<Zero> zerosof(const Reading& t) {
  std::vector<Zero> zeros;
  for (int k = 0; k < t.count(); ++k)
    for (const ShapeEvent& e : lineshape(t.image, t.readof(k)))
      if (e.kind == ShapeEvent::Kind::zero) zeros.push_back({k, e});
  return zeros;
}

// A train row in the rows the viewer stores (and those it would read on to).
struct TrainRow {
  const Reading& t;
  int k;

  const ShortText& row() const { return t.row(k); }
  // The trains after it, and the row of the last.
  int hidden() const {
    int n = 0;
    // Counts valid day marks and not rows, so notes and blank lines after the empty one do not
    // swell the number of hidden trains.
    for (int j = k + 1; j < t.count(); ++j) n += validmark(dayof(t.row(j))) ? 1 : 0;
    return n;
  }
  int lasthidden() const {
    for (int j = t.count() - 1; j > k; --j)
      if (validmark(dayof(t.row(j)))) return j;
    // Row 0 is the heading and can stand for none; the rule asks for it just when hidden has found
    // a train.
    return 0;
  }
};

// Just the first empty row is told: the listing ends there, so later ones hide nothing more.
const Rule<TrainRow> emptyRowRules[] = {
    {"an empty line that hides trains", [](const TrainRow& r) { return r.k == r.t.firstEmpty && r.hidden() > 0; },
     [](const TrainRow& r) {
       const int hidden = r.hidden();
       return "empty line: the viewer ends the listing here, so the " + count(hidden, "train") + " after it (" +
              linespan(r.t.line(r.k + 1), r.t.line(r.lasthidden())) + ") " + (hidden == 1 ? "is" : "are") + " never shown";
     }},
};

// The hour and first time of a train row as one number.
int timekey(const ShortText& row) { return strval(hourof(row)) * 60 + strval(Time<0>::mm(row)); }

// The nearest earlier train of the same service with a readable time; 0 when none.
int previoustrain(const TrainRow& r) {
  const ShortText mark = dayof(r.row());
  // Rows without a readable time are passed over, so one bad row does not stop the comparison. The
  // search ends at row 1, before the heading.
  for (int j = r.k - 1; j >= 1; --j)
    if (dayof(r.t.row(j)) == mark && timed(r.t.row(j))) return j;
  return 0;
}

const Rule<TrainRow> orderRules[] = {
    {"out of time order",
     [](const TrainRow& r) {
       const int before = previoustrain(r);
       // Comparing with the nearest earlier train keeps one misplaced row from marking all that
       // follow: with 08:00, 20:00, 09:00 and 10:00, just 09:00 is told.
       return timed(r.row()) && before > 0 && timekey(r.row()) < timekey(r.t.row(before));
     },
     [](const TrainRow& r) {
       const ShortText& row = r.row();
       const ShortText& prev = r.t.row(previoustrain(r));
       return "out of time order: this " + servicename(dayof(row)) + " train (hour " + hourof(row).str() + ", " +
              quoted(time1of(row)) + ") comes after the one on line " + decimal(r.t.line(previoustrain(r))) + " (hour " +
              hourof(prev).str() + ", " + quoted(time1of(prev)) + "), and the viewer lists trains in file order, not by time";
     }},
};

// The first train of a service that the listing never reaches, and how many
// more of that service it never reaches after it.
struct Crowded {
  int row = 0;  // 0 when none
  int ahead = 0;
  int window = 0;
  int more = 0;
};
Crowded crowded(const Reading& t, const ShortText& mark) {
  // The listing ends at the first empty row, so trains after it are hidden for that reason and
  // must not be told as crowded out too.
  const int end = t.firstEmpty > 0 ? t.firstEmpty : t.count();
  std::vector<TrainLine> rows;
  // The heading is left out, so index 0 here is row 1; the + 1 below turns an index back into a
  // row number.
  for (int k = 1; k < end; ++k) rows.push_back(readtrainline(t.row(k)));
  Crowded c;
  for (const CrowdedTrain& train : crowdedout(rows)) {
    // crowdedout looks at both services together, so the trains of the other one are dropped here.
    if (!(rows[static_cast<std::size_t>(train.row)].dayMark == mark)) continue;
    if (c.row == 0) c = {train.row + 1, train.ahead, train.windowHour, 0};
    else ++c.more;
  }
  return c;
}
// listingRules uses the position in this table as its place, and its loop bound of 2 must match
// the length.
const ShortText services[] = {weekdayMark, weekendMark};

const FileRule<Reading> lineEndRules[] = {
    {"LF alone",
     [](const Reading& t) { return wholefile(t.lfonly()); },
     [](const Reading& t, int) {
       // front needs at least one read, which checktimetable makes sure of before it builds the
       // Reading.
       const ReadShape s = shapeof(t.image, t.reads.front());
       std::string m = "the lines end with LF alone, not CR LF: the viewer ends a line only at a CR, so ";
       // With a single line there is nothing to run together, so the message speaks of this line
       // alone.
       if (s.last <= 1) {
         m += "it drops this line";
       } else {
         m += "it runs " + linespan(1, s.last) + " together";
         m += s.end == ReadShape::End::cut ? ", cuts them at " + decimal(lineLimit) + " characters and stops reading"
                                           : " and, finding no CR after them, drops them";
       }
       return Finding{1, m + ": it stores no line and shows no train"};
     }},
};

const FileRule<Reading> zeroRules[] = {
    // Bytes 0 of one line are told once: where the first stands, and how many rows they make.
    {"byte 0",
     [](const Reading& t) {
       std::vector<int> first;
       const std::vector<Zero> zeros = zerosof(t);
       // A new line number among the bytes 0 begins a group; the position of its first byte 0
       // stands for the whole line.
       for (std::size_t i = 0; i < zeros.size(); ++i)
         if (i == 0 || zeros[i - 1].e.line != zeros[i].e.line) first.push_back(static_cast<int>(i));
       return first;
     },
     [](const Reading& t, int i) {
       const std::vector<Zero> zeros = zerosof(t);
       const Zero& z = zeros[static_cast<std::size_t>(i)];
       int n = 0;
       for (std::size_t j = static_cast<std::size_t>(i); j < zeros.size() && zeros[j].e.line == z.e.line; ++j) ++n;
       // z.k is the row that the first byte 0 ends, so the piece after it is row z.k + 1. With two
       // bytes 0 ending rows 4 and 5, firstRow is 5 and the pieces are rows 4 to 6.
       const int firstRow = z.k + 1;
       if (n == 1)
         return Finding{z.e.line, "a byte 0 stands in column " + decimal(z.e.column) +
                                      ": the viewer ends the line there and stores the rest of the line as a row of its own (row " +
                                      decimal(firstRow) + ")" + t.unreadnote(z.k)};
       return Finding{z.e.line, decimal(n) + " bytes 0 stand in this line, the first in column " + decimal(z.e.column) +
                                    ": the viewer ends the line at each and stores the pieces as rows of their own (rows " +
                                    decimal(firstRow - 1) + " to " + decimal(std::min(firstRow + n - 1, timetableRows - 1)) + ")" +
                                    t.unreadnote(z.k)};
     }},
};

// A file with nothing but blanks and no CR counts as empty as well: dropped passes over a blank
// read, so no stop is told for it.
const FileRule<Reading> headingRowRules[] = {
    {"empty file", [](const Reading& t) { return wholefile(t.stored == 0 && !t.stopped()); },
     [](const Reading&, int) { return Finding{1, "the file is empty: the viewer shows an empty heading and no train"}; }},
};

const FileRule<Reading> listingRules[] = {
    {"too many trains for the listing",
     [](const Reading& t) {
       std::vector<int> found;
       for (int i = 0; i < 2; ++i)
         if (crowded(t, services[i]).row > 0) found.push_back(i);
       return found;
     },
     [](const Reading& t, int i) {
       const ShortText& mark = services[i];
       const Crowded c = crowded(t, mark);
       std::string m = "the viewer never lists this train: it lists at most " + decimal(listedLimit) +
                       " trains, from the hour before the viewed one on, and " +
                       decimal(c.ahead) + " " + servicename(mark) + " trains of hour " + twodigits(c.window + 1) +
                       " or later come before it in the file";
       if (c.more > 0) m += "; for the same reason it never lists " + decimal(c.more) + " more " + servicename(mark) + " trains after it";
       return Finding{t.line(c.row), m + t.where(c.row)};
     }},
};

// Where the reading stops, and where reading on after a cut line stops again.
void tellstops(const Reading& t, FileReport& r) {
  const std::size_t stop = t.stopread();
  // The trace can end without a stop to explain, for example when just blank lines follow a full
  // table.
  if (stop >= t.reads.size()) return;
  const StopAt at{t, stop, false};
  for (const std::string& m : findings(stopRules, at)) r.add(at.at(), m);
  for (const std::size_t i : t.readOnEnds) {
    // With readOn set, full cannot hold, so the read is judged by how it ended.
    const StopAt on{t, i, true};
    for (const std::string& m : findings(stopRules, on)) r.add(on.at(), m);
  }
}

// Line ends the viewer does not see, and lines it splits in two.
void tellshapes(const Reading& t, FileReport& r) {
  for (int k = 0; k < t.count(); ++k)
    for (const ShapeEvent& e : lineshape(t.image, t.readof(k)))
      for (const std::string& m : findings(shapeRules, ShapeAt{t, k, e})) r.add(e.line, m);
  // Judged once for the whole file, after the loop, because one line with several bytes 0 spreads
  // over several rows.
  judge(zeroRules, t, r);
}

void tellheading(const Reading& t, FileReport& r) {
  judge(headingRowRules, t, r);
  // Without a stored row there is no row 0 to judge.
  if (t.stored == 0) return;
  // A heading counts as alone just when no stop explains the missing trains; otherwise the same
  // loss would be told twice.
  for (const std::string& m : findings(headingRules, Heading{t.row(0), t.stored == 1 && !t.stopped()})) t.add(r, 0, m);
}

void telltrains(const Reading& t, FileReport& r) {
  for (int k = 1; k < t.count(); ++k) {
    const TrainRow at{t, k};
    const ShortText& row = at.row();
    // This must come before the test for blanks, which would pass over the empty row that hides
    // the trains.
    for (const std::string& m : findings(emptyRowRules, at)) t.add(r, k, m);
    if (blankrow(row)) continue;
    for (const std::string& m : findings(lineRules, row)) t.add(r, k, m);
    // The rules below read the row as a train and name its service, so they need a valid day mark.
    if (!validmark(dayof(row))) continue;
    for (const std::string& m : findings(trainRules, row)) t.add(r, k, m);
    for (const std::string& m : findings(orderRules, at)) t.add(r, k, m);
  }
  judge(listingRules, t, r);
}

std::string stopreason(const Reading& t) {
  const int k = t.stored;
  // Tested first: with a full table, read number k is merely the next line and not the cause of
  // the stop.
  if (k >= timetableRows) return "the reading stops after " + decimal(timetableRows) + " lines";
  if (k >= static_cast<int>(t.reads.size())) return "the reading ends";
  const ReadLine& read = t.reads[static_cast<std::size_t>(k)];
  const int at = lineof(t.image, read);
  switch (shapeof(t.image, read).end) {
    case ReadShape::End::endOfFile:
      // A blank rest at the end of the file loses nothing, so it is not called dropped.
      return blankrow(read.text) ? "the reading ends at the end of the file"
                                 : "the reading ends at line " + decimal(at) + ", which no CR ends: it is dropped";
    case ReadShape::End::cut:
      return "the reading stops at line " + decimal(at) + ": more than " + decimal(lineLimit) + " bytes without a CR";
    case ReadShape::End::error:
      return "the reading stops at line " + decimal(at) + ": " + reasonof(read.status, read.error);
    default:
      return "the reading ends";
  }
}

void explainrows(const Reading& t, FileReport& r) {
  r.explain.push_back("  " + shownname(r.name) + ", as the viewer stores it (" + count(t.stored, "row") +
                      "; row, file line, what the listing does with it):");
  // Just the stored rows are listed. The unread ones would suggest that the viewer holds them.
  for (int k = 0; k < t.stored; ++k) {
    const ShortText& row = t.row(k);
    std::string kind;
    // The order of the tests matters: a row after the first empty one is hidden whatever its day
    // mark says, even when it is empty itself.
    if (k == 0) kind = "heading";
    else if (t.firstEmpty > 0 && k > t.firstEmpty) kind = "hidden";
    else if (row.empty()) kind = "empty: ends";
    else if (dayof(row) == weekdayMark) kind = "weekdays";
    else if (dayof(row) == weekendMark) kind = "weekends";
    else kind = "never listed";
    char lead[64];
    // The kinds are at most 12 characters long, the width of their column, so the bars line up and
    // 64 bytes are enough.
    std::snprintf(lead, sizeof lead, "  %5d %5d  %-12s |", k, t.line(k), kind.c_str());
    r.explain.push_back(lead + shown(row.view()) + "|");
  }
  r.explain.push_back("  " + stopreason(t));
}

}  // namespace

std::string linelimits() {
  return decimal(longestFirstLine) + " on the first line, " + decimal(longestLine) + " on every later one";
}

std::string linespan(int first, int last) {
  return first == last ? "line " + decimal(first) : "lines " + decimal(first) + " to " + decimal(last);
}

std::string tabfound(int column) {
  // quoted turns the tab into its code-page-437 glyph, so the message shows what the viewer draws
  // and does not move the text itself.
  return "a tab stands in column " + decimal(column) + ": the viewer does not expand tabs, it shows " + quoted(std::string_view("\t")) +
         " in that one column, so what follows stands further left than an editor shows it";
}

std::string reasonof(IoStatus status, int error) {
  // An error number from the system says more than the reader's status, so it goes first; 0 means
  // that there is none.
  if (error != 0) return std::strerror(error);
  switch (status) {
    case IoStatus::closedClose: return "the file was not open to be closed";
    case IoStatus::lineCut: return "a line longer than " + decimal(lineLimit) + " bytes";
    case IoStatus::closedRead: return "the file was not open to be read";
    case IoStatus::endOfFile: return "the end of the file";
    case IoStatus::openWhileOpen: return "another file was still open";
    default: return "status " + decimal(static_cast<int>(status));
  }
}

TimetableCheck checktimetable(const ShortText& datafile, const std::string& where, bool explain) {
  TimetableCheck result;
  result.report.name = where;
  const FileTrace trace = tracefile(datafile);
  if (!trace.opened()) {
    // opened stays false and the report has no findings; the caller gets the status and the error
    // number to word the failure.
    result.reason = trace.openStatus;
    result.error = trace.openError;
    return result;
  }
  result.opened = true;
  if (trace.reads.empty()) return result;
  // The rows the viewer stores, by its own rule, from the same reads.
  const Reading t(trace.image, trace.reads);
  FileReport& r = result.report;
  // LF alone throughout is one cause for the whole file. When it is found, the stops and shapes
  // are left out, as they would tell the same fault again line by line.
  if (judge(lineEndRules, t, r) == 0) {
    tellstops(t, r);
    tellshapes(t, r);
  }
  tellheading(t, r);
  telltrains(t, r);
  if (explain) explainrows(t, r);
  return result;
}

}  // namespace quaywise
