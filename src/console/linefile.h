// The single input channel: a text file read line by line, front to back.
// Every operation leaves its outcome in iostatus.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/shorttext.h"

namespace quaywise {

// The most bytes one read of a line takes (its line end included).
constexpr int lineLimit = 80;

// 0 success, 95 close while closed, 96 line cut at 80 bytes, 98 read while
// closed, 99 end of file, 254 open while open, otherwise the system's code.
extern std::uint8_t iostatus;
// The system's error number behind the last failure, 0 when iostatus holds
// one of the reader's own outcomes (or success); only this one has words
// from the system.
extern int ioerror;

void fileopen(const ShortText& name);
void fileline(ShortText& target);
void fileclose();
// How many bytes of the open file the reads have taken so far.
std::uint64_t filetaken();
// From now on every byte the reads take is also appended to bytes, until
// called with nullptr or the channel is closed.
void filetap(std::string* bytes);

// Where a reader takes its lines from: fills the line and gives the status,
// as fileline does. The viewer reads the line file; the check replays what
// it read once.
using LineSource = std::function<std::uint8_t(ShortText& line)>;
// The open channel, through fileline.
LineSource linefilesource();

// Closes a channel left open and forgets what it held (a new run of the program).
void resetlinefile();

}  // namespace quaywise
