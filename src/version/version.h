// The version of the programs, as --version and the error screens show it.
#pragma once

#include <string>
#include <string_view>

namespace quaywise {

inline constexpr const char* programName = "quaywise";
inline constexpr const char* programVersion = ".99b";
inline constexpr const char* authorCredit = "the quaywise developers";

// "quaywise version .99b", for the viewer or another program of the project.
inline std::string versionof(std::string_view program = programName) {
  return std::string(program) + " version " + programVersion;
}

}  // namespace quaywise
