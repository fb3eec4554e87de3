// Code page 437: the glyph of every byte, for terminals that speak Unicode,
// and stand-ins for those that do not.
#pragma once

#include <cstdint>
#include <string>

namespace quaywise {

// The Unicode glyph of a byte. 1 to 31 and 127 are glyphs too (a smiling
// face, a note, arrows, a house), never control codes; 0 is a blank.
char32_t cp437glyph(std::uint8_t byte);

// For a terminal without Unicode: the letter of the terminal's line-drawing
// set (as curses names them, 'q' a horizontal line) for box and block
// characters, else 0.
char cp437linedrawing(std::uint8_t byte);
// A printable ASCII stand-in for every byte.
char cp437ascii(std::uint8_t byte);

// Appends a glyph (a character of the Basic Multilingual Plane) as UTF-8.
void appendutf8(std::string& out, char32_t c);

// The byte whose glyph is the given character, 0 when there is none.
std::uint8_t cp437byte(char32_t glyph);

}  // namespace quaywise
