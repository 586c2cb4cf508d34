/*
 * Wraps PCRE2 so that callers see only byte offsets, copied group texts and RegexError. The
 * constructor compiles one pattern into two programs, one free to match anywhere and one tied to
 * both ends, and sets up the limits they share. Matching goes through match_at, which picks up
 * those limits and turns PCRE2's result into a RegexMatch. find_all repeats match_at along the
 * subject, and both replace forms first collect its matches and then rebuild the text around them.
 */
#include "core/regex.h"

#include <pcre2.h>

#include <utility>

namespace zelpan {

namespace {

// PCRE2 gives the message length, or a negative number when it has no text for the code; the
// number itself is then reported.
std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof(buffer));
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// UTF and UCP are on whatever the caller asks for, so offsets fall on character boundaries and
// classes follow Unicode properties.
std::uint32_t compile_options(std::uint32_t options) {
  std::uint32_t out = PCRE2_UTF | PCRE2_UCP;
  if (options & Regex::kCaseless) out |= PCRE2_CASELESS;
  if (options & Regex::kMultiline) out |= PCRE2_MULTILINE;
  if (options & Regex::kDotAll) out |= PCRE2_DOTALL;
  if (options & Regex::kExtended) out |= PCRE2_EXTENDED;
  if (options & Regex::kAnchored) out |= PCRE2_ANCHORED;
  if (options & Regex::kDollarEndOnly) out |= PCRE2_DOLLAR_ENDONLY;
  return out;
}

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte, so scans advance).
std::size_t utf8_step(unsigned char lead) {
  // Tested from the longest form down, since a lead byte of 0xF0 also passes the lower bounds:
  // 0xE2 gives 3, 0xD0 gives 2.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

struct Regex::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

struct Regex::Context {
  pcre2_match_context* ctx = nullptr;
  ~Context() { pcre2_match_context_free(ctx); }
};

// The view points into this RegexMatch, not into the subject, so it must not outlive the match.
// Use matched() to tell a group that captured nothing from one that did not take part.
std::string_view RegexMatch::group(std::size_t i) const {
  if (!matched(i)) return {};
  return *groups[i];
}

Regex::Regex(std::string_view pattern, std::uint32_t options, std::uint32_t match_limit)
    : pattern_(pattern) {
  auto compile = [&](std::uint32_t extra) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed explicitly, so a zero byte inside the pattern does not end it.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                     compile_options(options) | extra, &error, &offset, nullptr);
    if (!code) {
      throw RegexError("regular expression does not compile at offset " + std::to_string(offset) + ": " +
                       error_text(error) + ": " + pattern_);
    }
    auto compiled = std::make_unique<Compiled>();
    compiled->code = code;
    // Without JIT support the interpreter runs the same pattern; nothing else changes.
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return compiled;
  };
  search_ = compile(0);
  // Both anchors are part of the compiled program, so the matcher backtracks until some way
  // reaches the end: a|ab on "ab" finds just "a" in search_, but the whole "ab" here.
  whole_ = compile(PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  context_ = std::make_unique<Context>();
  context_->ctx = pcre2_match_context_create(nullptr);
  if (!context_->ctx) throw RegexError("out of memory for a regular expression");
  pcre2_set_match_limit(context_->ctx, match_limit);
  pcre2_set_depth_limit(context_->ctx, kDefaultDepthLimit);
}

// Defaulted here and not in the header, because unique_ptr can only delete Compiled and Context
// where they are complete types.
Regex::~Regex() = default;
Regex::Regex(Regex&& other) noexcept = default;
Regex& Regex::operator=(Regex&& other) noexcept = default;

std::size_t Regex::group_count() const {
  std::uint32_t n = 0;
  pcre2_pattern_info(search_->code, PCRE2_INFO_CAPTURECOUNT, &n);
  return n;
}

std::optional<std::size_t> Regex::group_index(std::string_view name) const {
  // PCRE2 expects a zero-terminated name, which a string_view does not promise.
  const std::string key(name);
  const int n = pcre2_substring_number_from_name(search_->code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (n < 0) return std::nullopt;
  return static_cast<std::size_t>(n);
}

std::optional<RegexMatch> Regex::match_at(const Compiled& code, std::string_view subject, std::size_t start,
                                          std::uint32_t extra_options) const {
  // A start equal to the size is let through, because an empty match may still be found at the
  // very end.
  if (start > subject.size()) return std::nullopt;
  // The match data is made anew for each call; sharing one block would let concurrent calls
  // overwrite each other's offsets.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code.code, nullptr);
  if (!data) throw RegexError("out of memory for a regular expression match");
  struct Free {
    pcre2_match_data* d;
    ~Free() { pcre2_match_data_free(d); }
  } guard{data};

  // The whole subject is passed along with the offset, not a cut-off tail, so lookbehind and ^
  // still see what precedes `start`.
  const int rc = pcre2_match(code.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                             extra_options, data, context_->ctx);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  // Exceeded limits and invalid UTF-8 arrive here as negative codes, so they are never mistaken
  // for "no match".
  if (rc < 0) throw RegexError("regular expression match failed: " + error_text(rc));

  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  const std::uint32_t pairs = pcre2_get_ovector_count(data);
  RegexMatch m;
  m.begin = ov[0];
  m.end = ov[1];
  // Sized by the pattern and not by the groups that took part, so every group number has a slot,
  // left empty at PCRE2_UNSET.
  const std::size_t groups = group_count() + 1;
  m.groups.resize(groups);
  for (std::size_t i = 0; i < groups && i < pairs; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    m.groups[i] = std::string(subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
  }
  return m;
}

bool Regex::full_match(std::string_view subject) const { return match_at(*whole_, subject, 0, 0).has_value(); }

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start) const {
  return match_at(*search_, subject, start, 0);
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  // For a* on "baa" the scan yields the empty match at 0, then "aa" at 1 to 3, then the empty
  // match at 3, where the repeated try fails and the loop ends.
  std::vector<RegexMatch> out;
  std::size_t start = 0;
  std::uint32_t flags = 0;
  while (start <= subject.size()) {
    auto m = match_at(*search_, subject, start, flags);
    if (!m) {
      // A plain search that fails has covered the rest of the subject. A failure under the flag
      // may only concern `start`, as with a kAnchored pattern, so the scan goes on one character
      // later.
      if (flags == 0) break;
      // Nothing but the empty match at `start`: step over one character and search on.
      if (start >= subject.size()) break;
      start += utf8_step(static_cast<unsigned char>(subject[start]));
      flags = 0;
      continue;
    }
    const bool empty = m->begin == m->end;
    start = m->end;
    // `start` does not move after an empty match; without this flag the same match would come back
    // forever.
    flags = empty ? PCRE2_NOTEMPTY_ATSTART : 0;
    out.push_back(std::move(*m));
  }
  return out;
}

namespace {

// Expands $n, ${n}, ${name} and $$ of a replacement template for one match.
std::string expand(const Regex& re, std::string_view tmpl, const RegexMatch& m) {
  std::string out;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    const char c = tmpl[i];
    if (c != '$') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= tmpl.size()) throw RegexError("replacement ends with a lone '$'");
    const char next = tmpl[i + 1];
    if (next == '$') {
      out.push_back('$');
      ++i;
      continue;
    }
    std::string ref;
    if (next == '{') {
      const std::size_t close = tmpl.find('}', i + 2);
      if (close == std::string_view::npos) throw RegexError("replacement has an unclosed '${'");
      ref = std::string(tmpl.substr(i + 2, close - i - 2));
      i = close;
    } else if (next >= '0' && next <= '9') {
      // Takes all the digits that follow, so $12 is group 12; write ${1}2 for group 1 followed by
      // a "2".
      std::size_t j = i + 1;
      while (j < tmpl.size() && tmpl[j] >= '0' && tmpl[j] <= '9') ++j;
      ref = std::string(tmpl.substr(i + 1, j - i - 1));
      // Stops on the last digit because the loop's own ++i steps past it; the '}' case above does
      // the same.
      i = j - 1;
    } else {
      throw RegexError("replacement has '$' before neither a group nor '$'");
    }
    std::optional<std::size_t> index;
    if (!ref.empty() && ref.find_first_not_of("0123456789") == std::string::npos) {
      // At most five digits are converted, which keeps std::stoul from overflowing; a longer
      // number leaves `index` unset and is reported below as unknown.
      if (ref.size() < 6) index = static_cast<std::size_t>(std::stoul(ref));
    } else {
      index = re.group_index(ref);
    }
    if (!index || *index > re.group_count()) throw RegexError("replacement names an unknown group: " + ref);
    out.append(m.group(*index));
  }
  return out;
}

std::string replace_matches(std::string_view subject, const std::vector<RegexMatch>& matches, std::size_t count,
                            const std::function<std::string(const RegexMatch&)>& fn) {
  // Needs the matches in order and without overlap, as find_all gives them, because each gap is
  // measured from the end of the previous match. With "#" for the matches at 1 to 2 and 3 to 4,
  // "a1b2" becomes "a#b#", or "a#b2" when `count` is 1.
  std::string out;
  std::size_t last = 0;
  std::size_t done = 0;
  for (const RegexMatch& m : matches) {
    if (count != 0 && done == count) break;
    out.append(subject.substr(last, m.begin - last));
    out.append(fn(m));
    last = m.end;
    ++done;
  }
  out.append(subject.substr(last));
  return out;
}

}  // namespace

std::string Regex::replace(std::string_view subject, std::string_view replacement, std::size_t count) const {
  // The template is expanded once per replaced match, so a malformed one throws only if something
  // matched. `count` limits the replacing, not the search, which still covers the whole subject.
  return replace_matches(subject, find_all(subject), count,
                         [&](const RegexMatch& m) { return expand(*this, replacement, m); });
}

std::string Regex::replace(std::string_view subject,
                           const std::function<std::string(const RegexMatch&)>& fn) const {
  return replace_matches(subject, find_all(subject), 0, fn);
}

}  // namespace zelpan
