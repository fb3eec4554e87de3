// Golden files: whole screens and outputs kept under tests/golden/ and
// compared as a whole. A screen file holds the 25 rows as UTF-8 glyphs of
// code page 437 between bars, then the same 25 rows as one colour letter a
// cell, then the legend of the letters. The tmux tests read the same files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"

namespace quaywise::testing {

// The golden form of a console's cells.
std::string goldenscreen(const Console& screen);

// The path of a file under tests/golden/.
std::string goldenpath(const std::string& name);

// Compares the text with the golden file of that name. With
// QUAYWISE_UPDATE_GOLDENS set in the environment the file is written instead.
::testing::AssertionResult matchesgolden(const std::string& name, const std::string& actual);
// Compares only, also then: for a second source of a golden written elsewhere.
::testing::AssertionResult equalsgolden(const std::string& name, const std::string& actual);

}  // namespace quaywise::testing
