// Well-formed UTF-8, the one rule for every text the program takes in: no
// overlong forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quaywise {

// How long a character that begins with this byte is: 1 for ASCII, 2 to 4
// for a lead byte, 0 for a byte that begins none.
int utf8lead(std::uint8_t byte);
// The length of the well-formed character at the start of bytes; 0 when
// there is none.
std::size_t utf8char(std::string_view bytes);
// The code of a well-formed character (as utf8char measures it).
char32_t utf8code(std::string_view character);
// The offset of the first byte that is not part of a well-formed character,
// npos when there is none.
std::size_t badutf8(std::string_view bytes);

}  // namespace quaywise
