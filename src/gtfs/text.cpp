#include "gtfs/text.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "console/cp437.h"

namespace quaywise::gtfs {

namespace {

std::atomic<std::size_t> icuNames{0}, transliterations{0};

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

icu::Transliterator* latin() {
  static std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return t.get();
}

bool spacelike(UChar32 c) { return c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || u_isWhitespace(c); }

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
bool dropaccents(std::string& out, const icu::UnicodeString& run) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  std::string letters;
  icu::UnicodeString d;
  for (int32_t i = 0; i < run.length();) {
    const UChar32 c = run.char32At(i);
    i += U16_LENGTH(c);
    if (const char* p = punctuation(c)) {
      letters += p;
      continue;
    }
    if (uscript_getScript(c, &status) != USCRIPT_LATIN || U_FAILURE(status) || !nfd->getDecomposition(c, d))
      return false;
    for (int32_t k = 0; k < d.length();) {
      const UChar32 x = d.char32At(k);
      k += U16_LENGTH(x);
      if (u_charType(x) == U_NON_SPACING_MARK) continue;
      if (x < 32 || x >= 127) return false;
      letters.push_back(static_cast<char>(x));
    }
  }
  out += letters;
  return true;
}

void appendrun(std::string& out, const icu::UnicodeString& run) {
  if (run.isEmpty() || dropaccents(out, run)) return;
  icu::UnicodeString t = run;
  ++transliterations;
  if (icu::Transliterator* tr = latin()) tr->transliterate(t);
  for (int32_t i = 0; i < t.length();) {
    const UChar32 c = t.char32At(i);
    i += U16_LENGTH(c);
    const unsigned char b = bytefor(c);
    out.push_back(b != 0 ? static_cast<char>(b) : spacelike(c) ? ' ' : '?');
  }
}

// One character of well-formed UTF-8 at s[i], i moved past it; -1 when
// the bytes there are not one.
std::int32_t decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return s[i++];
  const int n = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : -1;
  if (n < 0 || b0 > 0xF4 || i + static_cast<std::size_t>(n) >= s.size()) return -1;
  std::int32_t c = b0 & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return -1;
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr std::int32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  i += static_cast<std::size_t>(n) + 1;
  return c;
}

// A name of ASCII and characters the code page holds, written without ICU;
// false when it holds anything else. Such text is already composed.
bool direct(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const std::int32_t c = decode(utf8, i);
    if (c < 0) return false;
    if (c == '\r' && i < utf8.size() && utf8[i] == '\n') continue;
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else if (c < 32 || c == 127) {
      // The blanks among the control characters: tab to CR, and FS to US.
      out.push_back((c >= 9 && c <= 13) || (c >= 0x1C && c <= 0x1F) ? ' ' : '?');
    } else {
      // The code page's Greek letters are symbols, not letters of names.
      const unsigned char b = c >= 0x370 && c < 0x400 ? 0 : bytefor(c);
      if (b == 0) return false;
      out.push_back(static_cast<char>(b));
    }
  }
  return true;
}

}  // namespace

TextCounts textcounts() { return {icuNames.load(), transliterations.load()}; }

std::string tocp437(std::string_view utf8) {
  std::string out;
  if (direct(utf8, out)) return out;
  out.clear();
  ++icuNames;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) s = nfc->normalize(s, status);
  icu::UnicodeString run;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    // A line break is one blank, CR LF too.
    if (c == '\r' && i < s.length() && s.char32At(i) == '\n') continue;
    // The code page's few Greek letters are symbols: a Greek name is
    // transliterated whole.
    const auto script = static_cast<UScriptCode>(u_getIntPropertyValue(c, UCHAR_SCRIPT));
    const bool latin = script == USCRIPT_LATIN || script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
    const unsigned char b = latin ? bytefor(c) : 0;
    if (b != 0) {
      appendrun(out, run);
      run.remove();
      out.push_back(static_cast<char>(b));
    } else if (spacelike(c) || u_iscntrl(c)) {
      appendrun(out, run);
      run.remove();
      out.push_back(spacelike(c) ? ' ' : '?');
    } else {
      run.append(c);
    }
  }
  appendrun(out, run);
  return out;
}

std::string fromcp437(std::string_view cp437) {
  std::string out;
  for (const char ch : cp437) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 128) {
      out.push_back(ch);
      continue;
    }
    icu::UnicodeString u(static_cast<UChar32>(cp437glyph(c)));
    u.toUTF8String(out);
  }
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
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  s.trim();
  s.foldCase();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) s = nfc->normalize(s, status);
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace quaywise::gtfs
