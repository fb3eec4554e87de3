/*
 * Reads the /proc/self/exe link into a PATH_MAX buffer, then cuts it to the count readlink
 * returns.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "console/system.h"

namespace quaywise {

std::string runningbinary() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace quaywise
