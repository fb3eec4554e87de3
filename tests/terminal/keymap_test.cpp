/*
 * Checks how terminal input becomes PC keys: single characters, the key names of terminal
 * descriptions, the table of escape sequences, and KeyDecoder, which puts keys together from
 * bytes. Bytes go in through byte, silence is told by calls of expire, and finished keys come out
 * through take, so no test has to wait in real time. Keys are compared as text, so that a failure
 * shows the whole list. Most tests run each case on a fresh decoder; those that share one do so to
 * check what it carries over or has learned.
 */
#include "terminal/keymap.h"

#include <gtest/gtest.h>

#include "text/cp437.h"

#include <string>
#include <vector>

namespace quaywise {
namespace {

// The character wins when it is set. An empty key prints as "scan 0", which no expected key does.
std::string show(HostKey k) {
  return k.ch != 0 ? "char " + std::to_string(k.ch) : "scan " + std::to_string(k.scan);
}

std::string show(const std::vector<HostKey>& keys) {
  std::string s;
  for (HostKey k : keys) s += "[" + show(k) + "]";
  return s;
}

// Empties the decoder, so a later call returns only the keys that came after this one.
std::vector<HostKey> taken(KeyDecoder& d) {
  std::vector<HostKey> keys;
  HostKey k;
  while (d.take(k)) keys.push_back(k);
  return keys;
}

// So long without a byte, as the terminal tells it: once each Esc delay.
void pause(KeyDecoder& d, int ms) {
  // Whole delays only: with a delay of 25 ms, 1000 gives 40 calls and 10 gives none. What is left
  // over is not carried to the next pause.
  for (int t = KeyDecoder::escapeDelayMs; t <= ms; t += KeyDecoder::escapeDelayMs) d.expire();
}

// Bytes as one read from the terminal, then nothing more for good.
std::vector<HostKey> decode(const std::string& bytes, KeyDecoder& d) {
  // unsigned char keeps bytes from 0x80 up positive on their way into the decoder.
  for (unsigned char b : bytes) d.byte(b);
  pause(d, KeyDecoder::sequenceDelayMs);
  EXPECT_FALSE(d.waiting()) << "still under way after a second without a byte";
  return taken(d);
}

std::vector<HostKey> decode(const std::string& bytes) {
  KeyDecoder d;
  return decode(bytes, d);
}

// A name that is not in the table gives the empty key, so a missing entry fails the comparison
// instead of going unnoticed.
HostKey named(const std::string& capability) {
  for (const NamedKey& k : namedkeys())
    if (k.capability == capability) return k.key;
  return HostKey{};
}

// Looks in the table alone, without the decoder, so that a wrong entry can be told from a wrong
// decoding.
HostKey sequence(const std::string& bytes) {
  for (const SequenceKey& k : sequencekeys())
    if (k.bytes == bytes) return k.key;
  return HostKey{};
}

TEST(Keymap, CharactersAreTheirCodePage437Codes) {
  // Control codes such as 13 and 19 stay themselves, while 127 and 0 are translated. U+0085 is a
  // control character and not the PC's code 0x85, so like the euro it has no glyph.
  const struct {
    char32_t c;
    HostKey key;
  } cases[] = {
      {U'a', charkey('a')},     {U'R', charkey('R')},     {13, charkey(13)},
      {127, charkey(8)},        // Backspace as most terminals send it
      {0, charkey(' ')},        // Ctrl-Space, as the PC gave it
      {19, charkey(19)},        {17, charkey(17)},        // Ctrl-S, Ctrl-Q
      {U'\u00e9', charkey(0x82)}, {U'\u2591', charkey(0xB0)},
      {U'\u20ac', scankey(otherkeys::noglyph)}, {0x85, scankey(otherkeys::noglyph)},
  };
  for (const auto& c : cases) EXPECT_EQ(show(characterkey(c.c)), show(c.key)) << static_cast<unsigned>(c.c);
}

TEST(Keymap, TerminalDescriptionNamesGiveThePcScanCodes) {
  // The digit at the end of a name is the modifier: 3 is Alt, 5 is Ctrl, 6 is Ctrl with Shift.
  // Function keys go on by twelves: kf13 is Shift-F1 (84), kf25 Ctrl-F1 (94), kf37 Ctrl-Shift-F1,
  // which has no PC code, and kf49 Alt-F1 (104).
  const struct {
    const char* name;
    HostKey key;
  } cases[] = {
      {"kcuu1", scankey(72)},  {"kcud1", scankey(80)},  {"kcub1", scankey(75)},  {"kcuf1", scankey(77)},
      {"khome", scankey(71)},  {"kend", scankey(79)},   {"kpp", scankey(73)},    {"knp", scankey(81)},
      {"kich1", scankey(82)},  {"kdch1", scankey(83)},  {"kf1", scankey(59)},    {"kf10", scankey(68)},
      {"kf11", scankey(133)},  {"kf12", scankey(134)},  {"kbs", charkey(8)},     {"kent", charkey(13)},
      // Keys the PC had with modifiers.
      {"kcbt", scankey(15)},   {"kLFT5", scankey(115)}, {"kRIT5", scankey(116)}, {"kUP5", scankey(141)},
      {"kDN5", scankey(145)},  {"kHOM5", scankey(119)}, {"kEND5", scankey(117)}, {"kPRV5", scankey(132)},
      {"kNXT5", scankey(118)}, {"kUP3", scankey(152)},  {"kDN3", scankey(160)},  {"kb2", scankey(76)},
      {"kf13", scankey(84)},   {"kf24", scankey(136)},  {"kf25", scankey(94)},   {"kf49", scankey(104)},
      {"kf60", scankey(140)},
      // Keys it did not have.
      {"kri", scankey(otherkeys::shiftUp)}, {"kind", scankey(otherkeys::shiftDown)},
      {"kLFT", scankey(otherkeys::shiftLeft)}, {"kHOM", scankey(otherkeys::shiftHome)},
      {"kUP6", scankey(otherkeys::modified)}, {"kf37", scankey(otherkeys::modified)},
  };
  for (const auto& c : cases) EXPECT_EQ(show(named(c.name)), show(c.key)) << c.name;
}

TEST(KeyDecoder, BothCursorModesAndTheUsualVariantsAreTheSameKeys) {
  // The number before ~ names the key and the one after the semicolon the modifier: 15;2 is F5
  // with Shift, 84 + 4 = 88, and 24;3 is F12 with Alt, 140.
  const struct {
    const char* bytes;
    HostKey key;
  } cases[] = {
      {"\x1b[A", scankey(72)},      {"\x1bOA", scankey(72)},      {"\x1b[B", scankey(80)},
      {"\x1bOB", scankey(80)},      {"\x1b[D", scankey(75)},      {"\x1bOC", scankey(77)},
      {"\x1b[H", scankey(71)},      {"\x1bOH", scankey(71)},      {"\x1b[1~", scankey(71)},
      {"\x1b[7~", scankey(71)},     {"\x1b[F", scankey(79)},      {"\x1b[4~", scankey(79)},
      {"\x1b[8~", scankey(79)},     {"\x1b[2~", scankey(82)},     {"\x1b[3~", scankey(83)},
      {"\x1b[5~", scankey(73)},     {"\x1b[6~", scankey(81)},     {"\x1bOP", scankey(59)},
      {"\x1b[11~", scankey(59)},    {"\x1b[[A", scankey(59)},     {"\x1b[[E", scankey(63)},
      {"\x1b[21~", scankey(68)},    {"\x1b[24~", scankey(134)},   {"\x1b[E", scankey(76)},
      {"\x1b[G", scankey(76)},      {"\x1bOM", charkey(13)},      {"\x1b[Z", scankey(15)},
      // Modifiers: 2 Shift, 3 Alt, 5 Ctrl, the rest combinations.
      {"\x1b[1;5D", scankey(115)},  {"\x1b[1;5C", scankey(116)},  {"\x1b[1;5A", scankey(141)},
      {"\x1b[1;3B", scankey(160)},  {"\x1b[3;5~", scankey(147)},  {"\x1b[1;2P", scankey(84)},
      {"\x1b[15;2~", scankey(88)},  {"\x1b[24;3~", scankey(140)}, {"\x1bOd", scankey(115)},
      {"\x1b[1;2A", scankey(otherkeys::shiftUp)}, {"\x1b[a", scankey(otherkeys::shiftUp)},
      {"\x1b[1;2F", scankey(otherkeys::shiftEnd)}, {"\x1b[1;6A", scankey(otherkeys::modified)},
      {"\x1b[5@", scankey(otherkeys::modified)},
  };
  for (const auto& c : cases) {
    // The + 1 leaves the Esc out of the failure message, where it would act on the terminal.
    EXPECT_EQ(show(sequence(c.bytes)), show(c.key)) << c.bytes + 1;
    // Sent as bytes that the terminal library did not recognise.
    EXPECT_EQ(show(decode(c.bytes)), show(std::vector<HostKey>{c.key})) << c.bytes + 1;
  }
}

TEST(Keymap, EverySequenceMeansOneKey) {
  const auto& all = sequencekeys();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The empty key counts as no key, so a sequence with it would be lost.
    EXPECT_FALSE(all[i].key.ch == 0 && all[i].key.scan == 0) << all[i].bytes.substr(1);
    // Of two entries with the same bytes a search from the front finds just the first, and the
    // other would never count.
    for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].bytes, all[j].bytes);
  }
}

TEST(Keymap, CodesOfOurOwnAreNoDigitLetterEnterEscOrArrow) {
  // These are scan codes, but they are held against character codes too, so that code looking at
  // the number alone does not take one for a digit, a letter, Enter or Esc. 72 and 80 are the
  // arrows up and down.
  const std::uint8_t own[] = {otherkeys::shiftUp,      otherkeys::shiftDown,   otherkeys::shiftLeft,
                              otherkeys::shiftRight,   otherkeys::shiftHome,   otherkeys::shiftEnd,
                              otherkeys::shiftPageUp,  otherkeys::shiftPageDown, otherkeys::shiftInsert,
                              otherkeys::shiftDelete,  otherkeys::modified,    otherkeys::alt,
                              otherkeys::noglyph,      otherkeys::unknown};
  for (std::uint8_t c : own) {
    EXPECT_FALSE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << int(c);
    EXPECT_TRUE(c != 13 && c != 27 && c != 72 && c != 80 && c != 0) << int(c);
  }
}

TEST(KeyDecoder, AltLetterIsItsPcScanCodeInEitherCase) {
  // Scan codes run on along a keyboard row: Q is 16 and P, the tenth, 25; X is second in the row
  // from 44, so 45.
  const std::string rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int first[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r)
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const std::string upper(1, rows[r][i]);
      const std::string lower(1, static_cast<char>(rows[r][i] - 'A' + 'a'));
      const std::string want = show(std::vector<HostKey>{scankey(static_cast<std::uint8_t>(first[r] + i))});
      // O, P and X also open longer sequences or strings after an Esc. They become Alt keys here
      // because decode lets the time for the rest run out.
      EXPECT_EQ(show(decode("\x1b" + upper)), want) << upper;
      EXPECT_EQ(show(decode("\x1b" + lower)), want) << lower;
    }
}

TEST(KeyDecoder, EscWithWhatFollowsIsOneKey) {
  // The literals "\x1b" "1" and "\x1b" "0" are split because a hex escape takes every hex digit
  // that follows; joined, the digit would become part of the code. Alt+] would be scan code 27 on
  // the PC, hence the code of its own.
  const struct {
    std::string bytes;
    std::vector<HostKey> keys;
  } cases[] = {
      {"\x1b", {charkey(27)}},                        // a lone Esc
      {"\x1b\x1b", {charkey(27), charkey(27)}},       // Esc twice
      {"\x1b\x1bx", {charkey(27), scankey(45)}},
      {"\x1b" "1", {scankey(120)}},                   // Alt+1 to Alt+0: 120 to 129
      {"\x1b" "0", {scankey(129)}},
      {"\x1b-", {scankey(130)}},
      {"\x1b\r", {scankey(28)}},                      // Alt+Enter
      {"\x1b\x7f", {scankey(14)}},                    // Alt+Backspace
      {"\x1b\t", {scankey(165)}},                     // Alt+Tab
      {"\x1b ", {charkey(' ')}},                      // Alt+Space is a blank
      {"\x1b[", {scankey(26)}},                       // Alt+[
      {"\x1b]", {scankey(otherkeys::alt)}},           // never 27, the code of Esc
      {"\x1bO", {scankey(24)}},                       // Alt+O
      {"\x1b\xc3\xa9", {scankey(otherkeys::alt)}},    // Alt+é
      {"\x1b[1;9A", {scankey(otherkeys::unknown)}},   // a sequence nobody knows: one key
      {"\x1b[I", {scankey(otherkeys::unknown)}},
      {"\x1bOx", {scankey(otherkeys::unknown)}},
      {"\x1b[1;9Ax", {scankey(otherkeys::unknown), charkey('x')}},
      {"\x1b[Ax", {scankey(72), charkey('x')}},
      {"\x1bOB\x1bOB", {scankey(80), scankey(80)}},
      {"\x1b[1;5", {scankey(otherkeys::unknown)}},    // cut short
      {"\x1b[[", {scankey(otherkeys::unknown)}},
      {"\x1b[2$", {scankey(otherkeys::shiftInsert)}}, // rxvt's Shift
      {"\x1bO2P", {scankey(84)}},                    // Shift-F1 as some terminals send it
      {"x\x1b", {charkey('x'), charkey(27)}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.bytes.substr(1);
}

TEST(KeyDecoder, EscBeforeAWholeSequenceIsAltWithItsKey) {
  // The Esc turns the plain key into its Alt form: Up goes from 72 to 152, F1 from 59 to 104. A
  // key that already has a modifier has no such form and gives the general code. This works for
  // whole sequences only; one cut short falls apart into Esc and what the rest would give alone.
  const struct {
    std::string bytes;
    std::vector<HostKey> keys;
  } cases[] = {
      {"\x1b\x1b[A", {scankey(152)}},   {"\x1b\x1bOA", {scankey(152)}},   {"\x1b\x1b[B", {scankey(160)}},
      {"\x1b\x1b[D", {scankey(155)}},   {"\x1b\x1b[11~", {scankey(104)}}, {"\x1b\x1bOP", {scankey(104)}},
      {"\x1b\x1b[24~", {scankey(140)}}, {"\x1b\x1b[Z", {scankey(165)}},   {"\x1b\x1bOM", {scankey(28)}},
      {"\x1b\x1b[1;5A", {scankey(otherkeys::modified)}},  // Alt+Ctrl+Up: no PC code
      {"\x1b\x1b[1;9A", {scankey(otherkeys::unknown)}},
      // The same as the terminals that send a modifier number say it.
      {"\x1b[1;3A", {scankey(152)}},
      // Alt with a sequence cut short is Esc and what the cut gives.
      {"\x1b\x1b[", {charkey(27), scankey(26)}},
      {"\x1b\x1b[1;", {charkey(27), scankey(otherkeys::unknown)}},
      // Three times: Esc, then Alt with the key.
      {"\x1b\x1b\x1b[A", {charkey(27), scankey(152)}},
      {"\x1b\x1b\x1b", {charkey(27), charkey(27), charkey(27)}},
      {"\x1b\x1b[Ax", {scankey(152), charkey('x')}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.bytes.substr(1);
}

TEST(KeyDecoder, WhatIsUnderWayWaitsForTheNextReadUntilTheEscDelay) {
  // expire is never called here, so the last read must finish the key by itself. The last two
  // cases are strings from the terminal, split in the middle and within their end mark; just the
  // letter after them is a key.
  const struct {
    std::vector<std::string> reads;
    std::vector<HostKey> keys;
  } cases[] = {
      {{"\x1b[1;", "5A"}, {scankey(141)}},
      {{"\x1b", "[A"}, {scankey(72)}},
      {{"\x1b", "[", "1", "1", "~"}, {scankey(59)}},
      {{"\x1b", "x"}, {scankey(45)}},
      {{"\x1b\x1b", "[A"}, {scankey(152)}},
      {{"\x1b\x1b[", "A"}, {scankey(152)}},
      {{"\x1bO", "B"}, {scankey(80)}},
      {{"\x1b]0;a ti", "tle\x07x"}, {charkey('x')}},
      {{"\x1bP1$r", "0m\x1b", "\\y"}, {charkey('y')}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    std::string all;
    for (const std::string& read : c.reads) {
      for (unsigned char b : read) d.byte(b);
      all += read;
      // Compares addresses to find the last read, as two reads may hold the same text. The loop
      // must therefore go by reference.
      if (&read != &c.reads.back()) {
        EXPECT_TRUE(taken(d).empty()) << "a key before the rest of " << all.substr(1);
        EXPECT_TRUE(d.waiting()) << all.substr(1);
      }
    }
    EXPECT_EQ(show(taken(d)), show(c.keys)) << all.substr(1);
    EXPECT_FALSE(d.waiting()) << all.substr(1);
  }
}

// Bytes as they come from a slow terminal: each read, the time without a
// byte after it, and the keys ready by then.
struct Arrival {
  // One read. An empty one stands for more silence after the pause before it.
  std::string bytes;
  int pauseMs;
  // Checked after the pause, and only those finished since the arrival before; an empty list says
  // that nothing may come out yet.
  std::vector<HostKey> keys;
};

TEST(KeyDecoder, ASequenceOrStringWaitsThroughPausesUpToASecondInAll) {
  const std::string title = "\x1b]2;title-";
  // Esc ] and exactly as many bytes as a string may have and still wait; longString has one more.
  const std::string atLength = "\x1b]" + std::string(KeyDecoder::longestString, 'Q');
  const std::string longString = atLength + "Q";
  // A lone Esc is given up after one delay, but an introducer such as Esc [ gets a second. With 25
  // ms delays, 975 ms is 39 of them, and the A still completes the arrow; at the fortieth Alt+[
  // comes out and A is a plain letter. For the stray introducer 400 + 400 + 200 makes up the
  // second, so the h after that is a key again. Past its longest length a string ends at the first
  // delay.
  const struct {
    const char* what;
    std::vector<Arrival> arrivals;
  } cases[] = {
      {"a lone Esc answers after one Esc delay", {{"\x1b", 0, {}}, {"", 25, {charkey(27)}}}},
      {"Esc twice", {{"\x1b\x1b", 25, {charkey(27), charkey(27)}}}},
      {"Esc and a letter in two reads", {{"\x1b", 10, {}}, {"x", 25, {scankey(45)}}}},
      {"a title string stalled, then its end",
       {{title, 200, {}}, {"o", 100, {}}, {"\x07", 0, {}}, {"o", 0, {charkey('o')}}}},
      {"a title string ended by ST in pieces",
       {{title, 200, {}}, {"o\x1b", 300, {}}, {"\\", 0, {}}, {"o", 0, {charkey('o')}}}},
      {"Esc [ stalled, then A", {{"\x1b[", 30, {}}, {"A", 0, {scankey(72)}}}},
      {"Esc [ just within the second", {{"\x1b[", 975, {}}, {"A", 0, {scankey(72)}}}},
      {"parameters stalled", {{"\x1b[1;", 500, {}}, {"5", 300, {}}, {"A", 0, {scankey(141)}}}},
      {"Esc O stalled", {{"\x1bO", 100, {}}, {"B", 0, {scankey(80)}}}},
      {"Esc Esc [ stalled: Alt+Up", {{"\x1b\x1b[", 300, {}}, {"A", 0, {scankey(152)}}}},
      {"the Linux console's F1 stalled", {{"\x1b[[", 200, {}}, {"A", 0, {scankey(59)}}}},
      {"a DCS reply stalled", {{"\x1bP1$r", 400, {}}, {"0m", 200, {}}, {"\x1b\\y", 0, {charkey('y')}}}},
      {"an APC stalled", {{"\x1b_Gi=1", 200, {}}, {";OK\x1b\\h", 0, {charkey('h')}}}},
      // Never finished: given up after a second, and the keys after are keys.
      {"a string that never ends", {{title, 1000, {}}, {"o", 0, {charkey('o')}}}},
      {"Esc [ that never ends", {{"\x1b[", 975, {}}, {"", 25, {scankey(26)}}, {"A", 0, {charkey('A')}}}},
      {"parameters that never end", {{"\x1b[1;5", 1000, {scankey(otherkeys::unknown)}}, {"B", 0, {charkey('B')}}}},
      {"Esc ] alone", {{"\x1b]", 1000, {scankey(otherkeys::alt)}}, {"x", 0, {charkey('x')}}}},
      // The second counts from the introducer: keys typed into a stray
      // string do not keep it open.
      {"keys typed after a stray introducer",
       {{"\x1bP", 400, {}}, {"h", 400, {}}, {"h", 200, {}}, {"h", 0, {charkey('h')}}}},
      // A string past its length waits through no pause.
      {"a long string stalled", {{longString, 25, {}}, {"o", 0, {charkey('o')}}}},
      {"a long string in a burst", {{longString, 0, {}}, {"o\x07", 0, {}}, {"h", 0, {charkey('h')}}}},
      {"a string just within its length", {{atLength, 500, {}}, {"o\x07", 0, {}}, {"h", 0, {charkey('h')}}}},
      // An Esc after the letter that is no ST: both were keys.
      {"Alt+P then Alt+X", {{"\x1bP", 100, {}}, {"\x1bx", 0, {scankey(25), scankey(45)}}}},
      {"Alt+] then Esc", {{"\x1b]\x1b", 1000, {scankey(otherkeys::alt), charkey(27)}}}},
      {"an empty string ended by ST", {{"\x1b]\x1b\\", 25, {}}, {"x", 0, {charkey('x')}}}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    // The time since the start of the case, for the message.
    int at = 0;
    for (const Arrival& a : c.arrivals) {
      for (unsigned char b : a.bytes) d.byte(b);
      pause(d, a.pauseMs);
      at += a.pauseMs;
      EXPECT_EQ(show(taken(d)), show(a.keys)) << c.what << ", at " << at << " ms";
    }
    // Each case has to end with nothing under way, so its last arrival either completes a sequence
    // or runs out its time.
    EXPECT_FALSE(d.waiting()) << c.what;
  }
}

TEST(KeyDecoder, ASequenceThatDoesNotEndIsOneUnknownKeyAndTheRestIsSwallowed) {
  // A million digits, far past any real sequence: the decoder must still give one key and not turn
  // the surplus into typed digits.
  const std::string digits(1 << 20, '1');
  // The surplus is swallowed up to the byte that would end the sequence, so the x after it is a
  // key. A byte that cannot belong to a sequence is kept: the é comes out as 0x82. In the last
  // case Esc [, longestSequence - 3 digits and ~ make exactly longestSequence bytes.
  const struct {
    std::string bytes;
    std::vector<HostKey> keys;
  } cases[] = {
      {"\x1b[" + digits + "Ax", {scankey(otherkeys::unknown), charkey('x')}},
      {"\x1b[" + digits, {scankey(otherkeys::unknown)}},
      {"\x1bO" + digits + "Px", {scankey(otherkeys::unknown), charkey('x')}},
      {"\x1b\x1b[" + digits + "A", {scankey(otherkeys::unknown)}},
      // The swallowing ends with the first byte no sequence has.
      {"\x1b[" + digits + "\xc3\xa9", {scankey(otherkeys::unknown), charkey(0x82)}},
      // Just short of the bound: a sequence like any other.
      {"\x1b[" + std::string(KeyDecoder::longestSequence - 3, '1') + "~x",
       {scankey(otherkeys::unknown), charkey('x')}},
  };
  // Names the size, since the bytes themselves would fill the output.
  for (const auto& c : cases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.bytes.size() << " bytes";
}

TEST(KeyDecoder, StringsTheTerminalSendsAreNoKeys) {
  // ST is Esc and a backslash; BEL ends an OSC but is content in the others. In the case cut off
  // by Esc [ A, that Esc ends the string and begins the arrow, so the key is not lost. A string
  // without an end gives no key even after decode's long pause, but a letter with nothing after it
  // is an Alt key.
  const struct {
    std::string bytes;
    std::vector<HostKey> keys;
  } cases[] = {
      {"\x1b]11;rgb:0000/0000/0000\x07x", {charkey('x')}},         // OSC ended by BEL
      {"\x1b]11;rgb:0000/0000/0000\x1b\\x", {charkey('x')}},       // and by ST
      {"\x1b]2;h\xc3\xa9\x07x", {charkey('x')}},                   // UTF-8 inside
      {"\x1bP1$r0;1m\x1b\\x", {charkey('x')}},                    // DCS
      {"\x1bP>|tmux 3.3a\x1b\\x", {charkey('x')}},
      {"\x1b_Gi=1;OK\x1b\\x", {charkey('x')}},                      // APC
      {"\x1b^private\x1b\\x", {charkey('x')}},                      // PM
      {"\x1bXstart of string\x1b\\x", {charkey('x')}},              // SOS
      {"\x1bPq#0;2;0;0;0\x07more\x1b\\x", {charkey('x')}},         // BEL ends only an OSC
      {"\x1bPab\x18x", {charkey('x')}},                             // CAN and SUB cancel
      {"\x1b]ab\x1ax", {charkey('x')}},
      {"\x1b]cut off\x1b[A", {scankey(72)}},                        // an Esc of another kind ends it
      {"\x1b]unended", {}},
      // The letters alone are Alt with them.
      {"\x1b]", {scankey(otherkeys::alt)}}, {"\x1bP", {scankey(25)}}, {"\x1bX", {scankey(45)}},
      {"\x1b_", {scankey(130)}},            {"\x1b^", {scankey(125)}},
      {"\x1b\x1b]", {charkey(27), scankey(otherkeys::alt)}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.bytes.substr(1);
}

TEST(KeyDecoder, TheTerminalsOwnSequencesWinOverTheTable) {
  KeyDecoder d;
  // Must come before the bytes. The first sequence is taken as Shift-F1; the second is Home in the
  // table and here becomes Delete.
  d.learn("\x1b[25~", scankey(84));
  d.learn("\x1b[1~", scankey(83));
  // Esc [ 4 ~ was not learned and still comes from the table as End, 79. With an Esc in front the
  // learned Shift-F1 gives the general code, because it already has a modifier.
  EXPECT_EQ(show(decode("\x1b[25~\x1b[1~\x1b[4~\x1b\x1b[25~", d)),
            show(std::vector<HostKey>{scankey(84), scankey(83), scankey(79), scankey(otherkeys::modified)}));
}

TEST(KeyDecoder, GlyphsOfTheControlCodesTypedAreCharactersWithoutACode) {
  // Typed as characters, the glyphs of 1 to 31 and 127 (the arrow of 27 is
  // one) never give those codes.
  for (int b = 1; b < 128; b = b == 31 ? 127 : b + 1) {
    // The loop goes from 1 to 31 and then to 127. For 27 the glyph is the left arrow: giving its
    // code back would make a typed or pasted arrow act as Esc.
    const char32_t glyph = cp437glyph(static_cast<std::uint8_t>(b));
    EXPECT_EQ(show(characterkey(glyph)), show(scankey(otherkeys::noglyph))) << b;
    std::string bytes;
    appendutf8(bytes, glyph);
    // The x shows that the glyph's bytes were used up and that nothing after them was lost.
    EXPECT_EQ(show(decode(bytes + "x")), show(std::vector<HostKey>{scankey(otherkeys::noglyph), charkey('x')})) << b;
  }
}

TEST(KeyDecoder, UtfEightCharactersWholeOrSplitOverReads) {
  EXPECT_EQ(show(decode("\xc3\xa9")), show(std::vector<HostKey>{charkey(0x82)}));
  EXPECT_EQ(show(decode("\xe2\x96\x91")), show(std::vector<HostKey>{charkey(0xB0)}));
  // A slow line: the bytes of one character in separate reads.
  for (const std::string& first : {std::string("\xc3"), std::string("\xe2"), std::string("\xe2\x96")}) {
    // The same decoder takes both halves, as it has to hold the first bytes between the reads.
    KeyDecoder d;
    // decode lets a whole second pass, so this also checks that half a character is neither given
    // up nor reported by waiting, unlike an escape sequence.
    EXPECT_TRUE(decode(first, d).empty()) << "nothing yet";
    const std::string rest = first == "\xc3" ? "\xa9" : first == "\xe2" ? "\x96\x91" : "\x91";
    const HostKey want = first == "\xc3" ? charkey(0x82) : charkey(0xB0);
    EXPECT_EQ(show(decode(rest, d)), show(std::vector<HostKey>{want}));
  }
}

TEST(KeyDecoder, BytesThatAreNoCharacterAreOneKeyEachAndLoseNothingAfter) {
  // A character cut short costs one key, and the byte that broke it off is read afresh. A
  // well-shaped but forbidden form is one key as a whole, while C0 can begin no character, so it
  // and the byte after it count separately. The NUL case needs the explicit length, since a plain
  // literal would give an empty string.
  const struct {
    std::string bytes;
    std::vector<HostKey> keys;
  } cases[] = {
      {"\xc3x", {scankey(otherkeys::noglyph), charkey('x')}},      // cut short
      {"\xffx", {scankey(otherkeys::noglyph), charkey('x')}},
      {"\xa9x", {scankey(otherkeys::noglyph), charkey('x')}},      // a continuation alone
      {"\xed\xa0\x80", {scankey(otherkeys::noglyph)}},             // a surrogate
      {"\xe0\x80\x80", {scankey(otherkeys::noglyph)}},             // an overlong form
      {"\xe0\x83\xa9", {scankey(otherkeys::noglyph)}},             // an overlong form of a glyph (é)
      {"\xf0\x8f\xbf\xbf", {scankey(otherkeys::noglyph)}},         // overlong in four bytes
      {"\xf4\x90\x80\x80x", {scankey(otherkeys::noglyph), charkey('x')}},  // past U+10FFFF
      {"\xf0\x82\x86\x90", {scankey(otherkeys::noglyph)}},         // overlong, of the arrow of 27
      {"\xc0\x9b", {scankey(otherkeys::noglyph), scankey(otherkeys::noglyph)}},  // of Esc
      {"\xe2\x82\xac", {scankey(otherkeys::noglyph)}},             // the euro: no glyph in code page 437
      {std::string("\0", 1), {charkey(' ')}},                      // Ctrl-Space
  };
  for (const auto& c : cases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.bytes;
  // No byte is lost, and none gives the empty key, which counts as no key.
  for (int b = 0; b < 256; ++b) {
    // With the x after it Esc would be Alt+X, one key that does not end in x.
    if (b == 27) continue;
    const auto keys = decode(std::string(1, static_cast<char>(b)) + "x");
    ASSERT_FALSE(keys.empty()) << b;
    // Whatever the first byte is, even one that begins a longer character, the x must come out
    // last and whole.
    EXPECT_EQ(show(keys.back()), show(charkey('x'))) << b;
    for (HostKey k : keys) EXPECT_FALSE(k.ch == 0 && k.scan == 0) << b;
  }
}

TEST(KeyDecoder, SingleByteLocalesTakeTheirCharactersFromTheLocale) {
  // Latin-1: the byte is the character.
  KeyDecoder d([](std::uint8_t b) -> char32_t { return b == 0xA4 ? 0 : b; });
  // The function given to the decoder turns a byte into a character, and 0 from it means that
  // there is none. So 0xE9 is é and gives 0x82, while 0xA4 gives the code for no glyph. The
  // literal is split before the a, which would otherwise be read as a hex digit.
  EXPECT_EQ(show(decode("\xe9\xa4" "a", d)),
            show(std::vector<HostKey>{charkey(0x82), scankey(otherkeys::noglyph), charkey('a')}));
  // After an Esc the byte also goes through the locale: Alt with é is one key, as it is in UTF-8.
  EXPECT_EQ(show(decode("\x1b\xe9", d)), show(std::vector<HostKey>{scankey(otherkeys::alt)}));
}

}  // namespace
}  // namespace quaywise
