/*
 * Folds a query and a row's text into the same form, so that a plain substring test decides the
 * match. _search_terms folds the query and cuts it into terms once; hay_text_matches_search then
 * folds each haystack and looks for any of them.
 */
#include "view/monitor_search.h"

#include <algorithm>

#include "core/text.h"

namespace zelpan {

namespace {

constexpr std::string_view kDots[] = {"·", "∙", "•", "⋅", "․", "﹒", "｡"};
constexpr std::string_view kDashes[] = {"–", "—", "−"};

}  // namespace

std::string norm_q_text(std::string_view s) {
  std::string text = to_lower(trim(s));
  text = replace_all(text, "ё", "е");
  text = replace_all(text, "\u00a0", " ");
  for (std::string_view dot : kDots) text = replace_all(text, dot, ".");
  for (std::string_view dash : kDashes) text = replace_all(text, dash, "-");
  return collapse_space(text);
}

std::string _norm_q(const Value& s) {
  if (is_blank(s)) return {};
  return norm_q_text(s.is_text() ? std::string_view(s.as_text()) : std::string_view(to_text(s)));
}

// "A-1; b,,a-1" gives "a-1" and "b": the empty piece and the repeat are dropped. At the last piece
// `end` is clamped to the size, so `start` passes it and the loop stops, also for an empty query.
std::vector<std::string> _search_terms(const Value& raw) {
  const std::string q = _norm_q(raw);
  std::vector<std::string> terms;
  std::size_t start = 0;
  while (start <= q.size()) {
    const std::size_t end = std::min(q.find_first_of(";,|", start), q.size());
    const std::string piece(trim(std::string_view(q).substr(start, end - start)));
    if (!piece.empty() && std::find(terms.begin(), terms.end(), piece) == terms.end()) terms.push_back(piece);
    start = end + 1;
  }
  return terms;
}

bool hay_text_matches_search(std::string_view hay, const std::vector<std::string>& terms) {
  if (terms.empty()) return true;
  const std::string text = norm_q_text(hay);
  if (text.empty()) return false;
  return std::any_of(terms.begin(), terms.end(), [&](const std::string& term) { return contains(text, term); });
}

bool _hay_matches_search(const Value& hay, const std::vector<std::string>& terms) {
  // Tested before the blank check, so that a blank value still passes when no search is active.
  if (terms.empty()) return true;
  if (is_blank(hay)) return false;
  return hay_text_matches_search(hay.is_text() ? std::string_view(hay.as_text()) : std::string_view(to_text(hay)), terms);
}

}  // namespace zelpan
