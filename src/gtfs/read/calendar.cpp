/*
 * Gathers each service's weekly calendars and dated exceptions into one list, then works out the
 * span of dates they cover. Both tables reach the same entry through service(), whichever names
 * the id first, and readservices ends by sorting the exceptions that Service::runs searches.
 * readcoverage takes the finished list and lets the dates of feed_info.txt override it. A bad date
 * stops the read in the calendars but is passed over in feed_info.txt.
 */
#include "gtfs/read/calendar.h"

#include <algorithm>

#include "gtfs/read/fields.h"

namespace quaywise::gtfs {

// An added date wins over a removed one, and both win over the weeks, so a date listed as both
// runs.
bool Service::runs(Day d) const {
  if (std::binary_search(added.begin(), added.end(), d)) return true;
  if (std::binary_search(removed.begin(), removed.end(), d)) return false;
  for (const Week& w : weeks)
    if (d >= w.start && d <= w.end && (w.days >> weekdayof(d).c_encoding() & 1) != 0) return true;
  return false;
}

namespace {

// Appends at most one entry, so it relies on the index numbering new ids without gaps. The
// reference holds only until the next new id, when the list may move.
Service& service(Services& services, std::string_view id) {
  const int i = services.index.add(id);
  if (static_cast<std::size_t>(i) >= services.list.size()) services.list.emplace_back();
  return services.list[static_cast<std::size_t>(i)];
}

Day datefield(const CsvReader& r, int column) {
  Day d = 0;
  if (!feeddate(r.field(column), d)) r.fail(column, quoted(r.field(column)) + " is not a date (YYYYMMDD)");
  return d;
}

void readweeks(CsvReader& cal, Services& services) {
  static const struct {
    const char* column;
    std::chrono::weekday day;
  } days[] = {{"monday", std::chrono::Monday}, {"tuesday", std::chrono::Tuesday}, {"wednesday", std::chrono::Wednesday},
              {"thursday", std::chrono::Thursday}, {"friday", std::chrono::Friday}, {"saturday", std::chrono::Saturday},
              {"sunday", std::chrono::Sunday}};
  int cDay[7];
  for (int d = 0; d < 7; ++d) cDay[d] = cal.required(days[d].column);
  const int cId = cal.required("service_id"), cStart = cal.required("start_date"), cEnd = cal.required("end_date");
  while (cal.next()) {
    Service::Week w;
    for (int d = 0; d < 7; ++d) {
      const long v = parsenumber(cal.field(cDay[d]));
      if (v != 0 && v != 1) cal.fail(cDay[d], quoted(cal.field(cDay[d])) + " is neither 0 nor 1");
      // Sunday is bit 0, Monday bit 1 and Saturday bit 6, so Monday to Friday gives 2 + 4 + 8 + 16
      // + 32 = 62.
      if (v == 1) w.days |= 1 << days[d].day.c_encoding();
    }
    w.start = datefield(cal, cStart);
    w.end = datefield(cal, cEnd);
    service(services, cal.text(cId)).weeks.push_back(w);
  }
}

void readexceptions(CsvReader& dates, Services& services) {
  const int cId = dates.required("service_id"), cDate = dates.required("date"),
            cType = dates.required("exception_type");
  while (dates.next()) {
    const Day d = datefield(dates, cDate);
    const long type = parsenumber(dates.field(cType));
    if (type != 1 && type != 2) dates.fail(cType, quoted(dates.field(cType)) + " is neither 1 nor 2");
    Service& s = service(services, dates.text(cId));
    (type == 1 ? s.added : s.removed).push_back(d);
  }
}

}  // namespace

Services readservices(const Feed& feed) {
  auto cal = feed.table("calendar.txt", false);
  auto dates = feed.table("calendar_dates.txt", false);
  // A file that is there but yields no table is no error here; it adds no services.
  if (!cal && !dates && !feed.has("calendar.txt") && !feed.has("calendar_dates.txt"))
    throw FeedError("calendar.txt: the required file is missing (the feed has neither calendar.txt nor calendar_dates.txt)");
  Services services;
  if (cal) readweeks(*cal, services);
  if (dates) readexceptions(*dates, services);
  for (Service& s : services.list) {
    std::sort(s.added.begin(), s.added.end());
    std::sort(s.removed.begin(), s.removed.end());
  }
  return services;
}

Coverage readcoverage(const Feed& feed, const Services& services) {
  Coverage c;
  auto extend = [&c](Day d) {
    // Coverage starts as 1 to 0, so the first date has to set both ends; min alone would leave
    // first at 1.
    if (!c.known()) c.first = c.last = d;
    c.first = std::min(c.first, d);
    c.last = std::max(c.last, d);
  };
  for (const Service& s : services.list) {
    for (const Service::Week& w : s.weeks)
      if (w.days != 0 && w.start <= w.end) {
        // A week without days or with its end before its start never matches in runs, so it does
        // not widen the span.
        extend(w.start);
        extend(w.end);
      }
    for (const Day d : s.added) extend(d);
  }
  // What feed_info.txt says holds over the calendars; a date it does not
  // give (or gives in no readable form) is left to them.
  auto info = feed.table("feed_info.txt", false);
  if (!info) return c;
  const int cStart = info->column("feed_start_date"), cEnd = info->column("feed_end_date");
  if (!info->next()) return c;
  Day d = 0;
  if (feeddate(trim(info->field(cStart)), d)) {
    c.first = d;
    // Keeps first <= last: if the calendars end on day 100 and the start is 120, last becomes 120
    // until an end date replaces it.
    if (c.last < d) c.last = d;
  }
  if (feeddate(trim(info->field(cEnd)), d)) {
    c.last = d;
    if (c.first > d) c.first = d;
  }
  return c;
}

}  // namespace quaywise::gtfs
