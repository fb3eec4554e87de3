#include "check/quiethost.h"

#include <climits>
#include <unistd.h>

namespace quaywise {

bool QuietHost::takekey(HostKey& key) {
  // Nothing is typed ahead; once the program waits, Enter arrives.
  if (!enterWaiting_) return false;
  enterWaiting_ = false;
  key = HostKey{13, 0};
  return true;
}

std::string runningbinary() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace quaywise
