// The program's name and version, as --version and the error screens show it.
#pragma once

namespace quaywise {

inline constexpr const char* versionText = "quaywise version .99b";
inline constexpr const char* authorCredit = "the quaywise developers";

}  // namespace quaywise
