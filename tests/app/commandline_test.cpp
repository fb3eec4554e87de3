/*
 * Checks what parsecommandline makes of the words after the program's name: the action, the menu
 * file's names, the board's keys and cycle, or the exact text of the error. Most tests run a table
 * of word lists through the parse helper and compare the fields of the Invocation that matter for
 * that action.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli.h"

namespace quaywise {
namespace {

Invocation parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quaywise");
  std::vector<const char*> argv;
  // The pointers lead into the strings of words, so words must be complete before this loop and
  // stay unchanged until the call.
  for (const auto& w : words) argv.push_back(w.c_str());
  return parsecommandline(static_cast<int>(argv.size()), argv.data());
}

// A single dash makes no option, so -h is a name like any other. The first "--" ends the options
// and is dropped; a second one after it is kept as a name.
TEST(CommandLine, OptionsAndNames) {
  struct Case {
    std::vector<std::string> words;
    Action action;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{}, Action::view, {}},
      {{"menu.dat"}, Action::view, {"menu.dat"}},
      {{"my", "menu.txt"}, Action::view, {"my", "menu.txt"}},
      {{"-x"}, Action::view, {"-x"}},
      {{"-"}, Action::view, {"-"}},
      {{"-h"}, Action::view, {"-h"}},
      {{"--help"}, Action::help, {}},
      {{"--version"}, Action::version, {}},
      {{"menu.dat", "--help"}, Action::help, {}},
      {{"--", "--help"}, Action::view, {"--help"}},
      {{"--", "-menu.dat"}, Action::view, {"-menu.dat"}},
      {{"a", "--", "--", "--version"}, Action::view, {"a", "--", "--version"}},
  };
  for (const auto& c : cases) {
    const Invocation inv = parse(c.words);
    std::string shown;
    for (const auto& w : c.words) shown += "[" + w + "]";
    EXPECT_EQ(inv.action, c.action) << shown;
    if (c.action == Action::view) {
      EXPECT_EQ(inv.names, c.names) << shown;
    }
  }
}

// Options are matched whole and by case: a value on --help, a capital or a shortened form is
// refused.
TEST(CommandLine, AnyOtherDoubleDashWordIsAnError) {
  for (const std::string word : {"--frobnicate", "--help=yes", "--Help", "---", "--v"}) {
    const Invocation inv = parse({"menu.dat", word});
    EXPECT_EQ(inv.action, Action::usageError) << word;
    EXPECT_EQ(inv.error, "unknown option '" + word + "' (quaywise --help lists the options)");
  }
}

// The word after --board is taken as its keys whatever it looks like, so "--board --cycle" asks
// for the key "--cycle". Both ends of the cycle's range, 3 and 3600, are accepted.
TEST(CommandLine, TheBoardItsKeysAndItsCycle) {
  struct Case {
    std::vector<std::string> words;
    std::string keys;
    int cycle;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{"--board", "h"}, "h", defaultCycle, {}},
      {{"--board=h,o", "my", "menu.txt"}, "h,o", defaultCycle, {"my", "menu.txt"}},
      {{"menu.dat", "--board", "--cycle"}, "--cycle", defaultCycle, {"menu.dat"}},
      {{"--cycle", "3", "--board", "h"}, "h", 3, {}},
      {{"--board", "h", "--cycle=3600"}, "h", 3600, {}},
      {{"--board", "h", "--", "--cycle"}, "h", defaultCycle, {"--cycle"}},
  };
  for (const auto& c : cases) {
    const Invocation inv = parse(c.words);
    EXPECT_EQ(inv.action, Action::board) << c.words[0] << " " << inv.error;
    EXPECT_EQ(inv.boardKeys, c.keys);
    EXPECT_EQ(inv.cycleSeconds, c.cycle);
    EXPECT_EQ(inv.names, c.names);
  }
}

// The cycle must be a plain number in range: 2 and 3601 lie just outside, and a unit, a leading
// blank or a minus sign is refused as well.
TEST(CommandLine, WhatTheBoardsOptionsRefuse) {
  const std::string keysNeeded = "--board needs the keys of the menu entries to show, e.g. --board h,o";
  const std::string seconds = "--cycle takes the seconds each timetable is shown, 3 to 3600";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--board"}, keysNeeded},
      {{"--board="}, keysNeeded},
      {{"--board", "h", "--cycle"}, seconds},
      {{"--board", "h", "--cycle", "2"}, seconds},
      {{"--board", "h", "--cycle", "3601"}, seconds},
      {{"--board", "h", "--cycle", "10s"}, seconds},
      {{"--board", "h", "--cycle", " 10"}, seconds},
      {{"--board", "h", "--cycle=-5"}, seconds},
      {{"--cycle", "10"}, "--cycle goes with --board"},
      {{"--board", "h", "--check"}, "--board and --check do not go together"},
      {{"--boards", "h"}, "unknown option '--boards'"},
  };
  for (const auto& [words, error] : cases) {
    const Invocation inv = parse(words);
    EXPECT_EQ(inv.action, Action::usageError) << words[0];
    EXPECT_EQ(inv.error, error + " (quaywise --help lists the options)");
  }
}

// An unknown option placed before --help is still an error.
TEST(CommandLine, TheFirstOptionDecides) {
  EXPECT_EQ(parse({"--version", "--help"}).action, Action::version);
  EXPECT_EQ(parse({"--frobnicate", "--help"}).action, Action::usageError);
}

}  // namespace
}  // namespace quaywise
