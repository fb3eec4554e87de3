// A wrong command line: exit status 2.
#pragma once

#include <stdexcept>

namespace quaywise::gtfs {

// An unknown stop, a bad date, a missing argument.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quaywise::gtfs
