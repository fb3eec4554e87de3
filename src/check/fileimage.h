// A file as an editor counts it (physical lines ended by CR LF, LF or CR),
// beside the same file as the viewer's line reader takes it, so that every
// line the viewer reads can be named by the editor's line number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/linefile.h"
#include "text/shorttext.h"

namespace quaywise {

// The bytes of a file, up to a limit, and where its physical lines begin.
class FileImage {
 public:
  static constexpr std::size_t byteLimit = 1 << 20;

  // The bytes that the reads of a file took; complete when they are the
  // whole file.
  void assign(std::string bytes, bool complete);

  const std::string& bytes() const { return bytes_; }
  // The whole file was read (it is not longer than the limit).
  bool complete() const { return complete_; }
  int lines() const { return lines_; }
  // The physical line (1-based) of the byte at an offset; lines() + 1 at the end.
  int lineat(std::uint64_t offset) const;
  std::size_t start(int line) const;
  // Characters of a line, its line end not counted.
  std::size_t length(int line) const;
  std::uint8_t at(std::uint64_t offset) const;
  // Line ends made of a LF without a CR before it, and CRs.
  int lfalone() const { return lfAlone_; }
  int crs() const { return crs_; }

 private:
  std::string bytes_;
  bool complete_ = true;
  std::vector<std::size_t> starts_;
  int lines_ = 0;
  int lfAlone_ = 0;
  int crs_ = 0;
};

// One call of fileline: what it gave and which bytes of the file it took.
struct ReadLine {
  ShortText text;
  IoStatus status = IoStatus::ok;
  int error = 0;  // the system's error number behind a failed read
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// One reading of a file, through the viewer's own open and line reader.
struct FileTrace {
  // The outcome of the open, and the system's error number when it failed.
  IoStatus openStatus = IoStatus::ok;
  int openError = 0;
  // Every call of fileline to the end of the file, a read error or a limit.
  std::vector<ReadLine> reads;
  // The bytes those calls took.
  FileImage image;

  bool opened() const { return openStatus == IoStatus::ok; }
};

// Opens the file with the viewer's line reader (the name without its
// trailing blanks, relative to the current directory), reads it line by
// line and closes it.
FileTrace tracefile(const ShortText& name);

// The lines of a trace as the reader gave them, one call after another; past
// the end of the trace, what the reader gives there (the last status again).
LineSource replay(const std::vector<ReadLine>& reads);

// How one call of fileline met the physical lines of the file.
struct ReadShape {
  // The physical lines of the bytes taken, LFs left out; 0 when it took only LFs.
  int first = 0;
  int last = 0;
  // The first byte taken other than a LF begins its physical line.
  bool startsLine = true;
  int column = 1;  // of that byte in its line
  // The lines whose LF-alone end this call read across without ending.
  std::vector<int> lfEnds;
  enum class End { cr, zero, cut, endOfFile, error } end = End::cr;
};

ReadShape shapeof(const FileImage& image, const ReadLine& read);

// The read took only the second CR of a CR CR LF line end: an empty line to
// the viewer that an editor may not show.
bool doubledcr(const FileImage& image, const ReadLine& read);

// One thing the line ends (or a byte 0) of a file do to a line the viewer
// reads; both file kinds are judged by these, each in its own words.
struct ShapeEvent {
  enum class Kind {
    // The read took only the second CR of a CR CR LF line end: an empty line
    // to the viewer after line `line` that an editor may not show.
    doubledCr,
    // An empty line ended by a LF alone, before the line: the viewer skips it.
    skippedLf,
    // Line `line` ends with a LF alone: the viewer reads it and the lines up
    // to `last` as one.
    joinedLf,
    // A byte 0 in column `column` of line `line` ends the line there.
    zero,
  } kind;
  int line = 0;
  int last = 0;
  int column = 0;
};

// The events of one read, in the order they stand in the file.
std::vector<ShapeEvent> lineshape(const FileImage& image, const ReadLine& read);
// The read ran one line into the next across a LF alone.
bool joined(const std::vector<ShapeEvent>& events);

// The physical line of a line the viewer read (its first byte other than a
// LF); 0 for the read that finds only the end of the file.
int lineof(const FileImage& image, const ReadLine& read);

}  // namespace quaywise
