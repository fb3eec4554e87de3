#include "gtfs/names/text.h"

// ICU's C functions only.
#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utrans.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "text/cp437.h"
#include "text/utf8.h"

namespace quaywise::gtfs {

namespace {

std::atomic<std::size_t> icuNames{0}, transliterations{0};

using Text16 = std::u16string;

// UTF-8 as UTF-16, ill-formed bytes as U+FFFD.
Text16 utf16(std::string_view utf8) {
  Text16 out(utf8.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string utf8of(const Text16& s) {
  std::string out(s.size() * 3, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, s.data(), static_cast<int32_t>(s.size()),
                       0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return out;
}

// A function of ICU that writes UTF-16: called again with room enough
// when the first guess was too small. Unchanged on failure.
template <class Call>
void rewrite(Text16& s, std::size_t guess, Call call) {
  Text16 out(guess, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = call(out.data(), static_cast<int32_t>(out.size()), status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n), u'\0');
    status = U_ZERO_ERROR;
    n = call(out.data(), static_cast<int32_t>(out.size()), status);
  }
  if (U_FAILURE(status)) return;
  out.resize(static_cast<std::size_t>(n));
  s.swap(out);
}

void normalizenfc(Text16& s) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return;
  const Text16 in = s;
  rewrite(s, in.size() + 16, [&](UChar* out, int32_t room, UErrorCode& e) {
    return unorm2_normalize(nfc, in.data(), static_cast<int32_t>(in.size()), out, room, &e);
  });
}

UChar32 next(const Text16& s, std::size_t& i) {
  UChar32 c;
  auto k = static_cast<int32_t>(i);
  U16_NEXT(s.data(), k, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(k);
  return c;
}

void append(Text16& s, UChar32 c) {
  if (c <= 0xFFFF) {
    s.push_back(static_cast<char16_t>(c));
  } else {
    s.push_back(static_cast<char16_t>(U16_LEAD(c)));
    s.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  }
}

// The code page's byte for a character, 0 when it has none or only a
// control glyph for it.
unsigned char bytefor(UChar32 c) {
  if (c >= 32 && c < 127) return static_cast<unsigned char>(c);
  static std::unordered_map<UChar32, unsigned char> table = [] {
    std::unordered_map<UChar32, unsigned char> t;
    for (int b = 128; b < 256; ++b) t.emplace(static_cast<UChar32>(cp437glyph(static_cast<std::uint8_t>(b))), b);
    return t;
  }();
  const auto it = table.find(c);
  return it == table.end() ? 0 : it->second;
}

const UTransliterator* latin() {
  static const UTransliterator* t = [] {
    static const char16_t id[] = u"Any-Latin; Latin-ASCII";
    UParseError where;
    UErrorCode status = U_ZERO_ERROR;
    UTransliterator* made = utrans_openU(id, -1, UTRANS_FORWARD, nullptr, -1, &where, &status);
    return U_FAILURE(status) ? nullptr : made;
  }();
  return t;
}

bool spacelike(UChar32 c) {
  return c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || u_isWhitespace(c);
}

// The dashes and quotation marks of names, as the transliterator writes them.
const char* punctuation(UChar32 c) {
  switch (c) {
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: return "-";
    case 0x2018: case 0x2019: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201F: case 0x2033: return "\"";
    case 0x201A: return ",";
    case 0x201E: return ",,";
    case 0x2026: return "...";
    case 0x2039: return "<";
    case 0x203A: return ">";
    default: return nullptr;
  }
}

// Latin letters whose decomposition is ASCII and accents, as their letters
// alone, and common punctuation: what the transliterator makes of them,
// without loading it. False when the run holds anything else.
bool dropaccents(std::string& out, const Text16& run) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return false;
  std::string letters;
  UChar d[32];
  for (std::size_t i = 0; i < run.size();) {
    const UChar32 c = next(run, i);
    if (const char* p = punctuation(c)) {
      letters += p;
      continue;
    }
    if (uscript_getScript(c, &status) != USCRIPT_LATIN || U_FAILURE(status)) return false;
    const int32_t n = unorm2_getDecomposition(nfd, c, d, 32, &status);
    if (n < 0 || U_FAILURE(status)) return false;
    const Text16 decomposed(d, static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < decomposed.size();) {
      const UChar32 x = next(decomposed, k);
      if (u_charType(x) == U_NON_SPACING_MARK) continue;
      if (x < 32 || x >= 127) return false;
      letters.push_back(static_cast<char>(x));
    }
  }
  out += letters;
  return true;
}

void transliterate(Text16& t) {
  const UTransliterator* tr = latin();
  if (tr == nullptr) return;
  const Text16 in = t;
  rewrite(t, 4 * in.size() + 16, [&](UChar* out, int32_t room, UErrorCode& e) {
    int32_t length = static_cast<int32_t>(in.size()), limit = length;
    if (room < length) {
      e = U_BUFFER_OVERFLOW_ERROR;
      return length;
    }
    std::copy(in.begin(), in.end(), out);
    utrans_transUChars(tr, out, &length, room, 0, &limit, &e);
    return length;
  });
}

void appendrun(std::string& out, const Text16& run) {
  if (run.empty() || dropaccents(out, run)) return;
  Text16 t = run;
  ++transliterations;
  transliterate(t);
  for (std::size_t i = 0; i < t.size();) {
    const UChar32 c = next(t, i);
    const unsigned char b = bytefor(c);
    out.push_back(b != 0 ? static_cast<char>(b) : spacelike(c) ? ' ' : '?');
  }
}

// Characters the code page lacks that are written alike wherever they
// stand, as ICU writes them: Latin letters whose decomposition is an ASCII
// letter and accents, dashes and quotation marks, blanks, controls. None
// composes with a character before it.
struct Plain {
  char16_t c;
  const char* text;
};
constexpr Plain plainChars[] = {
#include "gtfs/names/plainchars.inc"
};

const char* plain(std::int32_t c) {
  const auto* end = std::end(plainChars);
  const auto* it = std::lower_bound(std::begin(plainChars), end, c, [](const Plain& p, std::int32_t x) { return p.c < x; });
  return it != end && it->c == c ? it->text : nullptr;
}

// A name of ASCII, characters the code page holds and those above, written
// without ICU; false when it holds anything else. Such text is already
// composed.
bool direct(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = utf8char(utf8.substr(i));
    if (length == 0) return false;
    const auto c = static_cast<std::int32_t>(utf8code(utf8.substr(i, length)));
    i += length;
    if (c == '\r' && i < utf8.size() && utf8[i] == '\n') continue;
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else if (c < 32 || c == 127) {
      // The blanks among the control characters: tab to CR, and FS to US.
      out.push_back((c >= 9 && c <= 13) || (c >= 0x1C && c <= 0x1F) ? ' ' : '?');
    } else if (const unsigned char b = c >= 0x370 && c < 0x400 ? 0 : bytefor(c); b != 0) {
      // The code page's Greek letters are symbols, not letters of names.
      out.push_back(static_cast<char>(b));
    } else if (const char* p = plain(c)) {
      out += p;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

TextCounts textcounts() { return {icuNames.load(), transliterations.load()}; }

std::string tocp437(std::string_view utf8) {
  std::string out;
  if (direct(utf8, out)) return out;
  return tocp437icu(utf8);
}

std::string tocp437icu(std::string_view utf8) {
  std::string out;
  ++icuNames;
  Text16 s = utf16(utf8);
  normalizenfc(s);
  Text16 run;
  for (std::size_t i = 0; i < s.size();) {
    const UChar32 c = next(s, i);
    // A line break is one blank, CR LF too.
    if (c == '\r' && i < s.size() && s[i] == u'\n') continue;
    // Invisible format characters (a soft hyphen, zero-width spaces and
    // joiners, direction marks, a byte order mark) show nothing.
    if (u_charType(c) == U_FORMAT_CHAR) continue;
    // The code page's few Greek letters are symbols: a Greek name is
    // transliterated whole.
    const auto script = static_cast<UScriptCode>(u_getIntPropertyValue(c, UCHAR_SCRIPT));
    const bool latin = script == USCRIPT_LATIN || script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
    const unsigned char b = latin ? bytefor(c) : 0;
    if (b != 0) {
      appendrun(out, run);
      run.clear();
      out.push_back(static_cast<char>(b));
    } else if (spacelike(c) || u_iscntrl(c)) {
      appendrun(out, run);
      run.clear();
      out.push_back(spacelike(c) ? ' ' : '?');
    } else {
      append(run, c);
    }
  }
  appendrun(out, run);
  return out;
}

std::string foldname(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 128;
  if (ascii) {
    std::size_t a = 0, b = utf8.size();
    while (a < b && static_cast<unsigned char>(utf8[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(utf8[b - 1]) <= ' ') --b;
    std::string out(utf8.substr(a, b - a));
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  Text16 s = utf16(utf8);
  // Blanks around dropped as ICU's UnicodeString::trim drops them.
  const auto blank = [](UChar32 c) { return c == 0x20 || u_isWhitespace(c); };
  std::size_t end = s.size();
  while (end > 0) {
    UChar32 c;
    auto k = static_cast<int32_t>(end);
    U16_PREV(s.data(), 0, k, c);
    if (!blank(c)) break;
    end = static_cast<std::size_t>(k);
  }
  s.resize(end);
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t k = start;
    if (!blank(next(s, k))) break;
    start = k;
  }
  s.erase(0, start);
  const Text16 trimmed = s;
  rewrite(s, trimmed.size() + 16, [&](UChar* out, int32_t room, UErrorCode& e) {
    return u_strFoldCase(out, room, trimmed.data(), static_cast<int32_t>(trimmed.size()), U_FOLD_CASE_DEFAULT, &e);
  });
  normalizenfc(s);
  return utf8of(s);
}

}  // namespace quaywise::gtfs
