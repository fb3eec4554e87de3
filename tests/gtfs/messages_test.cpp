/*
 * Feeds text with control and invisible characters through the program and checks that what it
 * prints holds none of them raw. The strings below come in pairs, the raw text put into a table
 * and the spelling expected in the output. Whole runs cover error messages and the stops listing;
 * quoted and ShownLines are also tested directly, the one for cutting long fields, the other for
 * text that arrives in pieces. expectshown goes over complete output line by line, so a stray
 * control outside the phrase searched for is found as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "text/printable.h"
#include "gtfs/cli/tell.h"
#include "gtfs/read/message.h"
#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

// Added after the arguments of each case, so that the cases name only the command and its stops.
const std::vector<std::string> dates{"--weekday", "2026-12-23", "--weekend", "2026-12-26"};

// A title sequence, a bell, CSI as a C1 control, a right-to-left override,
// a line break, the line and paragraph separators, a zero width space and
// a byte order mark.
const std::string controls = "\x1b]2;owned\x07\xc2\x9b""31m\xe2\x80\xae""ab\ncd";
// A hex escape takes in every hex digit that follows, so the literal is closed and opened again
// before letters such as e and f, which would otherwise become part of the byte.
const std::string unseen = "\xe2\x80\xa8""e\xe2\x80\x8b""f\xef\xbb\xbf""g\xe2\x80\xa9""h";
const std::string hostile = controls + unseen;
// The expected spelling: each byte of a control becomes a backslash, x and two capital hex digits,
// while a line break becomes a space.
const std::string controlsSpelled = "\\x1B]2;owned\\x07\\xC2\\x9B31m\\xE2\\x80\\xAEab cd";
// The line and paragraph separators become a space as well; the zero width space and the byte
// order mark are spelled byte by byte.
const std::string unseenSpelled = " e\\xE2\\x80\\x8Bf\\xEF\\xBB\\xBFg h";
const std::string spelled = controlsSpelled + unseenSpelled;

// Every line holds only what a terminal shows as it is.
void expectshown(const std::string& text, const std::string& what) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    // Without a further line break nl is npos, and substr cuts the huge length down to the rest of
    // the text.
    const std::string line = text.substr(at, nl - at);
    EXPECT_EQ(printable(line), line) << what;
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
}

TEST(GtfsMessages, FeedTextReachesNoMessageAsAControl) {
  const struct {
    const char* what;
    std::function<void(Tables&)> change;
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {"a stop name in the lines that tell a pair's trains",
       [](Tables& t) { t["stops.txt"] += "ZZ,\"" + hostile + "\",0,,\n"; t["stop_times.txt"] += "T1,06:30:00,06:30:00,ZZ,4\n"; },
       {"timetable", "QS", "ZZ"}, 0, "Quayside to " + spelled + ": weekdays as on"},
      {"a stop name in a list of candidates",
       [](Tables& t) { t["stops.txt"] += "ZZ,\"Mill " + hostile + "\",0,,\n"; },
       {"timetable", "Mill", "HP"}, 2, "ZZ  Mill " + spelled + " (stop)"},
      {"a stop id in a list of candidates",
       [](Tables& t) { t["stops.txt"] += "\"" + hostile + "\",Mill Lane,0,,\n"; },
       {"timetable", "Mill", "HP"}, 2, "\n  " + spelled + "  Mill Lane (stop)"},
      {"a quoted field",
       [](Tables& t) { t["calendar.txt"] += "X,1,1,1,1,1,0,0,\"" + hostile + "\",20271231\n"; },
       {"timetable", "QS", "HP"}, 1, "column start_date: '" + spelled + "' is not a date"},
      {"a quoted trip id",
       [](Tables& t) { t["stop_times.txt"] += "\"" + hostile + "\",06:30:00,06:30:00,QS1,1\n"; },
       {"timetable", "QS", "HP"}, 1, "the trip '" + spelled + "' is not in trips.txt"},
      {"a note on a trip left out",
       [](Tables& t) {
         t["stops.txt"] += "ZZ,\"" + hostile + "\",0,,\n";
         t["trips.txt"] += "R1,WK,T2,x\n";
         // T2 is the one trip that reaches ZZ and has no time there, so no train is left for the
         // pair and the run ends with status 1.
         t["stop_times.txt"] += "T2,07:00:00,07:00:00,QS1,1\nT2,,,ZZ,2\n";
       },
       {"timetable", "QS", "ZZ"}, 1, "gives it no time at " + spelled},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    c.change(t);
    TempDir d;
    // The command comes first, then the path of the feed, then the remaining arguments of the
    // case.
    std::vector<std::string> a{c.args[0], writefeed(d, t)};
    a.insert(a.end(), c.args.begin() + 1, c.args.end());
    a.insert(a.end(), dates.begin(), dates.end());
    const Result r = run(a);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    expectshown(r.err, c.what);
  }
}

TEST(GtfsMessages, AQuotedFieldIsCutAfterSixtyCharacters) {
  const struct {
    std::string field;
    std::string shown;
  } cases[] = {
      {std::string(60, 'x'), "'" + std::string(60, 'x') + "'"},
      {std::string(61, 'x'), "'" + std::string(60, 'x') + "\xe2\x80\xa6'"},
      // characters, not bytes: no letter is cut in two
      {std::string(59, 'x') + "\xc3\xbc\xc3\xbc", "'" + std::string(59, 'x') + "\xc3\xbc\xe2\x80\xa6'"},
      {"a\r\nb\tc", "'a  b c'"},
      {"", "''"},
  };
  // The third case has 61 characters in 63 bytes: 59 x and the first ü are kept, the second gives
  // way to the ellipsis. A carriage return and a line feed become one space each.
  for (const auto& c : cases) EXPECT_EQ(gtfs::quoted(c.field), c.shown);

  // A field of hundreds of kilobytes gives a message of one short line.
  Tables t = basefeed();
  // 819200 digits stay under the 1 MiB a record may have, so the date check is reached and its
  // message is the one to be cut.
  t["calendar.txt"] += "X,1,1,1,1,1,0,0," + std::string(800 << 10, '7') + ",20271231\n";
  TempDir d;
  const Result r = run({"timetable", writefeed(d, t), "QS", "HP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'" + std::string(60, '7') + "\xe2\x80\xa6' is not a date"), std::string::npos) << r.err.substr(0, 300);
  EXPECT_LT(r.err.size(), 300u);
}

TEST(GtfsMessages, EveryLineWrittenAsMessagesIsShownWhole) {
  std::ostringstream err;
  {
    // Both objects end with the inner block, before err is read, so text without a closing line
    // break must have been passed on by then.
    ShownLines shown(err);
    std::ostream messages(&shown);
    // pieces that cut a sequence and a character in two
    messages << "quaywise-gtfs: a\x1b" << "]2;t\x07\n" << "b\xe2\x80" << "\xae" << "c\xc2" << "\x9b" << 5 << "\n";
    // The flush falls between the two bytes of ü. The first must be held back until the second
    // arrives, or it would be spelled out as a broken character.
    messages << std::flush << "\xc3" << std::flush << "\xbc\x1b";
  }
  EXPECT_EQ(err.str(), "quaywise-gtfs: a\\x1B]2;t\\x07\nb\\xE2\\x80\\xAEc\\xC2\\x9B5\n\xc3\xbc\\x1B");
}

TEST(GtfsMessages, StopsListsNoControl) {
  Tables t = basefeed();
  t["stops.txt"] += "\"Z\x1bZ\",\"Dock " + hostile + "\",0,\"\xe2\x80\xaeQS\",\"\xc2\x85\"\n";
  // A route and a headsign call there (the column of headsigns holds 60
  // bytes).
  t["routes.txt"] += "RX,\"" + hostile + "\",,3\n";
  // The full text takes 74 bytes once spelled, too many for the 60 of this column; this half takes
  // 30 and is shown whole.
  t["trips.txt"] += "RX,WK,TX,\"" + unseen + "\"\n";
  t["stop_times.txt"] += "TX,07:00:00,07:00:00,\"Z\x1bZ\",1\nTX,07:10:00,07:10:00,HP1,2\n";
  TempDir d;
  const Result r = run({"stops", writefeed(d, t), "dock"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Tabs part the seven columns, so raw tabs or line breaks from the feed would break the table.
  // The search for dock also finds Dock.
  EXPECT_EQ(r.out, "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\nZ\\x1BZ\tDock " + spelled +
                       "\tplatform\t\\xE2\\x80\\xAEQS\t\\xC2\\x85\t" + spelled + "\t" + unseenSpelled + "\n");
}

}  // namespace
}  // namespace quaywise::gtfs::testing
