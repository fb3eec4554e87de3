/*
 * Reads a file once through the viewer's line reader and keeps two views of it: the lines that
 * reader gave, with the byte range each took, and the raw bytes cut into physical lines. shapeof
 * and lineshape then lay one read's byte range over the physical lines to find the line ends and
 * zero bytes that make the two views differ, and lineof names the read by its line number. replay
 * gives the stored lines to a parser without opening the file again.
 */
#include "check/fileimage.h"

#include <algorithm>

#include "console/linefile.h"

namespace quaywise {

namespace {

constexpr std::size_t readLimit = 20000;

}  // namespace

void FileImage::assign(std::string bytes, bool complete) {
  bytes_ = std::move(bytes);
  complete_ = complete;
  // Cutting the bytes also clears complete_, whatever the caller passed, so a shortened image does
  // not count as the whole file.
  if (bytes_.size() > byteLimit) {
    bytes_.resize(byteLimit);
    complete_ = false;
  }
  starts_.assign(1, 0);
  lfAlone_ = 0;
  crs_ = 0;
  const std::size_t n = bytes_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = bytes_[i];
    if (c == '\n') {
      if (i == 0 || bytes_[i - 1] != '\r') ++lfAlone_;
      starts_.push_back(i + 1);
    } else if (c == '\r') {
      ++crs_;
      // In a CR LF pair the LF starts the new line; a CR without LF starts it at once. So a, CR,
      // LF, b, LF gives the starts 0, 3 and 5.
      if (i + 1 >= n || bytes_[i + 1] != '\n') starts_.push_back(i + 1);
    }
  }
  lines_ = static_cast<int>(starts_.size());
  // The start noted after a final line end begins no line: in that example 5 equals n, which
  // leaves 2 lines. An empty file has 0.
  if (starts_.back() == n) --lines_;
}

int FileImage::lineat(std::uint64_t offset) const {
  // The starts up to the offset are counted, and that count is the line number: with starts 0, 3
  // and 5, offset 3 gives 2.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<int>(it - starts_.begin());
}

std::size_t FileImage::start(int line) const {
  if (line < 1) return 0;
  if (static_cast<std::size_t>(line) > starts_.size()) return bytes_.size();
  return starts_[static_cast<std::size_t>(line - 1)];
}

std::size_t FileImage::length(int line) const {
  std::size_t i = start(line);
  const std::size_t from = i;
  while (i < bytes_.size() && bytes_[i] != '\r' && bytes_[i] != '\n') ++i;
  return i - from;
}

std::uint8_t FileImage::at(std::uint64_t offset) const {
  return offset < bytes_.size() ? static_cast<std::uint8_t>(bytes_[offset]) : 0;
}

FileTrace tracefile(const ShortText& name) {
  FileTrace trace;
  LineFile file(name);
  trace.openStatus = file.iostatus();
  trace.openError = file.ioerror();
  if (!trace.opened()) return trace;
  std::string bytes;
  file.tap(&bytes);
  bool ended = false;  // at the end of the file or a read error
  for (;;) {
    ReadLine r;
    r.begin = file.taken();
    file.fileline(r.text);
    r.status = file.iostatus();
    r.error = file.ioerror();
    r.end = file.taken();
    trace.reads.push_back(r);
    ended = r.status != IoStatus::ok && r.status != IoStatus::lineCut;
    // Stopping at a limit leaves the last status ok or lineCut, which replay later turns into an
    // end of file.
    if (ended || trace.reads.size() >= readLimit || r.end >= FileImage::byteLimit) break;
  }
  // The image goes on to the byte limit, so that it knows whether it holds
  // the whole file.
  while (!ended && bytes.size() <= FileImage::byteLimit) {
    ShortText rest;
    file.fileline(rest);
    ended = file.iostatus() != IoStatus::ok && file.iostatus() != IoStatus::lineCut;
  }
  const bool whole = ended && file.iostatus() == IoStatus::endOfFile;
  file.fileclose();
  trace.image.assign(std::move(bytes), whole);
  return trace;
}

LineSource replay(const std::vector<ReadLine>& reads) {
  std::size_t next = 0;
  // reads is held by reference and must outlive the returned source; next is the source's own
  // position, so a copy moves on separately.
  return [&reads, next](ShortText& line) mutable -> IoStatus {
    if (next < reads.size()) {
      const ReadLine& r = reads[next++];
      line = r.text;
      return r.status;
    }
    line = ShortText();
    const bool more = reads.empty() || reads.back().status == IoStatus::ok || reads.back().status == IoStatus::lineCut;
    return more ? IoStatus::endOfFile : reads.back().status;
  };
}

ReadShape shapeof(const FileImage& image, const ReadLine& read) {
  ReadShape s;
  const std::uint64_t end = std::min<std::uint64_t>(read.end, image.bytes().size());
  for (std::uint64_t i = read.begin; i < end; ++i) {
    const std::uint8_t b = image.at(i);
    if (b == '\n') {
      // The LF of a CR LF line end is taken at the start of the next call.
      const bool crlf = i > 0 && image.at(i - 1) == '\r';
      if (!crlf) s.lfEnds.push_back(image.lineat(i));
      continue;
    }
    const int line = image.lineat(i);
    if (s.first == 0) {
      s.first = line;
      s.column = static_cast<int>(i - image.start(line)) + 1;
      s.startsLine = s.column == 1;
    }
    s.last = line;
  }
  if (read.status == IoStatus::ok) {
    s.end = read.end > 0 && image.at(read.end - 1) == '\r' ? ReadShape::End::cr : ReadShape::End::zero;
  } else if (read.status == IoStatus::lineCut) {
    s.end = ReadShape::End::cut;
  } else if (read.status == IoStatus::endOfFile) {
    s.end = ReadShape::End::endOfFile;
  } else {
    s.end = ReadShape::End::error;
  }
  return s;
}

bool doubledcr(const FileImage& image, const ReadLine& read) {
  return read.status == IoStatus::ok && read.end == read.begin + 1 && read.begin > 0 && image.at(read.begin) == '\r' &&
         image.at(read.begin - 1) == '\r';
}

std::vector<ShapeEvent> lineshape(const FileImage& image, const ReadLine& read) {
  std::vector<ShapeEvent> events;
  const ReadShape s = shapeof(image, read);
  if (doubledcr(image, read)) events.push_back({ShapeEvent::Kind::doubledCr, image.lineat(read.begin) - 1, 0, 0});
  for (int lf : s.lfEnds) {
    if (lf < s.first) {
      events.push_back({ShapeEvent::Kind::skippedLf, lf, 0, 0});
    } else if (lf < s.last) {
      // One event covers the run up to s.last, so a later LF inside it adds none. For a, LF, b, CR
      // at the start of a file, first is 1 and last is 2, which gives joinedLf from 1 to 2.
      events.push_back({ShapeEvent::Kind::joinedLf, lf, s.last, 0});
      break;
    }
  }
  if (s.end == ReadShape::End::zero) {
    const int at = image.lineat(read.end - 1);
    events.push_back({ShapeEvent::Kind::zero, at, 0, static_cast<int>(read.end - 1 - image.start(at)) + 1});
  }
  return events;
}

bool joined(const std::vector<ShapeEvent>& events) {
  for (const ShapeEvent& e : events)
    if (e.kind == ShapeEvent::Kind::joinedLf) return true;
  return false;
}

int lineof(const FileImage& image, const ReadLine& read) {
  const ReadShape s = shapeof(image, read);
  if (s.first > 0) return s.first;
  // Only LFs, or nothing, before the end of the file: no line of its own.
  if (s.end == ReadShape::End::endOfFile) return 0;
  return image.lineat(read.begin);
}

}  // namespace quaywise
