// The importer's messages on standard error: feed text in them never
// reaches the terminal as a control.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace quaywise::gtfs {

// Feed text within one line of a message: line breaks and tabs as blanks.
std::string oneline(std::string_view text);

// A field as messages quote it: 'field', cut after 60 characters with an
// ellipsis, on one line.
std::string quoted(std::string_view field);

// "quaywise-gtfs: MESSAGE" and a line end; every line of it as printable
// shows it.
void tell(std::ostream& err, std::string_view message);

}  // namespace quaywise::gtfs
