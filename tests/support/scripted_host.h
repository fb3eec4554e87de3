// A host driven by a script: keys and clock readings come from the test, and
// every screen the program waits on is kept for the test to inspect.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/console.h"
#include "console/host.h"

namespace quaywise::testing {

struct ScriptEnded {};
struct SpinsWithoutWaiting {};

// What the console showed at a moment of the run.
struct Frame {
  Console screen;
  int beeps = 0;
  // The host writes every cell of this one: the screen was drawn anew since
  // the last wait (the first wait's is always whole).
  bool whole = false;

  // The characters of a row from a column on (count -1: to the end).
  std::string text(int row, int col = 0, int count = -1) const;
  std::uint8_t attr(int row, int col) const { return screen.cells[row][col].attr; }
  std::uint8_t ch(int row, int col) const { return screen.cells[row][col].ch; }
  // Every cell from col, count cells long, has this attribute.
  bool attrs(int row, int col, int count, std::uint8_t attr) const;
  bool blank() const;
};

HostKey key(char c);
HostKey scan(int code);
inline HostKey up() { return scan(upScan); }
inline HostKey down() { return scan(downScan); }
inline HostKey enter() { return key(enterChar); }
inline HostKey esc() { return key(escChar); }

// The time of day in microseconds.
std::int64_t hms(int h, int m, int s, int micros = 0);
// The first moment of a tick (ticks since midnight).
std::int64_t tickmoment(std::int64_t tick);

// One step of the script: what changes when the program next waits.
struct Step {
  std::optional<std::int64_t> micros;
  std::vector<HostKey> keys;
  // The date, when it changes too.
  std::optional<std::chrono::year_month_day> date;
};

class ScriptedHost final : public Host {
 public:
  ScriptedHost();

  // Keys waiting before the program starts.
  std::deque<HostKey> queue;
  HostClock now;
  std::deque<Step> script;
  std::string path = "/nowhere/quaywise";

  // Screens at every wait, and the one shown just before the end cleared it
  // (kept by ProgramRun).
  // With a frame limit above 0 only that many of the latest frames are kept.
  std::vector<Frame> frames;
  std::size_t frameLimit = 0;
  // Above 0: the run fails with SpinsWithoutWaiting once the program has
  // asked for that many keys in a row without waiting once.
  int spinLimit = 0;
  // Called at every wait, before the script's next step is taken.
  std::function<void()> onwait;
  std::optional<Frame> lastScreen;
  int beeps = 0;
  int waits = 0;

  // Script helpers: each adds one step.
  ScriptedHost& press(HostKey k);
  ScriptedHost& press(std::vector<HostKey> ks);
  ScriptedHost& at(std::int64_t micros);
  ScriptedHost& atkey(std::int64_t micros, HostKey k);
  ScriptedHost& type(const std::string& text);
  ScriptedHost& atdate(int year, int month, int day, std::int64_t micros);
  void setdate(int year, int month, int day);

  bool takekey(HostKey& key) override;
  void idle(const Console& console, int ticks) override;
  void waitkey(const Console& console) override;
  void beep() override { ++beeps; }
  HostClock clock() override { return now; }
  std::string ownpath() override { return path; }

  // The console as a frame, with the beeps so far.
  Frame snapshot(const Console& console) const;

 private:
  void advance(const Console& console);
  int polls_ = 0;
  std::optional<std::uint32_t> shownRedraws_;
};

// A scripted host and the state of a run on it, not yet started; puts the
// working directory back afterwards.
class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  ScriptedHost host;
  // What the run keeps; a test may set it up before the run, or drive the
  // screens with it directly.
  Run state{host};
  Console& console() { return state.console; }
  Frame snapshot() const { return host.snapshot(state.console); }
  // Runs the whole program with this command line; the exit status. The
  // screen just before the end is kept in host.lastScreen.
  int run(const std::vector<std::string>& args = {});
  // Runs quaywise with these words (--board and its keys among them) until
  // the script ends; the line that the start-up complained with, or empty.
  std::string board(const std::vector<std::string>& args);

 private:
  std::string cwd_;
};

// A fresh directory for the files of one test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace quaywise::testing
