// Feed text as the import's messages quote it.
#pragma once

#include <string>
#include <string_view>

namespace quaywise::gtfs {

// Feed text within one line of a message: line breaks (U+2028 and U+2029
// too) and tabs as blanks.
std::string oneline(std::string_view text);

// A field as messages quote it: 'field', cut after 60 characters with an
// ellipsis, on one line.
std::string quoted(std::string_view field);

}  // namespace quaywise::gtfs
