/*
 * Turns feed names into a train's two texts; an empty headsign still gives one blank.
 */
#include "gtfs/schedule/trains.h"

#include "gtfs/names/text.h"

namespace quaywise::gtfs {

std::string firsttext(std::string_view headsign) { return " " + tocp437(headsign); }

std::string secondtext(std::string_view platform, std::string_view track, const Route& route) {
  // The first non-empty source wins: platform "4" with track "7" gives " Platform 4".
  if (!platform.empty()) return " Platform " + tocp437(platform);
  if (!track.empty()) return " Track " + tocp437(track);
  if (!route.shortName.empty()) return " " + tocp437(route.shortName);
  if (!route.longName.empty()) return " " + tocp437(route.longName);
  return std::string();
}

}  // namespace quaywise::gtfs
