// Menu entries' descriptions: both ends of a pair and what part of its
// trains an entry holds, in the room of one menu line.
#pragma once

#include <cstddef>
#include <string>

namespace quaywise::gtfs {

// A name in at most room characters: its words' letters dropped from the
// ends of the longest words first, each word keeping its first letter and
// every digit.
std::string shortenname(const std::string& name, std::size_t room);

// "FROM to TO" and the label in room characters: with the long label when
// all fits, else the short one and both names shortened evenly.
std::string describepair(const std::string& from, const std::string& to, const std::string& label,
                         const std::string& shortLabel, std::size_t room);

}  // namespace quaywise::gtfs
