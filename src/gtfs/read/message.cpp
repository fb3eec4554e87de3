#include "gtfs/read/message.h"

#include "text/utf8.h"

namespace quaywise::gtfs {

namespace {

constexpr std::size_t quotedCharacters = 60;

}  // namespace

std::string oneline(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f') {
      out += ' ';
    } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
      // U+2028 LINE SEPARATOR, U+2029 PARAGRAPH SEPARATOR.
      out += ' ';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view field) {
  std::size_t end = 0;
  for (std::size_t n = 0; end < field.size() && n < quotedCharacters; ++n) {
    const std::size_t length = utf8char(field.substr(end));
    end += length == 0 ? 1 : length;
  }
  return "'" + oneline(field.substr(0, end)) + (end < field.size() ? "\xE2\x80\xA6'" : "'");
}

}  // namespace quaywise::gtfs
