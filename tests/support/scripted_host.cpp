/*
 * Runs the program under test on a host that the test scripts in advance. Each wait of the program
 * ends in advance, which keeps the screen as a frame and then takes one script step: its time and
 * date are set first, then its keys join the queue that takekey empties. A wait with no step left
 * throws ScriptEnded, after its frame is kept. ProgramRun drives either the whole program or the
 * board on such a host; destructors put the working directory back and remove temporary
 * directories.
 */
#include "support/scripted_host.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/board.h"
#include "app/cli.h"
#include "app/program.h"
#include "console/system.h"

namespace quaywise::testing {

// A count past the right edge is cut there. The bytes are the raw code page 437 codes, not UTF-8.
std::string Frame::text(int row, int col, int count) const {
  std::string s;
  for (int c = col; c < screenCols && (count < 0 || c < col + count); ++c)
    s += static_cast<char>(screen.cells[row][c].ch);
  return s;
}

bool Frame::attrs(int row, int col, int count, std::uint8_t a) const {
  for (int c = col; c < col + count; ++c)
    if (screen.cells[row][c].attr != a) return false;
  return true;
}

bool Frame::blank() const {
  for (const auto& line : screen.cells)
    for (const Cell& cell : line)
      if (!(cell == Cell{})) return false;
  return true;
}

HostKey key(char c) { return HostKey{static_cast<std::uint8_t>(c), 0}; }
HostKey scan(int code) { return HostKey{0, static_cast<std::uint8_t>(code)}; }

// 60LL makes the sum 64-bit: 14:35:00 is 52,500 seconds, or 52,500,000,000 microseconds, more than
// 32 bits hold.
std::int64_t hms(int h, int m, int s, int micros) { return ((h * 60LL + m) * 60 + s) * 1000000 + micros; }
std::int64_t tickmoment(std::int64_t tick) { return microsoftick(tick); }

ScriptedHost::ScriptedHost() {
  // Monday 21 December 2026, 14:35:00.
  setdate(2026, 12, 21);
  now.microsOfDay = hms(14, 35, 0);
}

namespace {

std::chrono::year_month_day date(int year, int month, int day) {
  return {std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
          std::chrono::day{static_cast<unsigned>(day)}};
}

}  // namespace

void ScriptedHost::setdate(int year, int month, int day) { now.date = date(year, month, day); }

ScriptedHost& ScriptedHost::press(HostKey k) { return press(std::vector<HostKey>{k}); }
ScriptedHost& ScriptedHost::press(std::vector<HostKey> ks) {
  script.push_back(Step{std::nullopt, std::move(ks), std::nullopt});
  return *this;
}
ScriptedHost& ScriptedHost::at(std::int64_t micros) {
  script.push_back(Step{micros, {}, std::nullopt});
  return *this;
}
ScriptedHost& ScriptedHost::atkey(std::int64_t micros, HostKey k) {
  script.push_back(Step{micros, {k}, std::nullopt});
  return *this;
}
ScriptedHost& ScriptedHost::atdate(int year, int month, int day, std::int64_t micros) {
  script.push_back(Step{micros, {}, date(year, month, day)});
  return *this;
}
// The whole text is one step, so a single wait queues all its characters together.
ScriptedHost& ScriptedHost::type(const std::string& text) {
  std::vector<HostKey> ks;
  for (char c : text) ks.push_back(key(c));
  return press(ks);
}

bool ScriptedHost::takekey(HostKey& k) {
  // Calls that give a key count too. With a limit of 3, the fourth call since the last wait
  // throws.
  if (spinLimit > 0 && ++polls_ > spinLimit) throw SpinsWithoutWaiting{};
  if (queue.empty()) return false;
  k = queue.front();
  queue.pop_front();
  return true;
}

Frame ScriptedHost::snapshot(const Console& console) const { return Frame{console, beeps}; }

void ScriptedHost::advance(const Console& console) {
  ++waits;
  polls_ = 0;
  if (frameLimit > 0 && frames.size() >= frameLimit) frames.erase(frames.begin());
  Frame shown = snapshot(console);
  // Before the first wait shownRedraws_ is empty, which differs from any count, so the first frame
  // is whole.
  shown.whole = shownRedraws_ != console.redraws;
  shownRedraws_ = console.redraws;
  frames.push_back(shown);
  // The hook finds the new frame already kept, and can still add a step to an empty script before
  // the check below.
  if (onwait) onwait();
  if (script.empty()) throw ScriptEnded{};
  Step step = script.front();
  script.pop_front();
  if (step.micros) now.microsOfDay = *step.micros;
  if (step.date) now.date = *step.date;
  for (const HostKey& k : step.keys) queue.push_back(k);
}

void ScriptedHost::idle(const Console& console, int) { advance(console); }
void ScriptedHost::waitkey(const Console& console) { advance(console); }

ProgramRun::ProgramRun() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) != nullptr) cwd_ = buffer;
}

ProgramRun::~ProgramRun() {
  // A destructor cannot report this by throwing, and going on would leave later tests in the wrong
  // directory.
  if (!cwd_.empty() && ::chdir(cwd_.c_str()) != 0) std::abort();
}

int ProgramRun::run(const std::vector<std::string>& args) {
  // The main cycle step by step, so that the last screen can be kept before
  // the end clears it.
  startup(state, commandline(args));
  // The loop stops at either end state without running it; menucycle goes on from there once the
  // screen is kept.
  State next = State::openMenu;
  while (next != State::endProgram && next != State::end) next = runstate(state, next);
  host.lastScreen = snapshot();
  return menucycle(state, next);
}

std::string ProgramRun::board(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"quaywise"};
  for (const auto& a : args) argv.push_back(a.c_str());
  const Invocation inv = parsecommandline(static_cast<int>(argv.size()), argv.data());
  // The fallback text is needed because an empty result means that the board ran.
  if (inv.action != Action::board) return inv.error.empty() ? "not a board" : inv.error;
  Board plan;
  std::string reason;
  if (!planboard(host, state.program, inv, plan, reason)) return reason;
  try {
    runboard(host, state.console, plan);
  } catch (const ScriptEnded&) {
  }
  return {};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quaywise-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out << bytes;
}

}  // namespace quaywise::testing
