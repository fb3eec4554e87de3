#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "text/cp437.h"
#include "gtfs/read/csv.h"
#include "gtfs/read/cutter.h"
#include "gtfs/read/dates.h"
#include "gtfs/names/text.h"
#include "gtfs/read/usageerror.h"

namespace quaywise::gtfs {
namespace {

// Hands out its bytes a few at a time, so records cross buffer refills.
class Trickle : public ByteSource {
 public:
  // step has to be at least 1, since a read that gives 0 bytes means the end. Ten bytes with a
  // step of 4 come as 4, 4, 2, then 0.
  Trickle(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t k = std::min({n, step_, bytes_.size() - at_});
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// The column names come first in the result, then the records; without a header the result is
// empty. lines gets an entry for each record but none for the header.
std::vector<std::vector<std::string>> records(const std::string& bytes, std::size_t step, std::vector<long>* lines = nullptr) {
  CsvReader r(std::make_unique<Trickle>(bytes, step), "t.txt");
  std::vector<std::vector<std::string>> out;
  if (!r.header()) return out;
  out.emplace_back(r.columns());
  while (r.next()) {
    std::vector<std::string> rec;
    for (int i = 0; i < static_cast<int>(r.columns().size()); ++i) rec.emplace_back(r.field(i));
    out.push_back(rec);
    if (lines != nullptr) lines->push_back(r.line());
  }
  return out;
}

TEST(CsvReader, ReadsEveryLegalShape) {
  using R = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::string bytes;
    R want;
  };
  // Read one byte at a time, the byte-order mark, each CR LF and each doubled quote are split
  // between reads. The mark is a literal of its own because the a after it would be taken into the
  // last hex escape.
  const Case cases[] = {
      {"LF", "a,b\n1,2\n3,4\n", R{{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"CR LF", "a,b\r\n1,2\r\n3,4\r\n", R{{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"byte-order mark", "\xEF\xBB\xBF" "a,b\n1,2\n", R{{"a", "b"}, {"1", "2"}}},
      {"no line end at the end", "a,b\n1,2", R{{"a", "b"}, {"1", "2"}}},
      {"blank lines skipped", "a,b\n\n1,2\r\n\r\n", R{{"a", "b"}, {"1", "2"}}},
      {"empty fields", "a,b,c\n,,\n1,,3\n", R{{"a", "b", "c"}, {"", "", ""}, {"1", "", "3"}}},
      {"short record", "a,b,c\n1\n", R{{"a", "b", "c"}, {"1", "", ""}}},
      {"quoted comma", "a,b\n\"x,y\",2\n", R{{"a", "b"}, {"x,y", "2"}}},
      {"doubled quote", "a,b\n\"say \"\"hi\"\"\",2\n", R{{"a", "b"}, {"say \"hi\"", "2"}}},
      {"line break inside quotes", "a,b\n\"one\r\ntwo\",2\r\n3,4\r\n", R{{"a", "b"}, {"one\r\ntwo", "2"}, {"3", "4"}}},
      {"quoted empty field last", "a,b\n1,\"\"\n", R{{"a", "b"}, {"1", ""}}},
      {"quoted header", "\"a\",\"b\"\n1,2\n", R{{"a", "b"}, {"1", "2"}}},
      {"header only", "a,b\r\n", R{{"a", "b"}}},
      {"blanks around header names", " a , b\n1,2\n", R{{"a", "b"}, {"1", "2"}}},
  };
  for (const Case& c : cases)
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20})
      EXPECT_EQ(records(c.bytes, step), c.want) << c.what << ", read " << step << " bytes at a time";
}

TEST(CsvReader, CountsLinesAcrossQuotedLineBreaks) {
  std::vector<long> lines;
  records("a,b\n1,2\n\"x\ny\nz\",3\n4,5\n", 2, &lines);
  EXPECT_EQ(lines, (std::vector<long>{2, 3, 6}));
}

TEST(CsvReader, RecordsLongerThanTheBufferStayWhole) {
  const std::string big(400 << 10, 'x');
  const auto r = records("a,b\n" + big + ",\"" + big + "\"\n1,2\n", 1 << 16);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1][0].size(), big.size());
  EXPECT_EQ(r[1][1].size(), big.size());
  EXPECT_EQ(r[2], (std::vector<std::string>{"1", "2"}));
}

TEST(CsvReader, AnUnterminatedQuoteNamesFileLineAndColumn) {
  CsvReader r(std::make_unique<Trickle>("a,b\n1,2\n3,\"open\n4,5\n", 4), "t.txt");
  ASSERT_TRUE(r.header());
  ASSERT_TRUE(r.next());
  try {
    r.next();
    FAIL() << "no error";
  } catch (const FeedError& e) {
    EXPECT_STREQ(e.what(), "t.txt:3: column b: the quoted field that begins on line 3 is never closed");
  }
}

TEST(CsvReader, AQuoteOpenOnALaterLineOfTheRecordIsNamedThere) {
  CsvReader r(std::make_unique<Trickle>("a,b,c\n1,\"x\ny\",\"open\n4,5\n", 4), "t.txt");
  ASSERT_TRUE(r.header());
  try {
    r.next();
    FAIL() << "no error";
  } catch (const FeedError& e) {
    EXPECT_STREQ(e.what(), "t.txt:2: column c: the quoted field that begins on line 3 is never closed");
  }
}

TEST(CsvReader, AQuoteLeftOpenDoesNotTakeInTheWholeFile) {
  // 80 MiB after a quote that never closes: the reader stops at 1 MiB.
  class Endless : public ByteSource {
   public:
    std::size_t read(char* buf, std::size_t n) override {
      if (left_ == 0) return 0;
      const std::size_t k = std::min(n, left_);
      std::memset(buf, 'x', k);
      if (first_) std::memcpy(buf, "a\n\"", 3), first_ = false;
      left_ -= k;
      return k;
    }

   private:
    std::size_t left_ = 80u << 20;
    bool first_ = true;
  };
  CsvReader r(std::make_unique<Endless>(), "stop_times.txt");
  ASSERT_TRUE(r.header());
  try {
    r.next();
    FAIL() << "no error";
  } catch (const FeedError& e) {
    EXPECT_STREQ(e.what(), "stop_times.txt:2: the record runs past 1 MiB, the longest a table may hold (a line without "
                           "end, or a quoted field never closed?)");
  }
}

TEST(CsvReader, TextMustBeUtf8) {
  // The bad ones break different rules: FF never occurs in UTF-8, C3 and E2 82 stop before their
  // last byte, C0 AF spells a slash in more bytes than it needs, ED A0 80 is the surrogate U+D800,
  // and F4 90 80 80 lies past U+10FFFF.
  const struct {
    std::string field;
    bool good;
  } cases[] = {{"Zürich", true},      {"plain", true},         {"\xff", false},       {"\xc3", false},
               {"\xc0\xaf", false},   {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"🚆", true},
               {"\xe2\x82", false}};
  for (const auto& c : cases) {
    CsvReader r(std::make_unique<Trickle>("name\n" + c.field + "\n", 100), "stops.txt");
    ASSERT_TRUE(r.header());
    // next() takes the record whatever its bytes are; the check comes when text() asks for the
    // field.
    ASSERT_TRUE(r.next());
    if (c.good) {
      EXPECT_EQ(r.text(0), c.field);
    } else {
      EXPECT_THROW(r.text(0), FeedError) << c.field;
    }
  }
}

TEST(GtfsTime, ReadsHoursMinutesSeconds) {
  // Hours may pass 24, for trips that run after midnight: 24:10:00 gives 87000 seconds. Empty or
  // blank text gives -1 and malformed text -2, so callers can tell a missing time from a wrong
  // one.
  const struct {
    const char* text;
    int seconds;
  } cases[] = {{"08:05:00", 8 * 3600 + 300}, {"8:05:00", 8 * 3600 + 300}, {" 8:05:09 ", 8 * 3600 + 309},
               {"24:10:00", 24 * 3600 + 600}, {"49:00:00", 49 * 3600},     {"00:00:00", 0},
               {"", -1},                      {"  ", -1},                  {"25:61:00", -2},
               {"10:00:60", -2},              {"10:0:00", -2},             {"10:00", -2},
               {"ab:cd:ef", -2},              {"-1:00:00", -2},            {"10:00:00x", -2}};
  for (const auto& c : cases) EXPECT_EQ(parsetime(c.text), c.seconds) << "'" << c.text << "'";
}

TEST(CodePage437, KeepsWhatItHasAndTransliteratesTheRest) {
  const struct {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"Quayside", "Quayside"},
      {"Genève", "Gen\x8Ave"},
      {"Gene\xCC\x80ve", "Gen\x8Ave"},  // decomposed è
      {"Zürich Straße", "Z\x81rich Stra\xE1" "e"},
      {"Łódź", "L\xA2" "dz"},
      {"Łazienki", "Lazienki"},
      {"Győr", "Gyor"},
      {"Gare–Bercy", "Gare-Bercy"},
      {"Москва", "Moskva"},
      {"Αθήνα", "Athena"},
      {"Ñandú", "\xA5" "and\xA3"},
      {"£5", "\x9C" "5"},
      {"Gate 🛫", "Gate ?"},
      {"tab\there", "tab here"},
      {"two\r\nlines\nend", "two lines end"},
      // the line and paragraph separators are line breaks; invisible
      // format characters (a zero width space, a byte order mark, a soft
      // hyphen, a word joiner) show nothing, on their own or beside text
      // ICU transliterates
      {"a\u2028b\u2029c", "a b c"},
      {"Haupt\u200Bbahnhof\uFEFF", "Hauptbahnhof"},
      {"Bahn\u00ADhof\u2060", "Bahnhof"},
      {"\u041C\u200B\u0438\u0440", "Mir"},
      {"µm", "\xE6m"},
      {"bell\x07", "bell?"},
      {"del\x7F", "del?"},
  };
  for (const auto& c : cases) EXPECT_EQ(tocp437(c.utf8), c.cp437) << c.utf8;
}

// Only names that need ICU are handed to it: the code page's own
// characters, accented Latin letters and the common dashes and quotation
// marks never reach it; decomposed accents do, but skip its
// transliterator, which is made for the first name that needs it.
TEST(CodePage437, ReachesForIcuOnlyWhenTheCodePageLacksACharacter) {
  // The counts go by name, not by character: the Greek name of five letters counts 1. They are
  // compared as differences because the counters run on from case to case.
  const struct {
    const char* utf8;
    const char* cp437;
    std::size_t icu, transliterated;
  } cases[] = {
      {"Quayside", "Quayside", 0, 0},
      {"Zürich Straße", "Z\x81rich Stra\xE1" "e", 0, 0},
      {"Gare – Évry", "Gare - \x90vry", 0, 0},
      {"‘A’ “B” „C“ D…", "'A' \"B\" ,,C\" D...", 0, 0},
      {"Rue d’Ulm—Nord", "Rue d'Ulm-Nord", 0, 0},
      {"Łódź–Kaliska", "L\xA2" "dz-Kaliska", 1, 1},
      {"two\r\nlines\tend", "two lines end", 0, 0},
      {"£5 ½ ░", "\x9C" "5 \xAB \xB0", 0, 0},
      {"bell\x07\x1F", "bell? ", 0, 0},
      {"Gene\xCC\x80ve", "Gen\x8Ave", 1, 0},
      {"Győr Čerheim", "Gyor Cerheim", 0, 0},
      {"Łódź", "L\xA2" "dz", 1, 1},
      {"Αθήνα", "Athena", 1, 1},
      {"ok\xFF", "ok?", 1, 1},
  };
  for (const auto& c : cases) {
    const TextCounts before = textcounts();
    EXPECT_EQ(tocp437(c.utf8), c.cp437) << c.utf8;
    const TextCounts after = textcounts();
    EXPECT_EQ(after.icu - before.icu, c.icu) << c.utf8;
    EXPECT_EQ(after.transliterated - before.transliterated, c.transliterated) << c.utf8;
  }
}

// One character of the Basic Multilingual Plane as UTF-8.
std::string utf8char(char32_t c) {
  std::string b;
  appendutf8(b, c);
  return b;
}

TEST(CodePage437, NeverWritesAControlByte) {
  std::string all;
  // Starts at 1 to leave out the zero byte, and passes over the surrogates, which have no UTF-8
  // form.
  for (char32_t c = 1; c < 0x3000; ++c)
    if (c < 0xD800 || c > 0xDFFF) all += utf8char(c);
  for (const char ch : tocp437(all)) {
    // char may be signed; without the cast, bytes from 128 on would be negative and fail the
    // check.
    const auto c = static_cast<unsigned char>(ch);
    ASSERT_TRUE(c >= 32 && c != 127) << "byte " << static_cast<int>(c);
  }
}

// The characters of the plane that ICU writes alike wherever they stand
// (no transliteration), with what it makes of each: the lines of
// src/gtfs/names/plainchars.inc.
std::vector<std::pair<char32_t, std::string>> plainchars() {
  std::vector<std::pair<char32_t, std::string>> chars;
  // Goes upward, so the result is sorted by character. The comparison with ICU below relies on
  // that.
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string one = utf8char(c);
    // Taken before the conversion: if the count has moved afterwards, the character went through
    // the transliterator and is left out.
    const TextCounts before = textcounts();
    std::string out = tocp437icu(one);
    if (textcounts().transliterated != before.transliterated) continue;
    // The code page's own characters, its Greek letters apart.
    bool held = false;
    for (int b = 128; b < 256; ++b) held = held || cp437glyph(static_cast<std::uint8_t>(b)) == c;
    // A character that the code page holds is left out, as é is, unless it lies from U+0370 to
    // U+03FF.
    if (!held || (c >= 0x370 && c < 0x400)) chars.emplace_back(c, std::move(out));
  }
  return chars;
}

std::string plaincharslines(const std::vector<std::pair<char32_t, std::string>>& chars) {
  std::string lines =
      "// Written by gtfs_tests --gtest_filter=CodePage437.CharactersWrittenWithoutIcu* with\n"
      "// QUAYWISE_WRITE_PLAIN_CHARS set to this file: what ICU makes of each character.\n";
  for (const auto& [c, text] : chars) {
    char code[16];
    std::snprintf(code, sizeof code, "{0x%04X, \"", static_cast<unsigned>(c));
    lines += code;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char ch = text[i];
      const auto b = static_cast<unsigned char>(ch);
      if (ch == '"' || ch == '\\') {
        lines += '\\';
        lines += ch;
      } else if (b < 32 || b >= 127) {
        // Bytes outside printable ASCII become hex escapes. When 8A comes before an e, the literal
        // is closed and opened again, or the e would be read as part of the escape.
        char e[16];
        std::snprintf(e, sizeof e, "\\x%02X", b);
        lines += e;
        // A hex digit after it would lengthen the escape.
        if (i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) lines += "\" \"";
      } else {
        lines += ch;
      }
    }
    lines += "\"},\n";
  }
  return lines;
}

// Names of the characters written without ICU come out as ICU would write
// them, each alone and beside letters, accents, blanks, line breaks and
// scripts it transliterates. QUAYWISE_WRITE_PLAIN_CHARS=FILE writes the
// table anew (after an ICU upgrade that changes it).
TEST(CodePage437, CharactersWrittenWithoutIcuComeOutAsIcuWritesThem) {
  const auto chars = plainchars();
  if (const char* path = std::getenv("QUAYWISE_WRITE_PLAIN_CHARS")) {
    std::ofstream(path, std::ios::binary) << plaincharslines(chars);
    GTEST_SKIP() << "wrote " << path;
  }
  // With a list that is empty or nearly so, the checks on listed characters would pass without
  // testing anything.
  ASSERT_GT(chars.size(), 500u);
  // Walks through chars in step with c. Both go upward, so one comparison tells whether c is
  // listed.
  std::size_t next = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool listed = next < chars.size() && chars[next].first == c;
    next += listed ? 1 : 0;
    const std::string one = utf8char(c);
    // Compared again before tocp437icu is called, so only the work of tocp437 is counted.
    const TextCounts before = textcounts();
    const std::string out = tocp437(one);
    // ASCII and the code page's own characters never reach ICU either.
    const auto code = static_cast<unsigned>(c);
    if (listed) {
      EXPECT_EQ(textcounts().icu, before.icu) << "U+" << std::hex << code << " reached ICU";
    }
    EXPECT_EQ(out, tocp437icu(one)) << "U+" << std::hex << code;
  }
  // Letters, combining marks that may join the character before them, blanks, line breaks, a dash
  // and the bell. A character that comes out right alone could still come out differently beside
  // one of these.
  const char* beside[] = {"e", "\xC3\xA9", "\xC5\x91", "\xCC\x81", "\xCC\xA3", "\xC5\x81", "\xCE\xB1",
                          " ", "\r\n", "\r", "\xE2\x80\x93", "\xE1\xBA\xA1", "\xC3\x9F", "\x07"};
  for (const auto& [c, text] : chars) {
    const std::string one = utf8char(c);
    for (const char* b : beside)
      for (const std::string& name : {b + one, one + b, "A" + one + one + "z"})
        ASSERT_EQ(tocp437(name), tocp437icu(name)) << "U+" << std::hex << static_cast<unsigned>(c) << " in " << name;
  }
}

TEST(Dates, WeekdaysAndText) {
  EXPECT_EQ(isodate(parsedate("2026-12-23", "--date")), "2026-12-23");
  EXPECT_STREQ(dayname(parsedate("2026-12-23", "--date")), "Wednesday");
  EXPECT_STREQ(dayname(parsedate("2024-02-29", "--date")), "Thursday");
  for (const char* bad : {"2026-13-01", "2026-02-29", "20261223", "2026-1-23", "", "2026-12-23x"})
    EXPECT_THROW(parsedate(bad, "--date"), UsageError) << bad;
}

}  // namespace
}  // namespace quaywise::gtfs

namespace quaywise::gtfs {
namespace {

namespace cutting {

// The reader's records, each as its line and fields.
void drain(CsvReader& r, std::vector<std::string>& out) {
  // Appends to the caller's list, so when next() throws, the records before the fault are already
  // there and the caller can put the message after them.
  while (r.next()) {
    std::string rec = std::to_string(r.line());
    for (int i = 0; i < static_cast<int>(r.columns().size()); ++i) rec += "|" + std::string(r.field(i));
    out.push_back(rec);
  }
}

// Records or the error of one reader over the whole text.
std::vector<std::string> whole(const std::string& bytes) {
  std::vector<std::string> out;
  CsvReader r(std::make_unique<Trickle>(bytes, 7), "t.txt");
  try {
    r.header();
    drain(r, out);
  } catch (const FeedError& e) {
    out.push_back(e.what());
  }
  return out;
}

// The same through pieces of about size bytes, each read by a reader of its own.
std::vector<std::string> pieces(const std::string& bytes, std::size_t size) {
  std::vector<std::string> out;
  // Reads the header only. The rows go on to the Cutter through rest(), together with the number
  // of the line they start on.
  CsvReader head(std::make_unique<Trickle>(bytes, 7), "t.txt");
  try {
    head.header();
    Cutter cutter(head.rest(), head.nextline(), size);
    for (Piece p; cutter.cut(p);) {
      CsvReader r(std::make_unique<Trickle>(p.bytes, 5), "t.txt");
      // r reads no header of its own. follow() has it carry on from head at the line where the
      // piece begins, so that columns, line numbers and messages match those of the whole reading.
      r.follow(head, p.line);
      drain(r, out);
    }
  } catch (const FeedError& e) {
    out.push_back(e.what());
  }
  return out;
}

}  // namespace cutting

// Pieces of any size end where records end: read apart, they give the
// records, lines and errors that one reader gives.
TEST(Cutter, PiecesReadApartGiveWhatTheWholeGives) {
  // Some lines have an odd number of quotes and yet leave no field open, as x"y,2 does, so merely
  // counting quotes would put the cuts in the wrong places.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"plain lines", "a,b\n1,2\n3,4\n5,6\n"},
      {"CR LF and blank lines", "a,b\r\n1,2\r\n\r\n\r\n3,4\r\n"},
      {"a quoted line break", "a,b\n\"x\ny\",2\n3,\"p\r\nq\r\nr\"\n5,6\n"},
      {"doubled quotes", "a,b\n\"say \"\"hi\"\"\",2\n\"\"\"\",\"\"\n7,8\n"},
      {"a quote inside a field is text", "a,b\nx\"y,2\n3,4\"\n5,6\n"},
      {"text after a closing quote", "a,b\n\"x\" \"y,2\n3,4\n"},
      {"a quoted field at the end of a record", "a,b\n1,\"2\n\"\n3,4\n"},
      {"no line end at the end", "a,b\n1,2\n\"3\n\",4"},
      {"a quote never closed", "a,b\n1,2\n3,\"4\n5,6\n7,8\n"},
      {"a quote that opens on a later line", "a,b\n1,2\n3,4\n\"5\n6,7\n"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> want = cutting::whole(c.bytes);
    // Every size is tried, up to one byte more than the text holds, so the limit falls inside
    // quotes, between CR and LF and at record ends alike.
    for (std::size_t size = 1; size <= c.bytes.size() + 1; ++size)
      EXPECT_EQ(cutting::pieces(c.bytes, size), want) << c.what << ", pieces of " << size << " bytes";
  }
}

}  // namespace
}  // namespace quaywise::gtfs

#include "gtfs/read/calendar.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/routes.h"
#include "gtfs/read/stoptimes.h"
#include "gtfs/read/stops.h"
#include "gtfs/read/trips.h"
#include "gtfs_support.h"

namespace quaywise::gtfs {
namespace {

namespace splitting {

using testing::TempDir;

// 60 trips over QS1 and HP1 (the wanted stops) and MR and XX (others),
// their rows shuffled; every third trip has no headsign, so where it ends
// (MR, its last row, which comes before its calls) is needed. Quoted
// headsigns with commas, doubled quotes and line breaks (also at XX), CR
// LF and LF, blank lines.
std::string stoptimes() {
  std::vector<std::string> rows;
  // Each trip adds four rows in a fixed order, so rows[4 * t] is its call at QS1 and there are 240
  // in all. The sequence number at QS1 is 10, 11 or 12, depending on the trip.
  for (int t = 0; t < 60; ++t) {
    const std::string id = "T" + std::to_string(t);
    const std::string h = t % 4 == 0 ? "\"Pier, \"\"Old\"\"\nQuay\"" : "";
    rows.push_back(id + ",06:00:00,06:01:00,QS1," + std::to_string(10 + t % 3) + "," + h);
    rows.push_back(id + ",06:05:00,06:05:00,XX,20," + (t % 5 == 0 ? "\"x,\ny\"" : "\"x,y\""));
    rows.push_back(id + ",06:10:00,06:11:00,HP1,30,");
    rows.push_back(id + ",06:20:00,06:20:00,MR,40,");
  }
  std::string out = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,stop_headsign\r\n";
  // Shuffled: the last row of a trip before its first.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // 37 and 240 share no factor, so each row is taken exactly once. Neighbouring rows of a trip
    // land 13 places apart, counted round the end: rows[0] comes at i = 97, since 97 * 37 + 11 =
    // 3600, and rows[1] at i = 110.
    out += rows[(i * 37 + 11) % rows.size()] + (i % 5 == 0 ? "\n" : "\r\n");
    if (i % 17 == 0) out += "\r\n";
  }
  return out;
}

testing::Tables feed(const std::string& stopTimes) {
  std::string trips = "route_id,service_id,trip_id,trip_headsign\n";
  for (int t = 0; t < 60; ++t) trips += "R1,WK,T" + std::to_string(t) + "," + (t % 3 == 0 ? "" : "Harbour Point") + "\n";
  testing::Tables tables = testing::basefeed();
  tables["stops.txt"] += "XX,Other,0,,\n";
  tables["trips.txt"] = trips;
  tables["stop_times.txt"] = stopTimes;
  return tables;
}

struct Split {
  std::vector<std::string> calls;  // each call and its trip's end
  std::string error;
};

Split split(const std::string& folder, std::size_t workers, std::size_t pieceBytes) {
  Split out;
  try {
    const Feed f(folder);
    const Stops stops = readstops(f);
    std::vector<char> wanted(stops.size(), 0);
    wanted[static_cast<std::size_t>(stops.index.find("QS1"))] = wanted[static_cast<std::size_t>(stops.index.find("HP1"))] = 1;
    Routes routes;
    Services services;
    Trips trips;
    StringIndex texts;
    StopTimesScan scan(f.table("stop_times.txt", true, true), stops, wanted, workers, pieceBytes);
    routes = readroutes(f);
    services = readservices(f);
    trips = readtrips(f, routes, services);
    const std::vector<Call> calls = scan.calls(trips, texts);
    for (const Call& c : calls) {
      const Trip& t = trips[c.trip];
      out.calls.push_back(trips.index.key(c.trip) + " " + std::to_string(c.seq) + " " + stops[c.stop].id + " " +
                          std::to_string(c.arrive) + "-" + std::to_string(c.depart) + " line " + std::to_string(c.line) +
                          " '" + texts.key(c.headsign) + "' ends " +
                          (t.lastStop >= 0 ? stops[t.lastStop].id : std::string("?")) + "/" + std::to_string(t.lastSeq));
    }
  } catch (const FeedError& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace splitting

// Split in pieces of any size by one worker or several, the rows give the
// same calls, ends and first error.
TEST(StopTimes, PiecesAndWorkersGiveTheCallsAndErrorsOfOneWholeRead) {
  const std::string good = splitting::stoptimes();
  const testing::TempDir dir;
  const std::string folder = testing::writefeed(dir, splitting::feed(good), "good");
  const splitting::Split whole = splitting::split(folder, 1, 1 << 20);
  ASSERT_EQ(whole.error, "");
  // 60 trips with one call each at QS1 and HP1; the rows at MR and XX give none.
  ASSERT_EQ(whole.calls.size(), 120u);
  // A trip without headsign ends at MR; others' ends are not kept.
  EXPECT_NE(std::find(whole.calls.begin(), whole.calls.end(),
                      "T0 10 QS1 21600-21660 line 116 'Pier, \"Old\"\nQuay' ends MR/40"),
            whole.calls.end());
  // 06:10:00 and 06:11:00 are 22200 and 22260 seconds. T1 has a headsign in trips.txt, so no end
  // is kept for it, unlike T0.
  EXPECT_NE(std::find(whole.calls.begin(), whole.calls.end(), "T1 30 HP1 22200-22260 line 208 '' ends ?/-1"),
            whole.calls.end());

  // The first fault of the table is told: a stop_sequence at another stop,
  // then a quote never closed.
  std::string bad = good;
  // Searches from the middle of the text on and puts seven characters in place of seven, so
  // nothing after it moves. XX is not a wanted stop, yet a fault in its row is told.
  bad.replace(bad.find(",XX,20,", bad.size() / 2), 7, ",XX,2x,");
  // A second fault in the last row, which one worker may meet before another gets to the first;
  // the message must still be that of the earlier row.
  bad += "T9,07:00:00,07:00:00,MR,50,\"open\r\n";
  const std::string open = good + "T9,07:00:00,07:00:00,MR,50,\"open\r\nT9,07:00:00,07:00:00,MR,51,\r\n";
  const std::string badFolder = testing::writefeed(dir, splitting::feed(bad), "bad");
  const std::string openFolder = testing::writefeed(dir, splitting::feed(open), "open");
  const splitting::Split badWhole = splitting::split(badFolder, 1, 1 << 20);
  const splitting::Split openWhole = splitting::split(openFolder, 1, 1 << 20);
  EXPECT_EQ(badWhole.error, "stop_times.txt:141: column stop_sequence: '2x' is not a stop sequence (a number from 0)");
  EXPECT_EQ(openWhole.error, "stop_times.txt:284: column stop_headsign: the quoted field that begins on line 284 is never closed");

  // One worker shows the effect of the cuts alone; three add the question of who finishes first.
  // For the faulty tables only the messages are compared, since split() returns no calls when the
  // reading throws.
  for (const std::size_t workers : {1u, 3u})
    for (const std::size_t piece : {1u, 5u, 64u, 700u, 4096u}) {
      const splitting::Split s = splitting::split(folder, workers, piece);
      EXPECT_EQ(s.error, "") << workers << " workers, pieces of " << piece;
      EXPECT_EQ(s.calls, whole.calls) << workers << " workers, pieces of " << piece;
      EXPECT_EQ(splitting::split(badFolder, workers, piece).error, badWhole.error) << workers << " workers, pieces of " << piece;
      EXPECT_EQ(splitting::split(openFolder, workers, piece).error, openWhole.error) << workers << " workers, pieces of " << piece;
    }
}

// A fault of a table names where it is, in the message and apart: the
// file, the line (counted over quoted line breaks) and the column.
TEST(FeedErrors, ATablesFaultTellsItsFileLineAndColumn) {
  const struct {
    const char* what;
    std::string stops;
    std::string message;
    long line;
    const char* column;
  } cases[] = {
      {"a bad location type", "stop_id,stop_name,location_type\nA,\"Quay\nside\",0\nB,Mill,7\n",
       "stops.txt:4: column location_type: '7' is not a location type (0 to 4)", 4, "location_type"},
      {"a stop_id twice", "stop_id,stop_name\nA,Quay\nA,Mill\n", "stops.txt:3: column stop_id: the stop_id 'A' is used twice",
       3, "stop_id"},
      {"a missing column", "stop_id,name\nA,Quay\n", "stops.txt:1: the required column stop_name is missing", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::TempDir dir;
    const std::string folder = testing::writefeed(dir, {{"stops.txt", c.stops}});
    try {
      readstops(Feed(folder));
      ADD_FAILURE() << "no error";
    } catch (const FeedError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.file(), "stops.txt");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
    }
  }
}

}  // namespace
}  // namespace quaywise::gtfs
