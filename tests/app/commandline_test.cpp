/*
 * Checks how command-line words are sorted into an action, a list of names and an error text. The
 * cases cover plain names, single-dash words, the known options, the "--" separator and unknown
 * options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli.h"

namespace quaywise {
namespace {

// Puts a program name in front, as a real argv has. The pointers are taken only after that insert,
// since it may move the strings.
Invocation parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quaywise");
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  return parsecommandline(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, OptionsAndNames) {
  struct Case {
    std::vector<std::string> words;
    Action action;
    std::vector<std::string> names;
  };
  // The first "--" is dropped and makes every later word a name, so the second "--" in the last
  // case is kept as one.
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
    // Names are compared for a view only; the other actions leave them open.
    if (c.action == Action::view) {
      EXPECT_EQ(inv.names, c.names) << shown;
    }
  }
}

TEST(CommandLine, AnyOtherDoubleDashWordIsAnError) {
  for (const std::string word : {"--frobnicate", "--help=yes", "--Help", "---", "--v"}) {
    // The name in front shows that an earlier valid word does not hide the error.
    const Invocation inv = parse({"menu.dat", word});
    EXPECT_EQ(inv.action, Action::usageError) << word;
    EXPECT_EQ(inv.error, "unknown option '" + word + "' (quaywise --help lists the options)");
  }
}

TEST(CommandLine, TheFirstOptionDecides) {
  EXPECT_EQ(parse({"--version", "--help"}).action, Action::version);
  EXPECT_EQ(parse({"--frobnicate", "--help"}).action, Action::usageError);
}

}  // namespace
}  // namespace quaywise
