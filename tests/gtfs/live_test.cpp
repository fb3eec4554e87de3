// Live times: GTFS-Realtime trip updates served on 127.0.0.1, built with
// the generated classes, laid on today's rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "feedserver.h"
#include "gtfs/live/livetimes.h"
#include "gtfs_support.h"
#include "realtime.pb.h"

namespace quaywise::gtfs::testing {
namespace {

namespace rt = quaywise::realtime;

// A local time of 2026-12-23, a Wednesday: "today" in these tests.
std::time_t at(int hour, int minute, int second = 0, int mday = 23) {
  // struct tm counts years from 1900 and months from 0, so 11 is December. An tm_isdst of -1
  // leaves it to mktime to work out daylight saving for the local zone.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The clock hook is a plain function without state of its own, so the time it returns is kept in a
// global. A test moves time on by changing this value.
std::time_t fixedNow = 0;
std::time_t fixedclock() { return fixedNow; }

// T1 leaves Quayside platform 1 at 06:00 (stop 1), calls at Mill Road
// (stop 2) and reaches Harbour Point at 06:20 (stop 3); T2 leaves at 07:00
// from platform 2; T3 runs at weekends at 06:00.
Tables livefeed() {
  // T3 is the weekend counterpart of T1: same platform and times, but another service. An update
  // for it must therefore leave a Wednesday's rows alone.
  Tables t = basefeed();
  t["trips.txt"] += "R1,WK,T2,Harbour Point\nR1,WE,T3,Harbour Point\n";
  t["stop_times.txt"] +=
      "T2,07:00:00,07:00:00,QS2,1\nT2,07:20:00,07:20:00,HP1,2\n"
      "T3,06:00:00,06:00:00,QS1,1\nT3,06:20:00,06:20:00,HP1,2\n";
  return t;
}

// A FeedMessage made now, built up trip by trip.
struct Message {
  // The default argument is evaluated at each construction, so a message made after a change of
  // fixedNow carries the new time.
  rt::FeedMessage m;
  explicit Message(std::time_t made = fixedNow) {
    m.mutable_header()->set_gtfs_realtime_version("2.0");
    m.mutable_header()->set_timestamp(static_cast<std::uint64_t>(made));
  }
  // Each call adds a new entity, even for an id used before, so a case with several stops of one
  // trip keeps the returned reference. It points into m, and what is set through it is part of the
  // message. Without a startDate the field stays unset, which differs from an empty date.
  rt::TripUpdate& trip(const std::string& id, const std::string& startDate = "") {
    rt::FeedEntity* e = m.add_entity();
    // The entity is already counted here, so the ids run e1, e2 and so on, unique within the
    // message.
    e->set_id("e" + std::to_string(m.entity_size()));
    rt::TripUpdate* u = e->mutable_trip_update();
    u->mutable_trip()->set_trip_id(id);
    if (!startDate.empty()) u->mutable_trip()->set_start_date(startDate);
    return *u;
  }
  std::string bytes() const { return m.SerializeAsString(); }
};

// Updates are appended in the order of the calls, so callers add them in the order of the stops. A
// seq of 0 leaves stop_sequence unset, for a stop that is named by its stop_id instead.
rt::TripUpdate::StopTimeUpdate& stop(rt::TripUpdate& u, int seq) {
  rt::TripUpdate::StopTimeUpdate* s = u.add_stop_time_update();
  if (seq > 0) s->set_stop_sequence(static_cast<std::uint32_t>(seq));
  return *s;
}

class GtfsLive : public ::testing::Test {
 protected:
  // The clock is fixed at 05:30, before the first train, and must be set before a test builds a
  // Message. http_proxy is removed from the environment so that requests to the local server do
  // not go by way of a proxy.
  void SetUp() override {
    fixedNow = at(5, 30);
    liveclock = fixedclock;
    feed_ = writefeed(d_, livefeed());
    ::unsetenv("http_proxy");
    server_ = std::make_unique<FeedServer>(d_.path());
  }
  // The hook is global and would otherwise stay set for the tests that run later in this process.
  void TearDown() override { liveclock = nullptr; }
  // Writing the same name again replaces what the server hands out, which is how a test changes
  // the feed between two runs.
  void serve(const std::string& bytes, const std::string& name = "live.pb") { writefile(d_.path() / name, bytes); }
  std::string url(const std::string& name = "live.pb") const { return server_->url("files/" + name); }
  // The timetable of Quayside to Harbour Point with today a Wednesday.
  Result timetable(const std::vector<std::string>& more = {}) const {
    // The date is the day that at() gives by default, so the weekday rows are today's and can take
    // live times.
    return run(with({"timetable", feed_, "Quayside", "Harbour Point", "--date", "2026-12-23"}, more));
  }
  Result live() const { return timetable({"--realtime", url()}); }
  Result menu(const fs::path& dir, const std::vector<std::string>& more) const {
    return run(with({"menu", feed_, dir.string(), "--title", "Harbour", "Quayside", "Harbour Point", "--date",
                     "2026-12-23", "--realtime", url()},
                    more));
  }

  // Members are destroyed in reverse order, so the server goes before the folder it serves files
  // from.
  TempDir d_;
  std::string feed_;
  std::unique_ptr<FeedServer> server_;
};

// A row starts with d for weekdays or w for weekends and the hour of leaving, then the time
// itself: 07:00 is under d07, while a train running early at 06:58 moves to d06. The blank space
// before the arrival time is where a delay in minutes goes.
const std::vector<std::string> scheduled{
    "d0606:00 Harbour Point     06:20 Platform 1",
    "d0707:00 Harbour Point     07:20 Platform 2",
    "w0606:00 Harbour Point     06:20 Platform 1",
};

// The delay shown is that of leaving FROM; if that is on time, it is the delay at TO, as in the
// second case, where 120 seconds at the stop between give +2 and 06:22. Rows are sorted by the
// live time: T1, 70 minutes late, leaves at 07:10 and comes after T2 at 07:00.
TEST_F(GtfsLive, TimesAndTextsOfTodaysRows) {
  const struct {
    const char* name;
    std::function<void(Message&)> build;
    std::vector<std::string> rows;
  } cases[] = {
      {"a delay at FROM carries to TO",
       [](Message& m) { stop(m.trip("T1"), 1).mutable_departure()->set_delay(300); },
       {"d0606:05 Harbour Point  +5 06:25 Platform 1", scheduled[1], scheduled[2]}},
      {"a delay between them moves TO alone",
       [](Message& m) { stop(m.trip("T1"), 2).mutable_departure()->set_delay(120); },
       {"d0606:00 Harbour Point  +2 06:22 Platform 1", scheduled[1], scheduled[2]}},
      {"an update at TO overrides the delay carried",
       [](Message& m) {
         // 240 seconds at FROM give 06:04 and would carry to 06:24, but the update at TO has its
         // own 60 seconds, hence 06:21. The row still shows +4, the delay at FROM.
         auto& t = m.trip("T1");
         stop(t, 1).mutable_departure()->set_delay(240);
         stop(t, 3).mutable_arrival()->set_delay(60);
       },
       {"d0606:04 Harbour Point  +4 06:21 Platform 1", scheduled[1], scheduled[2]}},
      {"absolute times",
       [](Message& m) {
         // 06:07:30 is shown as 06:07 and +7: the seconds are dropped, not rounded. The arrival is
         // 11 minutes late, yet the delay shown is again that at FROM.
         auto& t = m.trip("T1");
         stop(t, 1).mutable_departure()->set_time(at(6, 7, 30));
         stop(t, 3).mutable_arrival()->set_time(at(6, 31));
       },
       {"d0606:07 Harbour Point  +7 06:31 Platform 1", scheduled[1], scheduled[2]}},
      {"a stop named by its stop_id",
       [](Message& m) {
         // With seq 0 there is no stop_sequence, so the stop can be matched by its id alone.
         auto& s = stop(m.trip("T1"), 0);
         s.set_stop_id("QS1");
         s.mutable_departure()->set_delay(180);
       },
       {"d0606:03 Harbour Point  +3 06:23 Platform 1", scheduled[1], scheduled[2]}},
      {"early",
       [](Message& m) { stop(m.trip("T2"), 1).mutable_departure()->set_delay(-120); },
       {scheduled[0], "d0606:58 Harbour Point  -2 07:18 Platform 2", scheduled[2]}},
      {"a train late enough to leave after the next keeps the order of leaving",
       [](Message& m) { stop(m.trip("T1"), 1).mutable_departure()->set_delay(70 * 60); },
       {scheduled[1], "d0707:10 Harbour Point +70 07:30 Platform 1", scheduled[2]}},
      {"a cancelled trip stays at its time",
       [](Message& m) {
         // No stop update is given: the relationship on the trip itself is enough. The row keeps
         // its times, and the word takes the place of the platform.
         m.trip("T1").mutable_trip()->set_schedule_relationship(rt::TripDescriptor::CANCELED);
       },
       {"d0606:00 Harbour Point     06:20 Cancelled", scheduled[1], scheduled[2]}},
      {"a skipped FROM",
       [](Message& m) {
         stop(m.trip("T2"), 1).set_schedule_relationship(rt::TripUpdate::StopTimeUpdate::SKIPPED);
       },
       {scheduled[0], "d0707:00 Harbour Point     07:20 Dep. skipped", scheduled[2]}},
      {"a skipped TO",
       [](Message& m) {
         // The delay of 60 seconds would make it 06:01, but a row marked as skipped keeps its
         // timetable times.
         auto& t = m.trip("T1");
         stop(t, 1).mutable_departure()->set_delay(60);
         stop(t, 3).set_schedule_relationship(rt::TripUpdate::StopTimeUpdate::SKIPPED);
       },
       {"d0606:00 Harbour Point     06:20 Arr. skipped", scheduled[1], scheduled[2]}},
      {"no data at FROM stops the delay before it",
       [](Message& m) {
         auto& t = m.trip("T1");
         stop(t, 1).set_schedule_relationship(rt::TripUpdate::StopTimeUpdate::NO_DATA);
       },
       scheduled},
      {"an unknown trip changes nothing",
       [](Message& m) { stop(m.trip("T9"), 1).mutable_departure()->set_delay(300); }, scheduled},
      {"another service day's run changes nothing",
       [](Message& m) { stop(m.trip("T1", "20261222"), 1).mutable_departure()->set_delay(300); }, scheduled},
      {"today's run named by its date",
       [](Message& m) { stop(m.trip("T1", "20261223"), 1).mutable_departure()->set_delay(300); },
       {"d0606:05 Harbour Point  +5 06:25 Platform 1", scheduled[1], scheduled[2]}},
      {"the other day type's rows are not today's",
       [](Message& m) { stop(m.trip("T3"), 1).mutable_departure()->set_delay(300); }, scheduled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Message m;
    c.build(m);
    serve(m.bytes());
    const Result r = live();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trainlines(r.out), c.rows);
    // This is expected in the cases without any change too: a feed that was read and matched no
    // row still counts as used, with status 0.
    EXPECT_NE(r.err.find("live times of Wednesday 2026-12-23"), std::string::npos) << r.err;
  }
}

TEST_F(GtfsLive, AFeedThatCannotBeUsedWritesTheTimetableWithStatus3) {
  // The run without live times is the yardstick: each case below must write exactly the same
  // output and differ only in status and message.
  const Result plain = timetable();
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(trainlines(plain.out), scheduled);
  Message late;
  stop(late.trip("T1"), 1).mutable_departure()->set_delay(300);
  // 660 seconds old, just past the 600 allowed by default.
  Message stale(fixedNow - 11 * 60);
  stop(stale.trip("T1"), 1).mutable_departure()->set_delay(300);
  // 100 seconds old passes the default age, so its case sets a limit of 60 to have it refused.
  Message older(fixedNow - 100);
  Message unstamped;
  unstamped.m.mutable_header()->clear_timestamp();
  std::string cut = late.bytes();
  // The last entity states its length in front, so with 3 bytes missing it runs past the end of
  // the data and cannot be parsed.
  cut.resize(cut.size() - 3);
  const struct {
    const char* name;
    std::string body;  // empty: not served
    std::vector<std::string> more;
    const char* says;
  } cases[] = {
      {"stale", stale.bytes(), {}, "the live feed is 11 minutes old, more than --realtime-max-age allows (600 seconds)"},
      {"stale by a shorter age", older.bytes(), {"--realtime-max-age", "60"},
       "is 100 seconds old, more than --realtime-max-age allows (60 seconds)"},
      {"no time stamp", unstamped.bytes(), {}, "its header gives no timestamp"},
      {"a page", "<html><body>No feed here</body></html>\n", {}, "not a GTFS-Realtime FeedMessage"},
      {"cut short", cut, {}, "not a GTFS-Realtime FeedMessage"},
      {"empty", std::string("\0", 0), {}, "not a GTFS-Realtime FeedMessage: it has no header"},
      {"404", "", {}, "the server answered 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the 404 case would still find the file of the case before it. Removing a file
    // that is not there is no error, so the first round passes too.
    fs::remove(d_.path() / "live.pb");
    // The bodies of the empty and the 404 case are both empty, so the name decides which is served
    // as a file of no bytes and which is not there at all.
    if (c.body.size() > 0 || std::string(c.name) == "empty") serve(c.body);
    const Result r = timetable(with({"--realtime", url()}, c.more));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": written without live times\n"), std::string::npos) << r.err;
  }
  // A file path is read as the URL is.
  serve(late.bytes());
  const Result path = timetable({"--realtime", (d_.path() / "live.pb").string()});
  EXPECT_EQ(path.status, 0) << path.err;
  EXPECT_EQ(trainlines(path.out)[0], "d0606:05 Harbour Point  +5 06:25 Platform 1");
}

TEST_F(GtfsLive, WithoutRealtimeTheFilesAreAsBefore) {
  // Today's rows carry the calls they were made from; nothing of that is
  // written without live times.
  Message m;
  // A usable feed that holds a header but no trip update, so the second run goes through the live
  // path without changing a row.
  serve(m.bytes());
  const fs::path a = d_.path() / "a", b = d_.path() / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  const Result plain = run({"menu", feed_, a.string(), "--title", "Harbour", "Quayside", "Harbour Point", "--date",
                            "2026-12-23"});
  const Result none = menu(b, {});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(none.status, 0) << none.err;
  for (const auto& e : fs::directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(readfile(e.path()), readfile(b / e.path().filename())) << e.path();
  }
}

// Every file of a folder: its bytes, inode and time stamp.
std::map<std::string, std::tuple<std::string, ino_t, long long>> stamps(const fs::path& dir) {
  // Keyed by file name, so two results compare equal whatever order the folder is walked in.
  std::map<std::string, std::tuple<std::string, ino_t, long long>> all;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    // Equal bytes would not show a rewrite. A file replaced by a new one has another inode, and
    // one written in place has another time, taken here in nanoseconds so that quick runs differ.
    all[e.path().filename().string()] = {readfile(e.path()), st.st_ino,
                                         st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return all;
}

TEST_F(GtfsLive, TheSameLiveStateTwiceRewritesNothing) {
  const fs::path dir = d_.path() / "display";
  Message m;
  stop(m.trip("T1"), 1).mutable_departure()->set_delay(300);
  serve(m.bytes());
  const Result first = menu(dir, {});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(trainlines(readfile(dir / "quayharb.dat"))[0], "d0606:05 Harbour Point  +5 06:25 Platform 1");
  const auto before = stamps(dir);
  // A feed made later, saying the same.
  fixedNow += 30;
  Message again;
  stop(again.trip("T1"), 1).mutable_departure()->set_delay(300);
  serve(again.bytes());
  const Result second = menu(dir, {});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("are unchanged: nothing written"), std::string::npos) << second.err;
  EXPECT_EQ(stamps(dir), before);
  // A stale feed puts the timetable's times back, with status 3.
  fixedNow += 3600;
  const Result stale = menu(dir, {});
  EXPECT_EQ(stale.status, 3) << stale.err;
  EXPECT_EQ(trainlines(readfile(dir / "quayharb.dat")), scheduled);
}

TEST_F(GtfsLive, EveryAndMaxAgeAreJudgedOnTheCommandLine) {
  // 14 and 3601 lie just outside the range on either side. The URL x leads nowhere, but status 2
  // and these messages show that the arguments are refused before it matters.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--every", "14", "--realtime", "x"}, "--every: '14' is not a number of seconds from 15 to 3600"},
      {{"--every", "3601", "--realtime", "x"}, "from 15 to 3600"},
      {{"--every", "60"}, "--every needs --realtime URL"},
      {{"--realtime-max-age", "60"}, "--realtime-max-age needs --realtime URL"},
      {{"--realtime-max-age", "1m", "--realtime", "x"}, "is not a number of seconds"},
  };
  for (const auto& c : cases) {
    const Result r = run(with({"menu", feed_, (d_.path() / "m").string(), "--title", "H", "Quayside", "Harbour Point"},
                              c.args));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The URL is a working one here, so --every is all there is to refuse: it belongs to menu, not
  // to timetable.
  const Result timetableEvery = timetable({"--realtime", url(), "--every", "60"});
  EXPECT_EQ(timetableEvery.status, 2);
  EXPECT_NE(timetableEvery.err.find("--every is not an option of timetable"), std::string::npos) << timetableEvery.err;
}

// The program itself, run by its binary with --every, until SIGTERM.
TEST_F(GtfsLive, TheLoopPicksUpAChangedFeed) {
  // The program runs as a process of its own and goes by the real clock, which the hook here
  // cannot reach. The messages are therefore stamped with the real time, or their age would be
  // wrong.
  liveclock = nullptr;
  const fs::path dir = d_.path() / "display";
  Message first(std::time(nullptr));
  stop(first.trip("T1"), 1).mutable_departure()->set_delay(300);
  stop(first.trip("T3"), 1).mutable_departure()->set_delay(300);
  serve(first.bytes());
  std::vector<std::string> args{QUAYWISE_GTFS_BINARY, "menu", feed_, dir.string(), "--title", "Harbour", "Quayside",
                                "Harbour Point", "--nearest", "--realtime", url(), "--every", "15"};
  // The pointers lead into the strings of args, which must stay as they are until the program has
  // been started. The list ends with a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = d_ / "loop.log";
  // Descriptor 2 is the error stream; its text goes to a file so that a failed wait can show what
  // the program said.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const fs::path file = dir / "quayharb.dat";
  // Looks ten times a second and returns as soon as the text is there, so the seconds are only an
  // upper bound. The file may not exist yet in the first rounds.
  auto waitfor = [&](const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (fs::exists(file) && readfile(file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  // Today's T1 or T3, whichever runs today, is 5 minutes late.
  EXPECT_TRUE(waitfor("+5", 10)) << readfile(log);
  Message second(std::time(nullptr));
  stop(second.trip("T1"), 1).mutable_departure()->set_delay(600);
  stop(second.trip("T3"), 1).mutable_departure()->set_delay(600);
  serve(second.bytes());
  // The wait is longer than the 15 seconds between two rounds, so at least one round falls within
  // it after the feed was changed.
  EXPECT_TRUE(waitfor("+10", 25)) << readfile(log);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The loop does not end by itself: the process must have died of the signal, not exited with a
  // status earlier.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // The text +10 does not contain +5, so a match here could only be a delay left from the first
  // feed.
  EXPECT_EQ(readfile(file).find("+5"), std::string::npos);
}

}  // namespace
}  // namespace quaywise::gtfs::testing
