// The keys a terminal sends, turned into the keys of the PC keyboard: a
// character code, or 0 and a scan code. Free of any terminal library: the
// real terminal looks the capability names up in its own description, and
// feeds a KeyDecoder the keys the library recognised and the bytes it did not.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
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

// Turns what the terminal sends into keys. Bytes that the terminal library
// did not recognise as a key come one by one, keys it did recognise as
// keys; pause() says that nothing more is waiting for now. An escape
// sequence is one key, of the table above or else an unknown one; an Esc
// that arrives together with anything else is Alt with it; a lone Esc is Esc.
class KeyDecoder {
 public:
  // single: for a locale whose characters are single bytes, the character
  // of a byte from 128 on (0 when there is none). Without it, UTF-8.
  explicit KeyDecoder(char32_t (*single)(std::uint8_t) = nullptr) : single_(single) {}

  void byte(std::uint8_t b);
  void key(HostKey k);
  void pause();
  // Takes the next whole key; false when none is ready.
  bool take(HostKey& k);

 private:
  enum class Escape { none, esc, csi, ss3, linux };
  void emit(HostKey k);
  void character(char32_t c);
  void endutf8();
  void endsequence();
  void cutsequence();

  char32_t (*single_)(std::uint8_t);
  Escape escape_ = Escape::none;
  std::string sequence_;
  // A UTF-8 character under way: its bytes so far, the bytes still to come,
  // and whether an Esc came before it.
  std::string utf8_;
  int missing_ = 0;
  bool altChar_ = false;
  std::deque<HostKey> ready_;
};

}  // namespace quaywise
