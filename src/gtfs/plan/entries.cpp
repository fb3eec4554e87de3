/*
 * Fits a menu entry's text into a given number of characters by dropping letters before whole
 * words. describepair first tries both names in full with the long label; otherwise it divides
 * what the short label leaves between the names and has shortenname cut each to its share.
 */
#include "gtfs/plan/entries.h"

#include <vector>

namespace quaywise::gtfs {

namespace {

bool separator(char c) { return c == ' ' || c == '-' || c == '/' || c == ',' || c == '.' || c == '(' || c == ')'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string shortenname(const std::string& name, std::size_t room) {
  std::string s = name;
  while (s.size() > room) {
    // The word with the most letters that may go; its last such letter goes.
    std::size_t best = std::string::npos, bestCount = 0;
    for (std::size_t i = 0; i < s.size();) {
      if (separator(s[i])) {
        ++i;
        continue;
      }
      // Counts the letters after the first; on equal counts the earlier word loses one. "Grand
      // Central" in 10 characters goes by "Grand Centra" and "Grand Centr" to "Gran Centr".
      std::size_t j = i, count = 0, last = std::string::npos;
      for (; j < s.size() && !separator(s[j]); ++j)
        if (j > i && !digit(s[j])) {
          ++count;
          last = j;
        }
      if (count > bestCount) {
        bestCount = count;
        best = last;
      }
      i = j;
    }
    if (best == std::string::npos) break;
    s.erase(best, 1);
  }
  // Still too long: the blanks go, then the end.
  for (std::size_t i = s.size(); s.size() > room && i-- > 0;)
    if (s[i] == ' ') s.erase(i, 1);
  if (s.size() > room) s.resize(room);
  while (!s.empty() && separator(s.back()) && s.back() != ')') s.pop_back();
  return s;
}

std::string describepair(const std::string& from, const std::string& to, const std::string& label,
                         const std::string& shortLabel, std::size_t room) {
  const std::string between = " to ";
  if (from.size() + between.size() + to.size() + label.size() <= room) return from + between + to + label;
  const std::size_t fixed = between.size() + shortLabel.size();
  const std::size_t names = room > fixed ? room - fixed : 0;
  // With 26 characters for names each gets 13; a FROM of 6 leaves 20 for TO.
  std::size_t a = names / 2, b = names - a;
  if (from.size() < a) {
    a = from.size();
    b = names - a;
  } else if (to.size() < b) {
    b = to.size();
    a = names - b;
  }
  return shortenname(from, a) + between + shortenname(to, b) + shortLabel;
}

}  // namespace quaywise::gtfs
