/*
 * Runs one call of quaywise-gtfs, which lists stops, writes one timetable or fills a menu folder.
 * runcommand calls runonce, where parse fills an Options, judge checks it without the feed, and
 * the command's own function does the work. The timetable and menu commands resolve stop names to
 * places, load those pairs in one call, then ask for rows by pair index and date. Results go to
 * the output stream or to files, notes and errors to the error stream. A UsageError or FeedError
 * thrown on the way reaches runonce, which turns it into the exit status.
 */
#include "gtfs/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <set>

#include "app/version.h"
#include "gtfs/feed.h"
#include "gtfs/fetch.h"
#include "gtfs/model.h"
#include "gtfs/output.h"
#include "gtfs/text.h"
#include "timetable/listing.h"

namespace quaywise::gtfs {

namespace {

struct Options {
  std::string command;
  // The options given, by their first names, with the name as written.
  std::map<std::string, std::string> given;
  std::vector<std::string> args;
  std::string output;
  // Tells an option that was not given from one given an empty value.
  bool hasOutput = false;
  std::string title;
  bool hasTitle = false;
  // Empty means not given, which is why parse puts each given date through parsedate first.
  std::string date, weekdayDate, weekendDate;
};

Options parse(int argc, const char* const* argv) {
  Options o;
  bool plain = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!plain && a == "--") {
      plain = true;
      continue;
    }
    // A lone "-" and an empty string count as arguments, as does everything after "--", so a stop
    // name may begin with a dash.
    if (plain || a.empty() || a[0] != '-' || a == "-") {
      if (o.command.empty()) o.command = a;
      else o.args.push_back(a);
      continue;
    }
    std::string value;
    bool inline_ = false;
    const std::size_t eq = a.find('=');
    // Only long options split at the equals sign: --date=2026-12-23 leaves a as "--date" and value
    // as the date, while -o=x stays whole and is unknown.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inline_ = true;
    }
    auto take = [&](const std::string& name) {
      // The key is the option's first name, so --output is filed under -o for judge. A repeated
      // option keeps its first spelling here, though its last value wins.
      o.given.emplace(name, a);
      if (inline_) return value;
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      // The next argument is taken as it stands, even when it starts with a dash, and i moves past
      // it.
      return std::string(argv[++i]);
    };
    // A date, empty or not, is a date or wrong.
    auto date = [&](const std::string& name) {
      std::string d = take(name);
      // Called for its check alone: the text is kept, and choosedates turns it into a Day later.
      parsedate(d, a);
      return d;
    };
    if (a == "-o" || a == "--output") {
      o.output = take("-o");
      o.hasOutput = true;
    } else if (a == "--title") {
      o.title = take("--title");
      o.hasTitle = true;
    } else if (a == "--date") {
      o.date = date(a);
    } else if (a == "--weekday") {
      o.weekdayDate = date(a);
    } else if (a == "--weekend") {
      o.weekendDate = date(a);
    } else if (a == "--help" || a == "-h") {
      o.command = "--help";
      return o;
    } else if (a == "--version") {
      o.command = "--version";
      return o;
    } else {
      throw UsageError("unknown option " + a);
    }
  }
  return o;
}

struct Dates {
  Day weekday, weekend;
};

Dates choosedates(const Options& o) {
  const Day from = o.date.empty() ? today() : parsedate(o.date, "--date");
  Dates d{};
  if (o.weekdayDate.empty()) {
    // Days count from Monday as 0, so 2 is Wednesday; adding 7 keeps the remainder from going
    // negative. From a Friday, (2 - 4 + 7) % 7 is 5 days on, and from a Wednesday it is 0, the day
    // itself.
    d.weekday = from + (2 - weekday(from) + 7) % 7;
  } else {
    d.weekday = parsedate(o.weekdayDate, "--weekday");
    if (weekday(d.weekday) > 4)
      throw UsageError("--weekday: " + datetext(d.weekday) + " is a " + dayname(d.weekday) + ", not a day from Monday to Friday");
  }
  if (o.weekendDate.empty()) {
    // Saturday is 5: from a Sunday, (5 - 6 + 7) % 7 gives 6, the Saturday of the next week.
    d.weekend = from + (5 - weekday(from) + 7) % 7;
  } else {
    d.weekend = parsedate(o.weekendDate, "--weekend");
    if (weekday(d.weekend) < 5)
      throw UsageError("--weekend: " + datetext(d.weekend) + " is a " + dayname(d.weekend) + ", not a Saturday or Sunday");
  }
  return d;
}

std::string when(Day d) { return std::string(dayname(d)) + " " + datetext(d); }

std::string trains(std::size_t n) { return std::to_string(n) + (n == 1 ? " train" : " trains"); }

// How the other days of the chosen day's week differ from it.
std::string otherdays(const Timetables& t, std::size_t pair, Day chosen, bool weekend) {
  // A row is known by its train and its departure, so the same train at another time counts as one
  // missing and one added. The keys are sorted because set_difference needs ordered ranges.
  auto keys = [&](Day d) {
    std::vector<std::pair<const Train*, int>> k;
    for (const Row& r : t.rows(pair, d, weekend)) k.emplace_back(r.train, r.depart);
    std::sort(k.begin(), k.end());
    return k;
  };
  const auto mine = keys(chosen);
  const Day monday = chosen - weekday(chosen);
  std::string same, out;
  for (int i = weekend ? 5 : 0; i < (weekend ? 7 : 5); ++i) {
    const Day d = monday + i;
    if (d == chosen) continue;
    const auto other = keys(d);
    std::vector<std::pair<const Train*, int>> missing, added;
    std::set_difference(mine.begin(), mine.end(), other.begin(), other.end(), std::back_inserter(missing));
    std::set_difference(other.begin(), other.end(), mine.begin(), mine.end(), std::back_inserter(added));
    if (missing.empty() && added.empty()) {
      same += std::string(same.empty() ? "" : ", ") + dayname(d);
      continue;
    }
    out += "; " + when(d) + ":";
    if (!missing.empty()) out += " " + trains(missing.size()) + " missing";
    if (!added.empty()) out += std::string(missing.empty() ? "" : ",") + " " + trains(added.size()) + " added";
  }
  if (!same.empty()) out += "; " + same + " the same";
  return out;
}

std::string hhmm(int seconds) {
  char b[8];
  // Hours past midnight go on counting within the service day: 90000 seconds give 25:00. The
  // remainder by 100 keeps the text within b.
  std::snprintf(b, sizeof b, "%02d:%02d", seconds / 3600 % 100, seconds / 60 % 60);
  return b;
}

// Tells of the trains of a file that the viewer never lists.
void tellhidden(std::ostream& err, const std::string& file, const std::vector<Row>& rows) {
  std::vector<TrainLine> lines;
  // One line for each row in the same order, so that h.row from crowdedout is an index into rows
  // too.
  for (const Row& r : rows) lines.push_back(trainfields(r));
  const std::vector<CrowdedTrain> hidden = crowdedout(lines);
  if (hidden.empty()) return;
  std::string which;
  for (const CrowdedTrain& h : hidden) {
    const Row& r = rows[static_cast<std::size_t>(h.row)];
    which += std::string(which.empty() ? "" : ", ") + (r.weekend ? weekendMark : weekdayMark) + " " + hhmm(r.depart);
  }
  err << "quaywise-gtfs: " << file << ": " << trains(hidden.size())
      << " kept in the file are never shown: the viewer lists at most " << listedLimit
      << " trains of one hour and day type: " << which << "\n";
}

// One timetable file to come, with the text of its menu entry. menucommand collects all of them
// before it makes its FolderWriter, so a pair that fails stops the run before that.
struct Job {
  std::size_t pair;
  std::string description;
  std::vector<Row> rows;
  std::string name;
};

// Takes the first four ASCII letters and digits, in lower case, and skips all else: "St. Albans"
// gives "stal". A name without any gives an empty string.
std::string slug(const std::string& cp437name) {
  std::string s;
  for (const char c : cp437name) {
    if (s.size() >= 4) break;
    if (c >= 'A' && c <= 'Z') s.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) s.push_back(c);
  }
  return s;
}

// Splits a day type's rows into files of at most 200 trains, at the turn
// of an hour where it can.
std::vector<std::vector<Row>> split(const std::vector<Row>& rows) {
  std::vector<std::vector<Row>> parts;
  std::size_t i = 0;
  while (i < rows.size()) {
    // end is where the part stops so far, j where the hour under test starts. With hours of 90, 80
    // and 60 trains and a limit of 200, 90 and 170 fit but 230 does not, so the parts hold 170 and
    // 60.
    std::size_t end = i;
    std::size_t j = i;
    while (j < rows.size()) {
      std::size_t k = j;
      while (k < rows.size() && rows[k].depart / 3600 == rows[j].depart / 3600) ++k;
      if (k - i > static_cast<std::size_t>(trainsPerFile)) break;
      end = j = k;
    }
    // A single hour over the limit is cut inside: end did not move, so the part takes exactly the
    // limit. More rows than that are left at this point, so the slice stays within rows.
    if (end == i) end = i + static_cast<std::size_t>(trainsPerFile);
    parts.emplace_back(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(end));
    i = end;
  }
  return parts;
}

// Shortens the base, not the suffix, to keep a menu description within descriptionText. The base
// is CP437 text, one byte a character, so a cut cannot split one. Blanks at the cut are dropped so
// that none stands before the suffix.
std::string fit(const std::string& base, const std::string& suffix) {
  const auto most = static_cast<std::size_t>(descriptionText);
  const std::size_t room = most > suffix.size() ? most - suffix.size() : 0;
  std::string b = base.substr(0, room);
  while (!b.empty() && b.back() == ' ') b.pop_back();
  return b + suffix;
}

// A field on a line of its own: tabs, line breaks and other controls as blanks.
std::string plain(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return s;
}

// Standard output written out; a failed write is a write error.
void flushout(std::ostream& out) {
  out.flush();
  if (out) return;
  // Only an OutputBuffer knows the error number; over another buffer the message goes without a
  // reason.
  const auto* file = dynamic_cast<const OutputBuffer*>(out.rdbuf());
  const int error = file != nullptr ? file->error() : 0;
  throw FeedError(std::string("standard output: cannot be written") +
                  (error != 0 ? std::string(" (") + std::strerror(error) + ")" : ""));
}

// What the command line alone tells, judged before the feed is opened: the
// options each command takes, the room in the menu, a file to write.
void judge(const Options& o) {
  static const std::map<std::string, std::set<std::string>> takes{
      {"stops", {}},
      {"timetable", {"-o", "--date", "--weekday", "--weekend"}},
      {"menu", {"--title", "--date", "--weekday", "--weekend"}},
  };
  const auto command = takes.find(o.command);
  // An unknown or empty command passes here and is reported by runonce at its end.
  if (command == takes.end()) return;
  for (const auto& [name, written] : o.given)
    if (command->second.count(name) == 0) throw UsageError(written + " is not an option of " + o.command);
  // Two arguments are FEED and DIR, so six make two pairs. A count that does not fit is left to
  // menucommand, which also counts again after splitting, since that can only add entries.
  if (o.command == "menu" && o.args.size() >= 4 && o.args.size() % 2 == 0) {
    const std::size_t pairs = (o.args.size() - 2) / 2;
    if (pairs > static_cast<std::size_t>(menuRows))
      throw UsageError("the menu would need " + std::to_string(pairs) + " entries, and it holds " +
                       std::to_string(menuRows));
  }
  // The parts are not kept; timetablecommand splits the path again when it needs them.
  if (o.command == "timetable" && o.hasOutput) splitpath(o.output);
}

int stopscommand(const Options& o, std::ostream& out) {
  if (o.args.empty()) throw UsageError("stops needs a FEED");
  const LocalFeed local(o.args[0]);
  Feed feed(local.path(), local.shown());
  Timetables t(feed);
  const std::vector<std::string> words(o.args.begin() + 1, o.args.end());
  for (const int i : t.search(words)) {
    const Stop& s = t.stops()[static_cast<std::size_t>(i)];
    // In the order of the GTFS location_type values 0 to 4, since s.type is the index.
    static const char* const kinds[] = {"platform", "station", "entrance", "node", "boarding area"};
    out << plain(s.id) << '\t' << plain(s.name) << '\t' << kinds[s.type] << '\t' << plain(s.parent) << '\t'
        << plain(s.platform) << '\n';
  }
  flushout(out);
  return 0;
}

// What a menu import did to its folder, in one line.
void tellwritten(std::ostream& err, const std::string& dir, std::size_t timetables,
                 const std::vector<std::string>& unchanged) {
  const std::string what =
      dir + "/menu.dat and " + std::to_string(timetables) + " timetable" + (timetables == 1 ? "" : "s");
  // unchanged counts menu.dat as well, hence one more than the timetables.
  if (unchanged.size() == timetables + 1) {
    err << "quaywise-gtfs: " << what << " are unchanged: nothing written\n";
    return;
  }
  err << "quaywise-gtfs: wrote " << what;
  std::string names;
  for (const std::string& n : unchanged) names += (names.empty() ? "" : ", ") + n;
  if (!names.empty()) err << " (unchanged, left as " << (unchanged.size() == 1 ? "it was: " : "they were: ") << names << ")";
  err << "\n";
}

// Pairs the arguments from index from on: 1 after FEED, 2 after FEED and DIR. An odd last one
// would be left out, but both callers have checked the count.
std::vector<std::pair<Place, Place>> places(const Timetables& t, const std::vector<std::string>& args, std::size_t from) {
  std::vector<std::pair<Place, Place>> pairs;
  for (std::size_t i = from; i + 1 < args.size(); i += 2) pairs.emplace_back(t.place(args[i]), t.place(args[i + 1]));
  return pairs;
}

int timetablecommand(const Options& o, std::ostream& out, std::ostream& err) {
  if (o.args.size() != 3) throw UsageError("timetable needs FEED FROM TO");
  // Dates and the output folder are judged before LocalFeed is made, so a mistake in them shows
  // before any work on the feed.
  const Dates dates = choosedates(o);
  if (o.hasOutput) checkfolder(splitpath(o.output).first, false);
  const LocalFeed local(o.args[0]);
  Feed feed(local.path(), local.shown());
  if (!local.note().empty()) err << "quaywise-gtfs: " << local.note() << "\n";
  Timetables t(feed);
  const auto pairs = places(t, o.args, 1);
  // The pairs are loaded in one call, and rows is then asked by index into the same list; here
  // there is only index 0.
  t.load(pairs);
  for (const std::string& n : t.notes()) err << "quaywise-gtfs: " << n << "\n";
  std::vector<Row> rows = t.rows(0, dates.weekday, false);
  const std::size_t weekdays = rows.size();
  const std::vector<Row> weekend = t.rows(0, dates.weekend, true);
  rows.insert(rows.end(), weekend.begin(), weekend.end());
  const std::string from = pairs[0].first.name, to = pairs[0].second.name;
  if (rows.empty()) {
    err << "quaywise-gtfs: no train runs from " << from << " to " << to << " on " << when(dates.weekday) << " or "
        << when(dates.weekend) << ": nothing written\n";
    return 1;
  }
  if (rows.size() > static_cast<std::size_t>(trainsPerFile)) {
    err << "quaywise-gtfs: " << trains(rows.size()) << " run from " << from << " to " << to << " (" << weekdays
        << " on weekdays, " << weekend.size() << " at weekends), more than the " << trainsPerFile
        << " a timetable file holds: nothing written (the menu command splits them into several files)\n";
    return 1;
  }
  err << "quaywise-gtfs: " << from << " to " << to << ": weekdays as on " << when(dates.weekday) << ", "
      << trains(weekdays) << otherdays(t, 0, dates.weekday, false) << "\n";
  err << "quaywise-gtfs: " << from << " to " << to << ": weekends as on " << when(dates.weekend) << ", "
      << trains(weekend.size()) << otherdays(t, 0, dates.weekend, true) << "\n";
  const std::string file = timetablefile(heading(tocp437(from), tocp437(to)), rows);
  if (!o.hasOutput) {
    out << file;
    flushout(out);
    tellhidden(err, "standard output", rows);
    return 0;
  }
  if (!writeone(o.output, file)) err << "quaywise-gtfs: " << o.output << " is unchanged: nothing written\n";
  tellhidden(err, o.output, rows);
  return 0;
}

int menucommand(const Options& o, std::ostream& err) {
  if (o.args.size() < 4 || o.args.size() % 2 != 0) throw UsageError("menu needs FEED DIR and pairs of FROM TO");
  if (!o.hasTitle) throw UsageError("menu needs --title TEXT");
  if (badutf8(o.title) != std::string::npos) throw UsageError("--title: the text is not UTF-8");
  const std::string title = tocp437(o.title);
  // The size is taken after the conversion, where one byte is one character, so an accented letter
  // counts once against titleFits.
  if (title.size() > static_cast<std::size_t>(titleFits))
    throw UsageError("--title: '" + o.title + "' has " + std::to_string(title.size()) + " characters; the menu frame holds " +
                     std::to_string(titleFits));
  const Dates dates = choosedates(o);
  checkfolder(o.args[1], true);
  const LocalFeed local(o.args[0], o.args[1]);
  Feed feed(local.path(), local.shown());
  if (!local.note().empty()) err << "quaywise-gtfs: " << local.note() << "\n";
  Timetables t(feed);
  const auto pairs = places(t, o.args, 2);
  t.load(pairs);
  for (const std::string& n : t.notes()) err << "quaywise-gtfs: " << n << "\n";

  std::vector<Job> jobs;
  // menu.dat is taken from the start, so a pair whose stem is "menu" gets menu2.dat.
  std::set<std::string> names{"menu.dat"};
  auto name = [&](const std::string& stem) {
    std::string n = stem + ".dat";
    // Numbers start at 2 and go up until the name is free: yorkleed.dat, then yorkleed2.dat, then
    // yorkleed3.dat.
    for (int k = 2; names.count(n) != 0; ++k) n = stem + std::to_string(k) + ".dat";
    names.insert(n);
    return n;
  };
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::string from = tocp437(pairs[p].first.name), to = tocp437(pairs[p].second.name);
    const std::string base = from + " to " + to;
    std::string stem = slug(from) + slug(to);
    if (stem.empty()) stem = "line";
    std::vector<Row> weekdays = t.rows(p, dates.weekday, false);
    std::vector<Row> weekend = t.rows(p, dates.weekend, true);
    const std::string label = pairs[p].first.name + " to " + pairs[p].second.name;
    // One pair without trains stops the whole menu. The timetables made so far are only jobs in
    // memory, so none of them has reached the folder.
    if (weekdays.empty() && weekend.empty()) {
      err << "quaywise-gtfs: no train runs from " << pairs[p].first.name << " to " << pairs[p].second.name << " on "
          << when(dates.weekday) << " or " << when(dates.weekend) << ": nothing written\n";
      return 1;
    }
    err << "quaywise-gtfs: " << label << ": weekdays as on " << when(dates.weekday) << ", " << trains(weekdays.size())
        << otherdays(t, p, dates.weekday, false) << "\n";
    err << "quaywise-gtfs: " << label << ": weekends as on " << when(dates.weekend) << ", " << trains(weekend.size())
        << otherdays(t, p, dates.weekend, true) << "\n";
    if (weekdays.size() + weekend.size() <= static_cast<std::size_t>(trainsPerFile)) {
      std::vector<Row> all = weekdays;
      all.insert(all.end(), weekend.begin(), weekend.end());
      jobs.push_back({p, fit(base, ""), std::move(all), name(stem)});
      continue;
    }
    std::size_t before = jobs.size();
    for (int w = 0; w < 2; ++w) {
      const std::vector<Row>& rows = w == 0 ? weekdays : weekend;
      if (rows.empty()) continue;
      const std::string kind = w == 0 ? "weekdays" : "weekends";
      const auto parts = split(rows);
      for (const auto& part : parts) {
        std::string suffix = ", " + kind;
        // A day type cut into parts names its times, from the start of the first train's hour to
        // the last train's minute. Trains from 07:05 to 09:59 read " 07:00-09:59".
        if (parts.size() > 1)
          suffix += " " + hhmm(part.front().depart / 3600 * 3600) + "-" + hhmm(part.back().depart / 60 * 60);
        // The d or e tells weekday files from weekend files; further parts get their numbers from
        // name.
        jobs.push_back({p, fit(base, suffix), part, name(stem + (w == 0 ? "d" : "e"))});
      }
    }
    err << "quaywise-gtfs: " << label << ": " << trains(weekdays.size() + weekend.size()) << ", more than the "
        << trainsPerFile << " a timetable file holds, split into " << jobs.size() - before << " entries\n";
  }
  if (jobs.size() > static_cast<std::size_t>(menuRows))
    throw UsageError("the menu would need " + std::to_string(jobs.size()) + " entries, and it holds " +
                     std::to_string(menuRows));

  FolderWriter w(o.args[1], true);
  std::vector<MenuEntry> entries;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& j = jobs[i];
    w.add(j.name, timetablefile(heading(tocp437(pairs[j.pair].first.name), tocp437(pairs[j.pair].second.name)), j.rows));
    // The menu key follows the job's position: a for the first, c for the third.
    entries.push_back({j.description, j.name, static_cast<char>('a' + i)});
  }
  w.add("menu.dat", menufile(title, entries));
  KeptFeed kept(local);
  // place comes before commit and finish after it, so if place throws, the new files are not
  // committed.
  kept.place();
  w.commit();
  kept.finish();
  for (const Job& j : jobs) tellhidden(err, o.args[1] + "/" + j.name, j.rows);
  tellwritten(err, o.args[1], jobs.size(), w.unchanged());
  return 0;
}

}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

// A write may take only part of the bytes, so p moves on by what was taken and the loop goes
// round; EINTR just tries again. After an error the rest is given up and the buffer emptied, and
// error_ keeps the reason for flushout.
bool OutputBuffer::drain() {
  const char* p = pbase();
  while (p < pptr() && error_ == 0) {
    const ssize_t w = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
    if (w > 0) p += w;
    else if (w == 0) error_ = ENOSPC;
    else if (errno != EINTR) error_ = errno;
  }
  setp(buffer_, buffer_ + sizeof buffer_);
  return error_ == 0;
}

// Called when the array is full. After a drain there is room, so sputc stores c without coming
// back here. With eof as c there is nothing to store, and not_eof turns it into a value that means
// success.
OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

const char* gtfsusage() {
  return "usage: quaywise-gtfs stops FEED [WORDS...]\n"
         "       quaywise-gtfs timetable FEED FROM TO [-o FILE] [--date D] [--weekday D] [--weekend D]\n"
         "       quaywise-gtfs menu FEED DIR --title TEXT FROM TO [FROM TO ...] [--date D] [--weekday D] [--weekend D]\n"
         "       quaywise-gtfs --help | --version\n"
         "\n"
         "Turns a GTFS feed (a zip, a folder of its .txt files, or the http:// or\n"
         "https:// URL of a zip) into timetable files and a menu for quaywise. menu\n"
         "keeps a downloaded feed in DIR/.quaywise-gtfs/ and downloads it again only\n"
         "when the server says it has changed.\n"
         "\n"
         "  stops      lists the stops whose names hold all the words (any case): id,\n"
         "             name, station or platform, parent station, platform code\n"
         "  timetable  writes the trains from FROM to TO as one timetable file, to\n"
         "             standard output or to -o FILE\n"
         "  menu       writes DIR/menu.dat with the title and one timetable file per\n"
         "             pair (more when a pair has more than 200 trains)\n"
         "\n"
         "FROM and TO are stop ids or stop names (exact, any case); a station stands\n"
         "for all its platforms. Weekday rows are the trains of one Wednesday, weekend\n"
         "rows those of one Saturday, the first on or after --date (default today);\n"
         "--weekday and --weekend choose the dates (YYYY-MM-DD) themselves.\n"
         "\n"
         "Exit status: 0 written, 1 the feed cannot be read or nothing can be written,\n"
         "2 the command line is wrong.\n";
}

namespace {

// UsageError gives 2 with a hint at --help; FeedError and lack of memory give 1 with a message.
// Interrupted gives 1 in silence, because runcommand deals with the signal.
int runonce(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    const Options o = parse(argc, argv);
    // Answered before the UTF-8 check and judge, so arguments read earlier cannot get in the way.
    // A failed write ends with 2 here, not with the 1 of the outer handler.
    if (o.command == "--help" || o.command == "--version") {
      if (o.command == "--help") out << gtfsusage();
      else out << versionof("quaywise-gtfs") << "\n";
      try {
        flushout(out);
      } catch (const FeedError& e) {
        err << "quaywise-gtfs: " << e.what() << "\n";
        return 2;
      }
      return 0;
    }
    for (const std::string& a : o.args)
      if (badutf8(a) != std::string::npos) throw UsageError("'" + a + "' is not UTF-8");
    judge(o);
    if (o.command == "stops") return stopscommand(o, out);
    if (o.command == "timetable") return timetablecommand(o, out, err);
    if (o.command == "menu") return menucommand(o, err);
    if (o.command.empty()) throw UsageError("no command given");
    throw UsageError("unknown command " + o.command);
  } catch (const UsageError& e) {
    err << "quaywise-gtfs: " << e.what() << "\nTry 'quaywise-gtfs --help'.\n";
    return 2;
  } catch (const FeedError& e) {
    err << "quaywise-gtfs: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "quaywise-gtfs: out of memory\n";
    return 1;
  } catch (const Interrupted&) {
    return 1;
  }
}

}  // namespace

int runcommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const int status = runonce(argc, argv, out, err);
  // A signal held while a folder changed ends the program once everything
  // has been put back (or finished) and closed.
  if (const int sig = signalheld(); sig != 0) endbysignal(sig);
  return status;
}

}  // namespace quaywise::gtfs
