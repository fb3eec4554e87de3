#include "gtfs/text.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <memory>
#include <unordered_map>

#include "console/cp437.h"

namespace quaywise::gtfs {

namespace {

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

void appendrun(std::string& out, const icu::UnicodeString& run) {
  if (run.isEmpty()) return;
  icu::UnicodeString t = run;
  if (icu::Transliterator* tr = latin()) tr->transliterate(t);
  for (int32_t i = 0; i < t.length();) {
    const UChar32 c = t.char32At(i);
    i += U16_LENGTH(c);
    const unsigned char b = bytefor(c);
    out.push_back(b != 0 ? static_cast<char>(b) : spacelike(c) ? ' ' : '?');
  }
}

}  // namespace

std::string tocp437(std::string_view utf8) {
  std::string out;
  bool ascii = true;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c >= 127) ascii = false;
  }
  if (ascii) return std::string(utf8);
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
