#include "terminal/keymap.h"

#include <unordered_map>

#include "console/console.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace quaywise {

namespace {

// A key of the cursor block or a function key, with the scan codes the PC
// gave it alone and with Shift, Alt and Ctrl.
struct PcKey {
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t alt;
  std::uint8_t ctrl;
};

constexpr PcKey up{upScan, otherkeys::shiftUp, 152, 141};
constexpr PcKey down{downScan, otherkeys::shiftDown, 160, 145};
constexpr PcKey left{75, otherkeys::shiftLeft, 155, 115};
constexpr PcKey right{77, otherkeys::shiftRight, 157, 116};
constexpr PcKey home{71, otherkeys::shiftHome, 151, 119};
constexpr PcKey end{79, otherkeys::shiftEnd, 159, 117};
constexpr PcKey pageUp{73, otherkeys::shiftPageUp, 153, 132};
constexpr PcKey pageDown{81, otherkeys::shiftPageDown, 161, 118};
constexpr PcKey insert{82, otherkeys::shiftInsert, 162, 146};
constexpr PcKey del{83, otherkeys::shiftDelete, 163, 147};
// The keypad's 5 without Num Lock.
constexpr PcKey centre{76, otherkeys::modified, otherkeys::modified, 143};

constexpr PcKey functionkey(int n) {
  if (n == 11) return PcKey{133, 135, 139, 137};
  if (n == 12) return PcKey{134, 136, 140, 138};
  const auto i = static_cast<std::uint8_t>(n - 1);
  return PcKey{static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i),
               static_cast<std::uint8_t>(104 + i), static_cast<std::uint8_t>(94 + i)};
}

constexpr PcKey cursorkeys[] = {up, down, left, right, home, end, pageUp, pageDown, insert, del, centre};

// The xterm modifier parameter: 2 Shift, 3 Alt, 5 Ctrl; the others are
// combinations the PC had no codes for.
HostKey withmodifier(const PcKey& k, int modifier) {
  switch (modifier) {
    case 1: return scankey(k.plain);
    case 2: return scankey(k.shift);
    case 3: return scankey(k.alt);
    case 5: return scankey(k.ctrl);
    default: return scankey(otherkeys::modified);
  }
}

// Alt with a character: the scan code of the key that carries it on a US
// keyboard, shifted or not.
std::uint8_t altscan(unsigned char c) {
  static constexpr const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr std::uint8_t rowStart[] = {16, 30, 44};
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i] != '\0'; ++i)
      if (rows[r][i] == c) return static_cast<std::uint8_t>(rowStart[r] + i);
  static constexpr const char* digits = "1234567890";
  static constexpr const char* shiftedDigits = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i)
    if (digits[i] == c || shiftedDigits[i] == c) return static_cast<std::uint8_t>(120 + i);
  switch (c) {
    case '-': case '_': return 130;
    case '=': case '+': return 131;
    case '[': case '{': return 26;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    case 13: return 28;    // Enter
    case 8: return 14;     // Backspace
    case 9: return 165;    // Tab
    // Alt+] was 27 on the PC, the code of Esc: here it must not end the program.
    default: return otherkeys::alt;
  }
}

std::vector<NamedKey> makenamedkeys() {
  std::vector<NamedKey> keys = {
      {"kcuu1", scankey(up.plain)},      {"kcud1", scankey(down.plain)},  {"kcub1", scankey(left.plain)},
      {"kcuf1", scankey(right.plain)},   {"khome", scankey(home.plain)},  {"kend", scankey(end.plain)},
      {"kpp", scankey(pageUp.plain)},    {"knp", scankey(pageDown.plain)}, {"kich1", scankey(insert.plain)},
      {"kdch1", scankey(del.plain)},     {"kb2", scankey(centre.plain)},  {"ka1", scankey(home.plain)},
      {"ka3", scankey(pageUp.plain)},    {"kc1", scankey(end.plain)},     {"kc3", scankey(pageDown.plain)},
      {"kcbt", scankey(15)},             {"kbs", charkey(8)},             {"kent", charkey(13)},
      {"kri", scankey(up.shift)},        {"kind", scankey(down.shift)},   {"kUP", scankey(up.shift)},
      {"kDN", scankey(down.shift)},      {"kLFT", scankey(left.shift)},   {"kRIT", scankey(right.shift)},
      {"kHOM", scankey(home.shift)},     {"kEND", scankey(end.shift)},    {"kPRV", scankey(pageUp.shift)},
      {"kNXT", scankey(pageDown.shift)}, {"kIC", scankey(insert.shift)},  {"kDC", scankey(del.shift)},
  };
  // The names with a modifier number, as xterm's description gives them.
  const struct {
    const char* name;
    PcKey key;
  } modifiable[] = {{"kUP", up},   {"kDN", down},  {"kLFT", left},  {"kRIT", right},   {"kHOM", home},
                    {"kEND", end}, {"kPRV", pageUp}, {"kNXT", pageDown}, {"kIC", insert}, {"kDC", del}};
  for (const auto& m : modifiable)
    for (int modifier = 3; modifier <= 7; ++modifier)
      keys.push_back({m.name + std::to_string(modifier), withmodifier(m.key, modifier)});
  // kf1-kf12 alone, then the same twelve with Shift, Ctrl, Ctrl+Shift, Alt
  // and (three of them) Alt+Shift.
  constexpr int modifierOfBlock[] = {1, 2, 5, 6, 3, 4};
  for (int n = 1; n <= 63; ++n)
    keys.push_back({"kf" + std::to_string(n), withmodifier(functionkey((n - 1) % 12 + 1), modifierOfBlock[(n - 1) / 12])});
  return keys;
}

std::vector<SequenceKey> makesequencekeys() {
  std::vector<SequenceKey> keys;
  const std::string esc = "\x1b";
  auto add = [&](const std::string& bytes, HostKey key) { keys.push_back({bytes, key}); };
  // Keys ending in a letter: ESC [ X in normal cursor mode, ESC O X in
  // application mode, ESC [ 1 ; m X with modifiers.
  const struct {
    char final;
    PcKey key;
  } lettered[] = {{'A', up}, {'B', down}, {'C', right}, {'D', left}, {'H', home}, {'F', end}, {'E', centre},
                  {'P', functionkey(1)}, {'Q', functionkey(2)}, {'R', functionkey(3)}, {'S', functionkey(4)}};
  for (const auto& l : lettered) {
    if (l.final < 'P') add(esc + "[" + l.final, scankey(l.key.plain));
    add(esc + "O" + l.final, scankey(l.key.plain));
    for (int m = 2; m <= 8; ++m) {
      add(esc + "[1;" + std::to_string(m) + l.final, withmodifier(l.key, m));
      // Some terminals put the modifier of F1 to F4 after the O.
      if (l.final >= 'P') add(esc + "O" + std::to_string(m) + l.final, withmodifier(l.key, m));
    }
  }
  // Keys ending in a tilde: ESC [ n ~, ESC [ n ; m ~ with modifiers, and
  // rxvt's $ (Shift), ^ (Ctrl) and @ (Ctrl+Shift).
  const struct {
    int number;
    PcKey key;
  } numbered[] = {{1, home},  {7, home},  {2, insert}, {3, del}, {4, end}, {8, end}, {5, pageUp}, {6, pageDown},
                  {11, functionkey(1)}, {12, functionkey(2)}, {13, functionkey(3)}, {14, functionkey(4)},
                  {15, functionkey(5)}, {17, functionkey(6)}, {18, functionkey(7)}, {19, functionkey(8)},
                  {20, functionkey(9)}, {21, functionkey(10)}, {23, functionkey(11)}, {24, functionkey(12)}};
  for (const auto& n : numbered) {
    const std::string head = esc + "[" + std::to_string(n.number);
    add(head + "~", scankey(n.key.plain));
    for (int m = 2; m <= 8; ++m) add(head + ";" + std::to_string(m) + "~", withmodifier(n.key, m));
    add(head + "$", scankey(n.key.shift));
    add(head + "^", scankey(n.key.ctrl));
    add(head + "@", scankey(otherkeys::modified));
  }
  // rxvt's Shift and Ctrl with the arrows.
  const char* arrows = "abcd";
  const PcKey arrowKeys[] = {up, down, right, left};
  for (int i = 0; i < 4; ++i) {
    add(esc + "[" + arrows[i], scankey(arrowKeys[i].shift));
    add(esc + "O" + arrows[i], scankey(arrowKeys[i].ctrl));
  }
  // The Linux console's F1 to F5 and keypad 5.
  for (int i = 0; i < 5; ++i) add(esc + "[[" + static_cast<char>('A' + i), scankey(functionkey(i + 1).plain));
  add(esc + "[G", scankey(centre.plain));
  add(esc + "[Z", scankey(15));
  add(esc + "OM", charkey(13));
  return keys;
}

}  // namespace

const std::vector<NamedKey>& namedkeys() {
  static const std::vector<NamedKey> keys = makenamedkeys();
  return keys;
}

const std::vector<SequenceKey>& sequencekeys() {
  static const std::vector<SequenceKey> keys = makesequencekeys();
  return keys;
}

HostKey characterkey(char32_t c) {
  if (c == 0) return charkey(' ');
  if (c == 127) return charkey(8);
  if (c < 128) return charkey(static_cast<std::uint8_t>(c));
  const std::uint8_t b = cp437byte(c);
  // The glyphs of the control codes (the smiling face, the arrows, the
  // house) typed as characters are never those codes: the arrow of 27
  // would be Esc.
  if (b < 32 || b == 127) return scankey(otherkeys::noglyph);
  return charkey(b);
}

HostKey altkey(HostKey key) {
  if (key.ch != 0) {
    if (key.ch == ' ') return key;
    if (key.ch >= 128) return scankey(otherkeys::alt);
    return scankey(altscan(key.ch));
  }
  for (const PcKey& k : cursorkeys)
    if (k.plain == key.scan) return scankey(k.alt);
  for (int n = 1; n <= 12; ++n)
    if (functionkey(n).plain == key.scan) return scankey(functionkey(n).alt);
  if (key.scan == 15) return scankey(165);  // Shift-Tab: Alt+Tab
  if (key.scan == otherkeys::unknown) return key;
  return scankey(otherkeys::modified);
}

void KeyDecoder::learn(const std::string& bytes, HostKey k) { learned_[bytes] = k; }

void KeyDecoder::emit(HostKey k) { ready_.push_back(k); }

void KeyDecoder::character(char32_t c) {
  const HostKey k = characterkey(c);
  emit(altChar_ ? (k.ch != 0 ? altkey(k) : scankey(otherkeys::alt)) : k);
  altChar_ = false;
}

// Bytes that are no character: one key that shows nothing.
void KeyDecoder::nocharacter() {
  emit(scankey(altChar_ ? otherkeys::alt : otherkeys::noglyph));
  altChar_ = false;
}

// A UTF-8 character cut short is one key that shows nothing.
void KeyDecoder::endutf8() {
  if (missing_ == 0) return;
  missing_ = 0;
  nocharacter();
}

// One more byte of a sequence; past the longest, the sequence is one
// unknown key and the rest of it is swallowed.
void KeyDecoder::extend(std::uint8_t b) {
  sequence_ += static_cast<char>(b);
  if (sequence_.size() <= longestSequence) return;
  emit(scankey(otherkeys::unknown));
  altEsc_ = false;
  sequence_.clear();
  escape_ = Escape::swallow;
}

// The key of a whole escape sequence; after an Esc, Alt with it.
void KeyDecoder::endsequence() {
  static const std::unordered_map<std::string, HostKey> known = [] {
    std::unordered_map<std::string, HostKey> m;
    for (const SequenceKey& k : sequencekeys()) m.emplace(k.bytes, k.key);
    return m;
  }();
  HostKey k = scankey(otherkeys::unknown);
  if (const auto at = learned_.find(sequence_); at != learned_.end()) {
    k = at->second;
  } else if (const auto in = known.find(sequence_); in != known.end()) {
    k = in->second;
  }
  emit(altEsc_ ? altkey(k) : k);
  altEsc_ = false;
  escape_ = Escape::none;
  sequence_.clear();
}

// A sequence that ends before it is whole: Esc [ and Esc O alone are Alt
// with [ and O, anything longer one unknown key. An Esc before it is Esc.
void KeyDecoder::cutsequence() {
  if (altEsc_) emit(charkey(27));
  altEsc_ = false;
  if (sequence_.size() == 2) {
    emit(altkey(charkey(static_cast<std::uint8_t>(sequence_[1]))));
  } else if (!sequence_.empty()) {
    emit(scankey(otherkeys::unknown));
  }
  escape_ = Escape::none;
  sequence_.clear();
}

void KeyDecoder::openstring(std::uint8_t introducer) {
  escape_ = Escape::string;
  introducer_ = introducer;
  stringLength_ = 0;
  pauses_ = 0;
}

void KeyDecoder::endstring() {
  escape_ = Escape::none;
  introducer_ = 0;
  stringLength_ = 0;
}

// Whether what is under way waits through a pause: a sequence or a string
// whose introducer has come, while it is no longer than a string may be.
bool KeyDecoder::patient() const {
  switch (escape_) {
    case Escape::csi:
    case Escape::ss3:
    case Escape::linux:
      return true;
    case Escape::string:
    case Escape::stringEsc:
      return stringLength_ <= longestString;
    case Escape::esc:
    case Escape::swallow:
    case Escape::none:
      break;
  }
  return false;
}

void KeyDecoder::byte(std::uint8_t b) {
  if (missing_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_ += static_cast<char>(b);
      if (--missing_ == 0) {
        // Overlong forms, surrogates and codes past Unicode are no characters.
        if (utf8char(utf8_) == utf8_.size()) {
          character(utf8code(utf8_));
        } else {
          nocharacter();
        }
      }
      return;
    }
    endutf8();
  }
  switch (escape_) {
    case Escape::esc:
      if (b == 27) {
        // Esc twice: the first is Esc, unless the second begins a sequence.
        if (altEsc_) emit(charkey(27));
        altEsc_ = true;
        return;
      }
      if (b == '[' || b == 'O') {
        escape_ = b == '[' ? Escape::csi : Escape::ss3;
        sequence_ = "\x1b";
        sequence_ += static_cast<char>(b);
        pauses_ = 0;
        return;
      }
      if (altEsc_) emit(charkey(27));
      altEsc_ = false;
      // OSC, DCS, SOS, PM and APC: a string up to its end, which is no key.
      if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        openstring(b);
        return;
      }
      escape_ = Escape::none;
      altChar_ = true;
      break;
    case Escape::csi:
      // Parameters and intermediates, then one final byte; rxvt ends some
      // with $. The Linux console's F1 to F5 are Esc [ [ and a letter.
      if (b == '[' && sequence_.size() == 2) {
        sequence_ += '[';
        escape_ = Escape::linux;
        return;
      }
      if (b >= 0x20 && b <= 0x3F && !(b == '$' && sequence_.size() > 2)) {
        extend(b);
        return;
      }
      if ((b >= 0x40 && b <= 0x7E) || b == '$') {
        sequence_ += static_cast<char>(b);
        endsequence();
        return;
      }
      cutsequence();
      break;
    case Escape::ss3:
      if (b >= '0' && b <= ';') {
        extend(b);
        return;
      }
      if (b >= 0x40 && b <= 0x7E) {
        sequence_ += static_cast<char>(b);
        endsequence();
        return;
      }
      cutsequence();
      break;
    case Escape::linux:
      if (b >= 0x40 && b <= 0x7E) {
        sequence_ += static_cast<char>(b);
        endsequence();
        return;
      }
      cutsequence();
      break;
    case Escape::string:
      // Ended by ST (Esc \), an OSC also by BEL; CAN and SUB cancel it.
      if (b == 27) {
        escape_ = Escape::stringEsc;
      } else if ((b == 7 && introducer_ == ']') || b == 0x18 || b == 0x1A) {
        endstring();
      } else {
        ++stringLength_;
      }
      return;
    case Escape::stringEsc:
      // An Esc right after the letter that is no ST: the letter was Alt
      // with it, and the Esc begins a key of its own.
      if (b != '\\' && stringLength_ == 0) emit(altkey(charkey(introducer_)));
      endstring();
      if (b == '\\') return;
      // Any other Esc ends the string and begins an escape of its own.
      escape_ = Escape::esc;
      byte(b);
      return;
    case Escape::swallow:
      if (b >= 0x20 && b <= 0x3F) return;
      escape_ = Escape::none;
      if (b >= 0x40 && b <= 0x7E) return;
      break;
    case Escape::none:
      break;
  }
  if (b == 27 && !altChar_) {
    escape_ = Escape::esc;
    return;
  }
  if (b < 0x80) {
    character(b);
    return;
  }
  if (single_ != nullptr) {
    const char32_t c = single_(b);
    if (c != 0) {
      character(c);
    } else {
      nocharacter();
    }
    return;
  }
  if (utf8lead(b) > 1) {
    utf8_.assign(1, static_cast<char>(b));
    missing_ = utf8lead(b) - 1;
  } else {
    nocharacter();
  }
}

void KeyDecoder::expire() {
  // A sequence or string under way waits on, up to a pause of
  // sequenceDelayMs in all since its introducer.
  if (patient() && ++pauses_ < sequenceDelayMs / escapeDelayMs) return;
  switch (escape_) {
    case Escape::esc:
      if (altEsc_) emit(charkey(27));
      emit(charkey(27));
      break;
    case Escape::csi:
    case Escape::ss3:
    case Escape::linux:
      cutsequence();
      break;
    case Escape::string:
      // Nothing after the letter: it was Alt with it.
      if (stringLength_ == 0) emit(altkey(charkey(introducer_)));
      break;
    case Escape::stringEsc:
      // Nothing after the letter but an Esc: both were keys.
      if (stringLength_ == 0) {
        emit(altkey(charkey(introducer_)));
        emit(charkey(27));
      }
      break;
    case Escape::swallow:
    case Escape::none:
      break;
  }
  escape_ = Escape::none;
  altEsc_ = false;
  introducer_ = 0;
  stringLength_ = 0;
  pauses_ = 0;
  sequence_.clear();
  // A character cut short stays: its other bytes may come with the next read.
}

bool KeyDecoder::take(HostKey& k) {
  if (ready_.empty()) return false;
  k = ready_.front();
  ready_.pop_front();
  return true;
}

}  // namespace quaywise
