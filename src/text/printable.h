// Text for the program's own messages on a terminal: bytes that a terminal
// would take as an instruction never reach it raw.
#pragma once

#include <string>
#include <string_view>

namespace quaywise {

// The bytes as they may be shown: valid UTF-8 stays as it is; C0 controls,
// DEL, C1 controls, bidirectional controls, U+2028, U+2029, U+200B, U+FEFF
// and every byte of an invalid UTF-8 sequence become \xNN (characters byte
// by byte: U+009B is \xC2\x9B, U+202E \xE2\x80\xAE).
std::string printable(std::string_view bytes);

}  // namespace quaywise
