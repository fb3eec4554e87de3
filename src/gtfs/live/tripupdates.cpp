/*
 * Walks a feed's wire format by hand and gives only small submessages to the generated protobuf
 * classes. readtripupdates goes over the top-level fields once and passes each entity to Reader,
 * which finds the trip, asks the sink whether it is wanted, then sends its stops. The sink is
 * called while the reading goes on, so an error further down throws after earlier trips were
 * delivered.
 */
#include "gtfs/live/tripupdates.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "gtfs/read/error.h"
#include "realtime.pb.h"

namespace quaywise::gtfs {

namespace {

namespace rt = quaywise::realtime;
using google::protobuf::internal::WireFormatLite;

// A field of a message: its number and, length-delimited, its bytes; a
// varint's value.
struct Field {
  int number = 0;
  std::string_view bytes;
  std::uint64_t value = 0;
};

// Calls f for each length-delimited or varint field of a message, in
// order, skipping the others; false when the bytes are no message. Lengths
// are checked against the bytes there are.
template <class F>
bool eachfield(std::string_view bytes, F f) {
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            static_cast<int>(bytes.size()));
  for (;;) {
    const std::uint32_t tag = in.ReadTag();
    // ReadTag gives 0 both at the end and for a bad tag; the position tells them apart: 10 of 10
    // bytes is whole, 7 of 10 is not.
    if (tag == 0) return in.CurrentPosition() == static_cast<int>(bytes.size());
    Field field;
    field.number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    const auto wire = WireFormatLite::GetTagWireType(tag);
    if (wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      std::uint32_t length = 0;
      if (!in.ReadVarint32(&length)) return false;
      const auto at = static_cast<std::size_t>(in.CurrentPosition());
      // With 5 bytes left a length of 6 stops here; substr would quietly cut it to 5.
      if (length > bytes.size() - at) return false;
      field.bytes = bytes.substr(at, length);
      if (!in.Skip(static_cast<int>(length))) return false;
    } else if (wire == WireFormatLite::WIRETYPE_VARINT) {
      if (!in.ReadVarint64(&field.value)) return false;
    } else {
      if (!WireFormatLite::SkipField(&in, tag)) return false;
      continue;
    }
    // A false from f ends the walk just as broken bytes do; Reader's why tells the two apart.
    if (!f(field)) return false;
  }
}

template <class M>
bool parse(M& m, std::string_view bytes) {
  // ParseFromArray clears the message first, so one object serves many updates with no field left
  // over.
  return m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

LiveEvent eventof(const rt::TripUpdate::StopTimeEvent& e) {
  LiveEvent out;
  // An unset field still reads as a value, so the flags must go along: a delay of 0 is not the
  // same as none.
  out.hasTime = e.has_time();
  out.time = e.time();
  out.hasDelay = e.has_delay();
  out.delay = e.delay();
  return out;
}

// The pieces parsed, kept from one to the next.
struct Reader {
  TripSink& sink;
  rt::TripDescriptor descriptor;
  rt::TripUpdate::StopTimeUpdate update;
  // The sink gets references to trip and stop, which the next update overwrites; it must copy what
  // it keeps.
  LiveTrip trip;
  LiveStop stop;
  std::string why;

  bool fail(const std::string& w) {
    why = w;
    return false;
  }

  bool entity(std::string_view bytes) {
    bool deleted = false;
    std::string_view tripUpdate;
    // Both fields are gathered before either is acted on, as the deletion mark may follow the
    // update.
    const bool whole = eachfield(bytes, [&](const Field& f) {
      if (f.number == rt::FeedEntity::kIsDeletedFieldNumber) deleted = f.value != 0;
      else if (f.number == rt::FeedEntity::kTripUpdateFieldNumber) tripUpdate = f.bytes;
      return true;
    });
    if (!whole) return fail("an entity is not one");
    // The null test is for an absent update; an empty one has a pointer and fails below for want
    // of a trip.
    if (deleted || tripUpdate.data() == nullptr) return true;
    // The trip first, wherever it stands; then its stops, if wanted.
    bool found = false;
    if (!eachfield(tripUpdate, [&](const Field& f) {
          if (f.number != rt::TripUpdate::kTripFieldNumber) return true;
          found = true;
          return parse(descriptor, f.bytes);
        }))
      return fail("a trip update is not one");
    if (!found) return fail("a trip update names no trip");
    using Rel = rt::TripDescriptor;
    trip.id = descriptor.trip_id();
    trip.startDate = descriptor.start_date();
    trip.startTime = descriptor.start_time();
    const auto rel = descriptor.schedule_relationship();
    trip.cancelled = rel == Rel::CANCELED || rel == Rel::DELETED;
    // Cancelled trips count as scheduled, or a sink that turns away unscheduled ones would miss
    // the cancellation.
    trip.scheduled = rel == Rel::SCHEDULED || trip.cancelled;
    // A trip without an id or not wanted is no error, and gets neither stop nor end.
    if (!descriptor.has_trip_id() || !sink.trip(trip)) return true;
    const bool read = eachfield(tripUpdate, [&](const Field& f) {
      if (f.number != rt::TripUpdate::kStopTimeUpdateFieldNumber) return true;
      if (!parse(update, f.bytes)) return false;
      stop.seq = update.has_stop_sequence() ? static_cast<long>(update.stop_sequence()) : -1;
      stop.stopId = update.stop_id();
      using S = rt::TripUpdate::StopTimeUpdate;
      stop.relation = update.schedule_relationship() == S::SKIPPED   ? LiveStop::Relation::skipped
                      : update.schedule_relationship() == S::NO_DATA ? LiveStop::Relation::noData
                                                                      : LiveStop::Relation::scheduled;
      stop.arrival = eventof(update.arrival());
      stop.departure = eventof(update.departure());
      sink.stop(stop);
      return true;
    });
    // Called even when a stop failed to parse, so the sink can close its trip before the error is
    // thrown.
    sink.end();
    return read || fail("a stop time update is not one");
  }
};

}  // namespace

LiveHeader readtripupdates(std::string_view bytes, TripSink& sink) {
  Reader r{sink, {}, {}, {}, {}, {}};
  LiveHeader header;
  bool headed = false;
  rt::FeedHeader h;
  const bool whole = eachfield(bytes, [&](const Field& f) {
    if (f.number == rt::FeedMessage::kHeaderFieldNumber) {
      if (!parse(h, f.bytes)) return r.fail("its header is not one");
      headed = true;
      header.stamped = h.has_timestamp();
      header.timestamp = h.timestamp();
      header.differential = h.incrementality() == rt::FeedHeader::DIFFERENTIAL;
      return true;
    }
    if (f.number == rt::FeedMessage::kEntityFieldNumber) return r.entity(f.bytes);
    return true;
  });
  if (!whole) throw FeedError("not a GTFS-Realtime FeedMessage" + (r.why.empty() ? "" : ": " + r.why));
  // Checked only after the walk, since the header may stand after entities.
  if (!headed) throw FeedError("not a GTFS-Realtime FeedMessage: it has no header");
  return header;
}

}  // namespace quaywise::gtfs
