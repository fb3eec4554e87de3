// Whole runs of the program on the scripted host: a menu file, two timetable
// files ("t" and "u") and a script of keys and clock steps, all from the
// input. Every run ends within its script: the program either ends (status
// 0, a blank screen, the cursor shown, its folder current and unchanged) or
// is still waiting when the script runs out; it never spins without waiting.
//
// Input: sections separated by a line "----": the menu file, the file "t",
// the file "u", the script. The script starts with the hour, minute, second
// and weekday (one byte each); then every two bytes, an operation and its
// argument, are one step.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "fuzz_support.h"

using namespace quaywise;
using fuzzing::require;

namespace {

constexpr std::int64_t second = 1000000;
constexpr std::int64_t day = 86400 * second;
constexpr std::size_t maxSteps = 600;

std::vector<std::string> sections(const std::string& bytes) {
  static const std::string separator = "\n----\n";
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (parts.size() < 3) {
    const std::size_t at = bytes.find(separator, from);
    if (at == std::string::npos) break;
    parts.push_back(bytes.substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(bytes.substr(from));
  parts.resize(4);
  return parts;
}

void buildscript(const std::string& s, testing::ScriptedHost& host) {
  auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0; };
  std::int64_t now = ((byte(0) % 24 * 60LL + byte(1) % 60) * 60 + byte(2) % 60) * second;
  host.now.microsOfDay = now;
  host.setdate(2026, 12, 20 + byte(3) % 7);
  for (std::size_t i = 4; i + 1 < s.size() && host.script.size() < maxSteps; i += 2) {
    const std::uint8_t op = byte(i);
    const std::uint8_t arg = byte(i + 1);
    testing::Step step;
    switch (op % 8) {
      case 0:
      case 1: step.keys.push_back(testing::key(static_cast<char>(arg))); break;
      case 2: step.keys.push_back(arg % 2 == 0 ? testing::up() : testing::down()); break;
      case 3: step.keys.push_back(testing::scan(arg)); break;
      case 4: now += arg * 50000LL; break;
      case 5: now += arg * second; break;
      case 6: now += arg * 20 * second; break;
      case 7: step.keys.push_back(testing::key(static_cast<char>('a' + arg % 26))); break;
    }
    now %= day;
    step.micros = now;
    host.script.push_back(step);
  }
}

std::map<std::string, std::string> contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> part = sections(std::string(reinterpret_cast<const char*>(data), size));
  testing::TempDir dir;
  dir.write("menu.dat", part[0]);
  dir.write("t", part[1]);
  dir.write("u", part[2]);
  const auto before = contents(dir.path());

  testing::ProgramRun run;
  run.host.path = dir.file("quaywise");
  run.host.frameLimit = 1;
  run.host.spinLimit = 100000;
  buildscript(part[3], run.host);

  bool ended = false;
  int status = -1;
  try {
    status = run.run();
    ended = true;
  } catch (const testing::ScriptEnded&) {
  } catch (const testing::SpinsWithoutWaiting&) {
    fuzzing::fail("the program asks for keys without ever waiting");
  }
  if (std::getenv("QUAYWISE_FUZZ_SHOW") != nullptr) {
    // The last screen the program waited on, to see what an input does.
    const testing::Frame& f = run.host.lastScreen ? *run.host.lastScreen : run.host.frames.back();
    for (int r = 0; r < screenRows; ++r) std::fprintf(stderr, "%2d|%s|\n", r, f.text(r).c_str());
    std::fprintf(stderr, "%s after %d waits\n", ended ? "ended" : "still running", run.host.waits);
  }
  if (ended) {
    require(status == 0, "the exit status is 0");
    require(run.snapshot().blank(), "the end leaves a blank screen");
    require(run.console().cursorVisible, "the end shows the cursor");
    require(std::filesystem::current_path() == std::filesystem::path(dir.path()), "its own folder stays current");
  }
  require(contents(dir.path()) == before, "no file is written");
  return 0;
}
