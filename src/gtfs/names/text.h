// Names from the feed (UTF-8) as the viewer's files hold them (code page 437).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quaywise::gtfs {

// Code page 437 bytes for well-formed UTF-8: letters that the code page has
// are kept (composed first), others become their Latin base letters, what
// has no such form '?'. Line breaks and tabs become blanks; no control byte
// is ever written.
std::string tocp437(std::string_view utf8);

// The same, always through ICU: what the characters written without it
// are held to.
std::string tocp437icu(std::string_view utf8);

// Names tocp437 has so far handed to ICU, and runs of them that needed its
// transliterator (made on first use).
struct TextCounts {
  std::size_t icu = 0;
  std::size_t transliterated = 0;
};
TextCounts textcounts();

// For matching names: case folded, blanks around dropped.
std::string foldname(std::string_view utf8);

}  // namespace quaywise::gtfs
