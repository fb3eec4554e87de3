// The keys a terminal sends, turned into the keys of the PC keyboard: a
// character code, or 0 and a scan code. Free of any terminal library: the
// real terminal feeds a KeyDecoder every byte it reads, and teaches it the
// sequences its own description names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/host.h"

namespace quaywise {

// Scan codes for keys the PC keyboard had no code for. None of them is the
// code of a digit or a letter, nor of Enter, Esc or the arrows.
namespace otherkeys {
constexpr std::uint8_t shiftUp = 240;
constexpr std::uint8_t shiftDown = 241;
constexpr std::uint8_t shiftLeft = 242;
constexpr std::uint8_t shiftRight = 243;
constexpr std::uint8_t shiftHome = 244;
constexpr std::uint8_t shiftEnd = 245;
constexpr std::uint8_t shiftPageUp = 246;
constexpr std::uint8_t shiftPageDown = 247;
constexpr std::uint8_t shiftInsert = 248;
constexpr std::uint8_t shiftDelete = 249;
// A key with modifiers the PC had no code for (Ctrl+Shift, Ctrl+Alt, ...).
constexpr std::uint8_t modified = 250;
// Alt with a key the PC had no Alt code for (Alt+], Alt+é, ...).
constexpr std::uint8_t alt = 251;
// A character that code page 437 cannot show, or bytes that are no character.
constexpr std::uint8_t noglyph = 252;
// Any other key the terminal reports (an escape sequence nobody knows).
constexpr std::uint8_t unknown = 254;
}  // namespace otherkeys

constexpr HostKey scankey(std::uint8_t scan) { return HostKey{0, scan}; }
constexpr HostKey charkey(std::uint8_t ch) { return HostKey{ch, 0}; }

// A key by the name the terminal description gives it ("kcuu1", "kUP5").
struct NamedKey {
  std::string capability;
  HostKey key;
};
const std::vector<NamedKey>& namedkeys();

// What terminals send for keys whether or not their description says so:
// both cursor-key modes, the usual variants and the modifier forms. The
// decoder knows them all.
struct SequenceKey {
  std::string bytes;
  HostKey key;
};
const std::vector<SequenceKey>& sequencekeys();

// The key a character gives (Backspace's 127 is 8, Ctrl-Space's 0 a blank).
HostKey characterkey(char32_t c);
// The key Alt with this key gives.
HostKey altkey(HostKey key);

// Turns the bytes the terminal sends into keys. An escape sequence is one
// key, of the table above or else an unknown one; an Esc followed at once by
// a character or by a whole sequence is Alt with it; a lone Esc is Esc. The
// strings a terminal sends on its own account (OSC, DCS, APC, PM, SOS) are
// no keys. What is under way when the bytes stop waits for the rest: a lone
// Esc for one Esc delay, a sequence or string whose introducer has come
// (Esc [, Esc O, Esc ], Esc P, ...) through pauses of up to a second in all.
// The caller says each time an Esc delay passes without a byte (expire).
class KeyDecoder {
 public:
  // single: for a locale whose characters are single bytes, the character
  // of a byte from 128 on (0 when there is none). Without it, UTF-8.
  explicit KeyDecoder(char32_t (*single)(std::uint8_t) = nullptr) : single_(single) {}

  // A sequence that the terminal's description gives a key; it wins over
  // the table's.
  void learn(const std::string& bytes, HostKey k);
  void byte(std::uint8_t b);
  // Whether an Esc, a sequence or a string is under way.
  bool waiting() const { return escape_ != Escape::none; }
  // One Esc delay has passed without a byte: a lone Esc is Esc, and a
  // sequence or string that has had its pauses, or is past its length, is
  // given up.
  void expire();
  // Takes the next whole key; false when none is ready.
  bool take(HostKey& k);

  // How long a lone Esc waits for what may follow it: ample for the bytes of
  // one key, short enough that Esc answers at once.
  static constexpr int escapeDelayMs = 25;
  // How long a sequence or string, from its introducer on, may pause in all
  // before it is given up (and what follows is keys again).
  static constexpr int sequenceDelayMs = 1000;
  // The longest sequence taken for a key; the rest of a longer one is
  // swallowed.
  static constexpr std::size_t longestSequence = 32;
  // A string longer than this waits through no pause: it ends at the first
  // Esc delay without a byte.
  static constexpr std::size_t longestString = 4096;

 private:
  enum class Escape { none, esc, csi, ss3, linux, string, stringEsc, swallow };
  void emit(HostKey k);
  void character(char32_t c);
  void nocharacter();
  void endutf8();
  void extend(std::uint8_t b);
  void endsequence();
  void cutsequence();
  void endstring();
  void openstring(std::uint8_t introducer);
  bool patient() const;

  char32_t (*single_)(std::uint8_t);
  Escape escape_ = Escape::none;
  // An Esc came just before the escape under way: Alt with its key.
  bool altEsc_ = false;
  std::string sequence_;
  // The Esc delays that have passed since the sequence or string began.
  int pauses_ = 0;
  // The letter that began a string, and how many bytes followed it.
  std::uint8_t introducer_ = 0;
  std::size_t stringLength_ = 0;
  // A UTF-8 character under way: its bytes so far, the bytes still to come,
  // and whether an Esc came before it.
  std::string utf8_;
  int missing_ = 0;
  bool altChar_ = false;
  std::unordered_map<std::string, HostKey> learned_;
  std::deque<HostKey> ready_;
};

}  // namespace quaywise
