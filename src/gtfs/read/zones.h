// Time zones: the one a feed's times are in, and the one this machine's
// programs show times in.
#pragma once

#include <string>

#include "gtfs/read/feed.h"

namespace quaywise::gtfs {

// agency.txt's agency_timezone; without one, the stop_timezone that every
// stop of stops.txt giving one gives. Empty when the feed names none.
std::string readfeedzone(const Feed& feed);

// A zone as a program of this machine takes it: its name, and the file of
// its rules (empty when none is found).
struct Zone {
  std::string name;
  std::string file;
};

// TZ, else the system's zone (/etc/localtime).
Zone localzone();

// The zone of that name in the system's time zone database.
Zone namedzone(const std::string& name);

// The same name, or rules read from the same bytes.
bool samezone(const Zone& a, const Zone& b);

}  // namespace quaywise::gtfs
