// Text for the program's own messages on a terminal: bytes that a terminal
// would take as an instruction never reach it raw.
#pragma once

#include <string>
#include <string_view>

namespace quaywise {

// The bytes as they may be shown: valid UTF-8 stays as it is; C0 controls,
// DEL, C1 controls and every byte of an invalid UTF-8 sequence become \xNN
// (the C1 controls byte by byte: U+009B is \xC2\x9B).
std::string printable(std::string_view bytes);

}  // namespace quaywise
