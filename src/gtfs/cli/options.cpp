/*
 * Turns the command line into an Options value and refuses what does not fit. parse walks the
 * arguments once, storing values and noting in given which options were written. It can't tell
 * whether an option suits the command, since the command may come later, so judge does that
 * afterwards from given. judge also reads the --pairs file and appends its names to args, so it
 * must run before args are used as pairs. Refusals here are thrown as UsageError.
 */
#include "gtfs/cli/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "gtfs/plan/writer.h"
#include "gtfs/read/dates.h"
#include "gtfs/read/message.h"
#include "gtfs/read/fields.h"
#include "gtfs/read/usageerror.h"
#include "menu/menufile.h"
#include "text/utf8.h"

namespace quaywise::gtfs {

namespace {

// A number of seconds from least to most.
long seconds(const std::string& option, const std::string& text, long least, long most) {
  long n = 0;
  for (const char c : text) {
    // The size test comes before the next digit is added, so n stays near most and can't overflow.
    // With most 3600, "99999" reaches 9999, and the fifth digit then sets n to 3601, which the
    // range test below refuses. A non-digit takes the same way out.
    if (c < '0' || c > '9' || n > most) {
      n = most + 1;
      break;
    }
    n = n * 10 + (c - '0');
  }
  if (text.empty() || n < least || n > most)
    throw UsageError(option + ": " + quoted(text) + " is not a number of seconds from " + std::to_string(least) +
                     " to " + std::to_string(most));
  return n;
}

}  // namespace

Options parse(int argc, const char* const* argv) {
  Options o;
  bool plain = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!plain && a == "--") {
      plain = true;
      continue;
    }
    // An empty argument and a lone "-" count as plain words. The first plain word is the command,
    // even after "--".
    if (plain || a.empty() || a[0] != '-' || a == "-") {
      if (o.command.empty()) o.command = a;
      else o.args.push_back(a);
      continue;
    }
    std::string value;
    bool inline_ = false;
    const std::size_t eq = a.find('=');
    // Only long options split, at the first '=': "--title=a=b" gives "a=b", while "-o=x" stays
    // whole and is unknown.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inline_ = true;
    }
    auto take = [&](const std::string& name) {
      // Keyed by the name judge looks up, with the spelling the user wrote as the value for its
      // messages: "--output" is stored under "-o".
      o.given.emplace(name, a);
      if (inline_) return value;
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      // Moves the loop's own index, so the value is not read again as an argument, even if it
      // starts with '-'.
      return std::string(argv[++i]);
    };
    // A date, empty or not, is a date or wrong.
    auto date = [&](const std::string& name) {
      std::string d = take(name);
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
    } else if (a == "--realtime") {
      o.realtime = take(a);
      o.hasRealtime = true;
    } else if (a == "--realtime-max-age") {
      o.realtimeMaxAge = seconds(a, take(a), 1, 86400);
    } else if (a == "--every") {
      o.every = seconds(a, take(a), 15, 3600);
    } else if (a == "--max-download") {
      const std::string n = take(a);
      std::uint64_t v = 0;
      // Nineteen digits at most, since 9999999999999999999 still fits in 64 bits; stoull therefore
      // can't throw out of range.
      bool ok = !n.empty() && n.size() <= 19;
      for (const char c : n) ok = ok && c >= '0' && c <= '9';
      if (ok) v = std::stoull(n);
      if (!ok || v == 0) throw UsageError("--max-download: " + quoted(n) + " is not a number of bytes (1 or more)");
      o.maxDownload = v;
    } else if (a == "--pairs") {
      o.pairsFile = take("--pairs");
    } else if (a == "--nearest") {
      if (inline_) throw UsageError("--nearest takes no value");
      o.given.emplace(a, a);
      o.nearest = true;
    } else if (a == "--help" || a == "-h") {
      // Replaces any command already read and stops, so later arguments are not looked at.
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

// Returns a flat list, FROM then TO for each line, so its size is always even.
std::vector<std::string> pairsof(std::string_view text, const std::string& file) {
  std::vector<std::string> out;
  long number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counted before blank and comment lines are skipped, so messages give the line's real place
    // in the file.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string at = "--pairs: " + file + ":" + std::to_string(number) + ": ";
    // '#' marks a comment only in the first column. Comments are skipped before the UTF-8 test, so
    // their bytes don't matter.
    if (trim(line).empty() || line.front() == '#') continue;
    if (badutf8(line) != std::string::npos) throw UsageError(at + "the line is not UTF-8");
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) throw UsageError(at + "no tab between FROM and TO in " + quoted(line));
    if (line.find('\t', tab + 1) != std::string_view::npos)
      throw UsageError(at + "more than one tab in " + quoted(line) + ": FROM and TO are separated by one");
    const std::string_view from = trim(line.substr(0, tab)), to = trim(line.substr(tab + 1));
    if (from.empty() || to.empty()) throw UsageError(at + (from.empty() ? "FROM" : "TO") + " is empty");
    out.emplace_back(from);
    out.emplace_back(to);
  }
  return out;
}

namespace {

// The text of a --pairs file.
std::string readpairsfile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UsageError("--pairs: " + file + " cannot be opened (" + std::strerror(errno) + ")");
  std::string text;
  char buf[1 << 14];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
      text.append(buf, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first, because close may change errno.
      const int error = errno;
      ::close(fd);
      throw UsageError("--pairs: " + file + " cannot be read (" + std::strerror(error) + ")");
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

// Changes o.args when --pairs was given, so a second call would append the same pairs again.
void judge(Options& o) {
  static const std::map<std::string, std::set<std::string>> takes{
      {"stops", {"--max-download"}},
      {"timetable", {"-o", "--date", "--weekday", "--weekend", "--nearest", "--realtime", "--realtime-max-age", "--max-download"}},
      {"menu", {"--title", "--date", "--weekday", "--weekend", "--nearest", "--pairs", "--realtime", "--realtime-max-age", "--every", "--max-download"}},
  };
  const auto command = takes.find(o.command);
  // Help, version and unknown commands leave here with their options unchecked.
  if (command == takes.end()) return;
  for (const auto& [name, written] : o.given)
    if (command->second.count(name) == 0) throw UsageError(written + " is not an option of " + o.command);
  if (o.given.count("--pairs") != 0) {
    const std::vector<std::string> more = pairsof(readpairsfile(o.pairsFile), o.pairsFile);
    // FEED and DIR come first, whether given or not.
    if (o.args.size() >= 2) o.args.insert(o.args.end(), more.begin(), more.end());
    else if (!more.empty()) throw UsageError("menu needs FEED DIR and pairs of FROM TO");
  }
  if (o.command == "menu" && o.args.size() >= 4 && o.args.size() % 2 == 0) {
    // Two arguments are FEED and DIR, the rest pairs: six arguments make (6 - 2) / 2 = 2 entries.
    // Pairs from the file are already counted.
    const std::size_t pairs = (o.args.size() - 2) / 2;
    if (pairs > static_cast<std::size_t>(menuRows))
      throw UsageError("the menu would need " + std::to_string(pairs) + " entries, and it holds " +
                       std::to_string(menuRows));
  }
  if (o.command == "timetable" && o.hasOutput) splitpath(o.output);
  for (const char* needs : {"--realtime-max-age", "--every"})
    if (o.given.count(needs) != 0 && !o.hasRealtime) throw UsageError(std::string(needs) + " needs --realtime URL");
}

}  // namespace quaywise::gtfs
