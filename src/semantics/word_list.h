// Word lists of the constant rule tables, written as one text with "|" between the words ("огз|огнезащ"),
// so that a rule reads as one line of data. No word of these tables contains "|". Pure functions.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelpan::word_list {

// Calls f(word) for each word of the list, in order; an empty list has no words.
template <class F>
constexpr void for_each(std::string_view list, F&& f) {
  if (list.empty()) return;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = list.find('|', start);
    if (bar == std::string_view::npos) {
      f(list.substr(start));
      return;
    }
    f(list.substr(start, bar - start));
    start = bar + 1;
  }
}

constexpr std::size_t count(std::string_view list) {
  std::size_t n = 0;
  for_each(list, [&](std::string_view) { ++n; });
  return n;
}

// True when some word of the list occurs in the text as a substring.
constexpr bool contains_any(std::string_view text, std::string_view list) {
  bool hit = false;
  for_each(list, [&](std::string_view w) { hit = hit || text.find(w) != std::string_view::npos; });
  return hit;
}

// True when the text equals some word of the list.
constexpr bool equals_any(std::string_view text, std::string_view list) {
  bool hit = false;
  for_each(list, [&](std::string_view w) { hit = hit || text == w; });
  return hit;
}

// True when the text begins with some word of the list.
constexpr bool starts_with_any(std::string_view text, std::string_view list) {
  bool hit = false;
  for_each(list, [&](std::string_view w) { hit = hit || text.starts_with(w); });
  return hit;
}

}  // namespace zelpan::word_list
