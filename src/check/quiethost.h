// The host of the check: nothing is shown, nothing waits. The readers it
// runs may print to the console model, which stays in memory; a prompt that
// waits for Enter gets it at once.
#pragma once

#include <string>

#include "console/host.h"

namespace quaywise {

class QuietHost final : public Host {
 public:
  void setpath(std::string path) { path_ = std::move(path); }

  bool takekey(HostKey& key) override;
  void idle(int) override {}
  void waitkey() override { enterWaiting_ = true; }
  void beep() override {}
  HostClock clock() override { return HostClock{}; }
  std::string ownpath() override { return path_; }

 private:
  std::string path_;
  bool enterWaiting_ = false;
};

}  // namespace quaywise
