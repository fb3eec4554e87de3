// What the fuzz targets share: a folder for their files, and a way to stop
// with a message when a property does not hold.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/scripted_host.h"

namespace quaywise::fuzzing {

// Stops the run so that the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) fail(what);
}

// One folder for the whole fuzzing process.
inline testing::TempDir& folder() {
  static testing::TempDir dir;
  return dir;
}

}  // namespace quaywise::fuzzing
