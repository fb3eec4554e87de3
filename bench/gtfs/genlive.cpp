// Writes a GTFS-Realtime TripUpdates feed for the trips of a feed's folder:
//   genlive FEED_DIR OUT BYTES
// Trip updates with a delay at every stop of each trip of trips.txt, in
// turn, until the message has about BYTES; its header made now.
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "realtime.pb.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: genlive FEED_DIR OUT BYTES\n";
    return 2;
  }
  std::ifstream trips(std::string(argv[1]) + "/trips.txt");
  std::string line;
  std::getline(trips, line);
  std::vector<std::string> cols;
  std::stringstream header(line);
  for (std::string c; std::getline(header, c, ',');) cols.push_back(c);
  std::size_t at = 0;
  while (at < cols.size() && cols[at].find("trip_id") == std::string::npos) ++at;
  std::vector<std::string> ids;
  while (std::getline(trips, line)) {
    std::stringstream row(line);
    std::string field;
    for (std::size_t i = 0; i <= at && std::getline(row, field, ','); ++i) {
    }
    if (!field.empty() && field.back() == '\r') field.pop_back();
    if (field.size() > 1 && field.front() == '"') field = field.substr(1, field.size() - 2);
    ids.push_back(field);
  }
  const std::size_t want = std::stoul(argv[3]);
  quaywise::realtime::FeedMessage m;
  m.mutable_header()->set_gtfs_realtime_version("2.0");
  m.mutable_header()->set_timestamp(static_cast<std::uint64_t>(std::time(nullptr)));
  std::size_t size = 0;
  for (std::size_t k = 0; size < want && !ids.empty(); ++k) {
    auto* e = m.add_entity();
    e->set_id(std::to_string(k));
    auto* u = e->mutable_trip_update();
    u->mutable_trip()->set_trip_id(ids[k % ids.size()]);
    for (int s = 1; s <= 20; ++s) {
      auto* st = u->add_stop_time_update();
      st->set_stop_sequence(static_cast<std::uint32_t>(s));
      st->mutable_departure()->set_delay(static_cast<int>(60 * ((k + s) % 7)));
    }
    size += static_cast<std::size_t>(e->ByteSizeLong()) + 4;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << m.SerializeAsString();
  std::cout << "entities " << m.entity_size() << "\nbytes " << m.ByteSizeLong() << "\n";
  return 0;
}
