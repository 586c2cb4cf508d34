// Regular expressions over UTF-8 text: a small owner of one compiled PCRE2 pattern.
// Patterns are compiled once with PCRE2_UTF | PCRE2_UCP (and JIT where available) and every match runs
// under a match limit and a depth limit, so a hostile pattern or subject fails with RegexError instead of
// running away. Write \d as [0-9] and a blank class as kSpaceClass: both are meant literally here.
// A Regex is immutable after construction; every method may be called from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelpan {

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A character class of the system's white-space set (the same set as is_space in core/text.h); use it
// where a pattern means "a white-space character", instead of \s, whose set differs.
inline constexpr std::string_view kSpaceClass =
    "[\\t-\\r\\x{1C}-\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}]";

// One match: byte offsets into the subject and the captured groups (group 0 is the whole match).
struct RegexMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::string>> groups;

  // The text of group i; the empty text when the group did not take part or does not exist.
  std::string_view group(std::size_t i) const;
  // True when group i took part in the match.
  bool matched(std::size_t i) const { return i < groups.size() && groups[i].has_value(); }
};

class Regex {
 public:
  enum Option : std::uint32_t {
    kNone = 0,
    kCaseless = 1u << 0,   // (?i): Unicode simple case folding
    kMultiline = 1u << 1,  // ^ and $ at line breaks
    kDotAll = 1u << 2,     // . matches line breaks too
    kExtended = 1u << 3,   // blanks and # comments in the pattern are ignored
    kAnchored = 1u << 4,   // search() matches only at its start offset, never further on
    kDollarEndOnly = 1u << 5,  // "$" only at the very end, not before a final line break
  };

  static constexpr std::uint32_t kDefaultMatchLimit = 1000000;
  static constexpr std::uint32_t kDefaultDepthLimit = 10000;

  // Compiles the pattern. Throws RegexError with PCRE2's message and offset when it does not compile.
  explicit Regex(std::string_view pattern, std::uint32_t options = kNone,
                 std::uint32_t match_limit = kDefaultMatchLimit);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  // A moved-from Regex may only be destroyed or assigned to.
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;

  const std::string& pattern() const { return pattern_; }
  // Number of capture groups (group 0 not counted).
  std::size_t group_count() const;
  // Number of the named group, or none when the pattern has no group of that name.
  std::optional<std::size_t> group_index(std::string_view name) const;

  // True when the pattern matches the whole subject (like an implicit ^(?:...)\z, with backtracking).
  // Every method below throws RegexError when the subject is not valid UTF-8 or a limit is hit.
  bool full_match(std::string_view subject) const;
  // The first match at or after byte offset `start`, or none.
  std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0) const;
  // True when the pattern matches anywhere in the subject.
  bool contains_match(std::string_view subject) const { return search(subject).has_value(); }
  // Every non-overlapping match, left to right. After an empty match the next one may not be empty at
  // the same place, so the scan always advances.
  std::vector<RegexMatch> find_all(std::string_view subject) const;

  // The subject with matches replaced by `replacement`, in which $n, ${n} and ${name} stand for groups and
  // $$ for a dollar sign. `count` 0 replaces every match, otherwise at most that many.
  std::string replace(std::string_view subject, std::string_view replacement, std::size_t count = 0) const;
  // The subject with every match replaced by what `fn` returns for it.
  std::string replace(std::string_view subject, const std::function<std::string(const RegexMatch&)>& fn) const;

 private:
  struct Compiled;
  struct Context;
  // A match of `code` at or after `start`; none for no match. `extra_options` go to pcre2_match.
  std::optional<RegexMatch> match_at(const Compiled& code, std::string_view subject, std::size_t start,
                                     std::uint32_t extra_options) const;

  std::string pattern_;
  std::unique_ptr<Compiled> search_;  // the pattern as written
  std::unique_ptr<Compiled> whole_;   // the same pattern anchored at both ends, for full_match
  std::unique_ptr<Context> context_;  // the match and depth limits
};

}  // namespace zelpan
