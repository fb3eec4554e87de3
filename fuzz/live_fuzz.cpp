// The GTFS-Realtime reader on any bytes: it reads a FeedMessage or throws
// FeedError, never crashes, reads nothing past the bytes it has, and tells
// each trip's stop time updates between that trip and its end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "gtfs/live/tripupdates.h"
#include "gtfs/read/error.h"

using quaywise::fuzzing::require;

namespace {

// Wants every other trip, so that both paths of the reader run.
class Sink : public quaywise::gtfs::TripSink {
 public:
  bool trip(const quaywise::gtfs::LiveTrip&) override {
    require(!open_, "a trip told before the one before it ended");
    wanted_ = !wanted_;
    open_ = wanted_;
    return wanted_;
  }
  void stop(const quaywise::gtfs::LiveStop& s) override {
    require(open_, "a stop time update told outside a trip that wanted it");
    require(s.seq >= -1, "a stop sequence below -1");
  }
  void end() override { open_ = false; }

 private:
  bool wanted_ = false, open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sink sink;
  try {
    quaywise::gtfs::readtripupdates(std::string_view(reinterpret_cast<const char*>(data), size), sink);
  } catch (const quaywise::gtfs::FeedError&) {
  }
  return 0;
}
