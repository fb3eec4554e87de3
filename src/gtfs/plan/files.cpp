/*
 * Turns planned rows and menu entries into the text of timetable and menu files, as strings only:
 * nothing here touches the disk. A row becomes a TrainLine in trainfields, is laid out by
 * writetrainline and joined under a heading by timetablefile. The heading takes its positions from
 * the column constants of the train lines, so the two stay aligned.
 */
#include "gtfs/plan/files.h"

#include <algorithm>
#include <cstdio>


namespace quaywise::gtfs {

namespace {

std::string twodigits(int n) {
  char b[4];
  // The remainder keeps the result within the four bytes of b, sign and end included.
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

// 'hh:mm' on the 12-hour clock: 12:40 for 00:40 and for 12:40.
std::string clock12(int seconds) {
  // Times past midnight wrap: 90600 s is 1510 minutes, so 70, which gives 01:10.
  const int minutes = (seconds / 60) % (24 * 60);
  const int h = minutes / 60 % 12;
  return twodigits(h == 0 ? 12 : h) + ":" + twodigits(minutes % 60);
}

// Cuts as well as fills: the result has exactly width bytes, which the column sums below rely on.
std::string pad(std::string s, std::size_t width) {
  if (s.size() > width) s.resize(width);
  s.resize(width, ' ');
  return s;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The first text with how late the train runs at its end ("+5", "-2"),
// a blank before the second time: where it goes is cut to make room.
std::string latetext(const std::string& text, int late) {
  const std::string note = (late > 0 ? "+" : "") + std::to_string(late);
  const auto room = static_cast<std::size_t>(text1Column.width) - 1;
  // With "+5" the text keeps at most room - 3 bytes and is filled to room - 2; note and last blank
  // bring it to the column's full width. The note must be shorter than room, since the sizes are
  // unsigned.
  return pad(text.substr(0, room - note.size() - 1), room - note.size()) + note + " ";
}

}  // namespace

TrainLine trainfields(const Row& row) {
  TrainLine line;
  line.dayMark = row.weekend ? weekendMark : weekdayMark;
  // Not wrapped at 24, unlike the clock times: a departure at 90600 s has hour 25 here.
  line.hour24 = ShortText(twodigits(row.depart / 3600));
  line.time1 = ShortText(clock12(row.depart));
  line.text1 = ShortText(*row.train->text1);
  line.time2 = ShortText(clock12(row.arrive));
  line.text2 = ShortText(*row.train->text2);
  switch (row.live) {
    case Live::none:
      break;
    case Live::running:
      // Only a running train that is off its time gives up part of text1; the cases below replace
      // text2 instead.
      if (row.late != 0) line.text1 = ShortText(latetext(*row.train->text1, row.late));
      break;
    case Live::cancelled:
      line.text2 = ShortText(" Cancelled");
      break;
    case Live::skipsFrom:
      line.text2 = ShortText(" Dep. skipped");
      break;
    case Live::skipsTo:
      line.text2 = ShortText(" Arr. skipped");
      break;
  }
  return line;
}

std::string trainline(const Row& row) { return writetrainline(trainfields(row)).str(); }

std::string heading(const std::string& from, const std::string& to) {
  // Character k of the heading stands over character k + 3 of a train line.
  const int fromAt = text1Column.start + 1 - 3, arrAt = time2Column.start - 3, toAt = text2Column.start + 1 - 3,
            minsAt = trainLineShown + 3 - 3;
  // Positions count from 1, so each field is filled up to the one before the next field's start.
  // Names are cut one byte shorter than their field, which leaves a blank after them.
  std::string h = pad("Dep.", static_cast<std::size_t>(fromAt - 1));
  h += pad(from.substr(0, static_cast<std::size_t>(arrAt - fromAt - 1)), static_cast<std::size_t>(arrAt - fromAt));
  h += pad("Arr.", static_cast<std::size_t>(toAt - arrAt));
  h += pad(to.substr(0, static_cast<std::size_t>(minsAt - toAt - 1)), static_cast<std::size_t>(minsAt - toAt));
  h += "mins  mins";
  return rtrim(h.substr(0, static_cast<std::size_t>(headingShown)));
}

std::string timetablefile(const std::string& head, const std::vector<Row>& rows) {
  std::string out = head + "\r\n";
  for (const Row& r : rows) out += trainline(r) + "\r\n";
  return out;
}

std::string menufile(const std::string& title, const std::vector<MenuLine>& entries) {
  const std::string datafile = datafileWord;
  std::size_t desc = std::string("Description").size() + 2, file = datafile.size() + 2;
  for (const MenuLine& e : entries) {
    // The widest description sets the column, up to descriptionFits; pad cuts what is longer.
    desc = std::max(desc, std::min<std::size_t>(e.description.size() + 2, static_cast<std::size_t>(descriptionFits)));
    file = std::max(file, e.datafile.size() + 2);
  }
  std::string out = title + "\r\n";
  out += pad("Description", desc) + pad(datafile, file) + keyWord + "\r\n";
  for (const MenuLine& e : entries) out += pad(e.description, desc) + pad(e.datafile, file) + e.key + "\r\n";
  return out;
}

}  // namespace quaywise::gtfs
