#include "check/quiethost.h"

namespace quaywise {

bool QuietHost::takekey(HostKey& key) {
  // Nothing is typed ahead; once the program waits, Enter arrives.
  if (!enterWaiting_) return false;
  enterWaiting_ = false;
  key = HostKey{13, 0};
  return true;
}

}  // namespace quaywise
