/*
 * Writes out what the check found: the helpers turn file bytes, names and numbers into readable
 * text, and FileReport::text puts the findings in line order with the explain lines after them.
 */
#include "check/report.h"

#include <algorithm>

#include "text/cp437.h"
#include "text/printable.h"

namespace quaywise {

std::string shown(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b >= 32 && b < 127) out += ch;
    else appendutf8(out, cp437glyph(b));
  }
  return out;
}

std::string shownname(std::string_view name) { return printable(name); }

std::string quoted(std::string_view bytes) { return "\"" + shown(bytes) + "\""; }
std::string quoted(const ShortText& text) { return quoted(text.view()); }

std::string decimal(long n) { return std::to_string(n); }

std::string count(long n, std::string_view word) {
  return decimal(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

std::string FileReport::text() const {
  std::vector<Finding> sorted = findings;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  std::string out;
  for (const Finding& f : sorted) {
    out += shownname(name);
    if (f.line > 0) out += ":" + decimal(f.line);
    out += ": " + f.message + "\n";
  }
  for (const std::string& line : explain) out += line + "\n";
  return out;
}

}  // namespace quaywise
