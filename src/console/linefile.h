// The single input channel: a text file read line by line, front to back.
// Every operation leaves its outcome in iostatus.
#pragma once

#include <cstdint>

#include "console/shorttext.h"

namespace quaywise {

// 0 success, 95 close while closed, 96 line cut at 80 bytes, 98 read while
// closed, 99 end of file, 254 open while open, otherwise the system's code.
extern std::uint8_t iostatus;

void fileopen(const ShortText& name);
void fileline(ShortText& target);
void fileclose();
// How many bytes of the open file the reads have taken so far.
std::uint64_t filetaken();

// Closes a channel left open and forgets what it held (a new run of the program).
void resetlinefile();

}  // namespace quaywise
