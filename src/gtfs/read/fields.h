// Fields of the feed's tables as the readers take them.
#pragma once

#include <string>
#include <string_view>

#include "gtfs/read/message.h"

namespace quaywise::gtfs {

inline bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Without the blanks and tabs around it.
inline std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A non-negative number of at most 9 digits, -1 when blank, -2 when not one.
inline long parsenumber(std::string_view s) {
  s = trim(s);
  if (s.empty()) return -1;
  if (!digits(s) || s.size() > 9) return -2;
  long v = 0;
  for (const char c : s) v = v * 10 + (c - '0');
  return v;
}

// An id as messages quote it: 'id'.
inline std::string quotedid(std::string_view id) { return quoted(id); }

}  // namespace quaywise::gtfs
