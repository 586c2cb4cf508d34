// Field semantics: the canonical meaning of a BOM column header (canonical field, impact block, Russian label,
// unit, group), whatever the workbook layout. A header is resolved through fixed stages, the first that
// answers wins: per-profile overrides from "parser/profile_archetypes.json", hand rules on the normalised
// header, value probes (steel grade or section designation in notes-like and material-like columns), an
// exact alias and then a partial alias of the active alias table.
//
// The active alias table is "field_aliases.json" in the program folder when that file holds an object with
// an "entries" list, otherwise the built-in table; it is read once, before the built-in table is written
// to a missing file, and never rewritten. Every function that reads the program folder takes it as a
// parameter; the process-wide resolver uses field_semantics_dir(), the executable's folder unless
// set_field_semantics_dir() chose another before the first resolution.
//
// Records are handed out as shared read-only objects (FieldSemanticsPtr; null means "no meaning").
// Thread safety: every function here may be called from several threads at once. The memos (normalised
// headers 8192, resolutions 16384, each value probe 4096, the overrides file 1) are bounded LRUs shared by
// all threads of the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/lru_memo.h"
#include "core/value.h"
#include "models/field_change.h"

namespace zelpan {

// One entry of an alias table: a meaning and the header texts that carry it.
struct FieldAliasEntry {
  FieldSemantics semantics;
  std::vector<std::string> aliases;
};

// An alias table; entry order matters (earlier entries win).
struct AliasTable {
  int version = 1;
  std::vector<FieldAliasEntry> entries;
};

inline constexpr std::string_view kFieldAliasesFileName = "field_aliases.json";
// The overrides file, relative to the program folder. It maps a profile id, and "" for reads without a
// profile, to an ordered list of [alias, {"canonical", "block_id", "label", "unit", "group"}] pairs.
inline constexpr std::string_view kProfileArchetypesFile = "parser/profile_archetypes.json";

// ---- Header normalisation -----------------------------------------------------------------------------

// The header text in which headers and aliases are compared: none, false, zero and "" give ""; otherwise
// the value's text form, trimmed, lower case, "ё" as "е", no-break spaces as blanks, the footnote markers
// "(*)" and "(**)" removed, runs of white space collapsed to one blank and the ends trimmed again.
std::string normalize_header(const Value& header);

// ---- Alias tables -------------------------------------------------------------------------------------

// The built-in table (29 entries, version 1).
const AliasTable& default_field_aliases();

// The JSON form of a table: "version", then "entries", each with canonical, block_id, label, unit, group,
// aliases in this order.
ordered_json alias_table_to_json(const AliasTable& table);

// A table from JSON. REQUIRES: `j` is an object whose "entries" is a list (throws std::invalid_argument
// otherwise). Entries that are not objects and aliases that are not texts are skipped; text fields that are
// missing or null read as "", other scalars as their text form; block_id reads an integer or a text of
// digits, anything else as 0.
AliasTable alias_table_from_json(const ordered_json& j);

// One meaning from a JSON object, field by field as alias_table_from_json reads an entry.
FieldSemantics field_semantics_from_json(const ordered_json& j);

std::filesystem::path aliases_path(const std::filesystem::path& program_dir);

// The table of "field_aliases.json" in the folder when the file reads as an object with an "entries" list;
// otherwise (missing, unreadable, byte-order mark, bad JSON, another shape) the built-in table. Never fails.
AliasTable load_alias_db(const std::filesystem::path& program_dir);

// Writes the built-in table to "field_aliases.json" when no such file exists (atomically, never replacing a
// file that appeared meanwhile). Returns true when it wrote the file; a failed write is ignored (false).
bool save_default_alias_db(const std::filesystem::path& program_dir);

// Finds the meaning of an already normalised header in one alias table, by exact alias and by partial
// alias (an alias holding a blank, "/" or "(" found anywhere in the header; longest first, then entry
// order, then alias text). Built once; read-only afterwards.
class AliasMatcher {
 public:
  explicit AliasMatcher(const AliasTable& table);
  AliasMatcher(const AliasMatcher&) = delete;
  AliasMatcher& operator=(const AliasMatcher&) = delete;

  // True when the normalised alias is non-empty and holds a blank, "/" or "(".
  static bool is_partial_alias(std::string_view alias);

  FieldSemanticsPtr exact_lookup(std::string_view nf) const;
  FieldSemanticsPtr partial_lookup(std::string_view nf) const;

  // The records of the table, one per entry, in entry order.
  const std::vector<FieldSemanticsPtr>& records() const { return records_; }
  const std::unordered_map<std::string, FieldSemanticsPtr>& exact_unique() const { return exact_unique_; }
  const std::unordered_map<std::string, std::vector<FieldSemanticsPtr>>& exact_multi() const {
    return exact_multi_;
  }
  const std::vector<std::pair<std::string, FieldSemanticsPtr>>& partial_sorted() const { return partial_sorted_; }

 private:
  std::vector<FieldSemanticsPtr> records_;
  std::unordered_map<std::string, FieldSemanticsPtr> exact_unique_;
  std::unordered_map<std::string, std::vector<FieldSemanticsPtr>> exact_multi_;
  std::vector<std::pair<std::string, FieldSemanticsPtr>> partial_sorted_;
};

// ---- Value probes -------------------------------------------------------------------------------------

// True when the value looks like a steel grade (S355, C245, 09Г2С, Ст3сп, AISI 304, ASTM A36): the text
// form, trimmed, upper case, blanks removed, matched whole. None, false, zero and "" give false.
bool looks_like_steel_grade(const Value& value);

// True when the value looks like a rolled-section or blank designation (PL8x1297, OD114x6.5, SHS100x100x6,
// 100х6): as above, with Cyrillic "Х" and "×" read as "X". None, false, zero and "" give false.
bool looks_like_profile_designation(const Value& value);

// ---- Resolution ---------------------------------------------------------------------------------------

// Resolves headers against one active alias table and one program folder's overrides file.
// Safe to use from several threads at once.
class FieldSemanticsResolver {
 public:
  // Loads the alias table of the folder, builds its matcher, then writes the built-in table when the
  // folder has no alias file. Never fails on file trouble.
  explicit FieldSemanticsResolver(std::filesystem::path program_dir);
  FieldSemanticsResolver(const FieldSemanticsResolver&) = delete;
  FieldSemanticsResolver& operator=(const FieldSemanticsResolver&) = delete;

  // The meaning of a header, or null. An empty `profile_id` means no profile. The old and new cell values
  // matter only for notes-like and material-like headers, where a steel grade or a section designation
  // decides the meaning.
  FieldSemanticsPtr resolve(const Value& field_name, std::string_view profile_id = {},
                            const Value& old_value = Value(), const Value& new_value = Value()) const;

  // The warning shown for a header proposed as a key field; "" when there is nothing to warn about.
  std::string key_field_warning(const Value& field_name) const;

  const std::filesystem::path& program_dir() const { return program_dir_; }
  const AliasTable& alias_table() const { return table_; }
  const AliasMatcher& matcher() const { return *matcher_; }

 private:
  struct Overrides;
  struct ResolveKey {
    std::string nf;
    std::string profile_id;
    std::array<std::int8_t, 4> probes;  // -1 not probed, 0 false, 1 true
    bool operator==(const ResolveKey&) const = default;
  };
  struct ResolveKeyHash {
    std::size_t operator()(const ResolveKey& k) const;
  };

  FieldSemanticsPtr resolve_cached(const ResolveKey& key) const;
  FieldSemanticsPtr resolve_uncached(const ResolveKey& key) const;
  FieldSemanticsPtr profile_override_lookup(std::string_view profile_id, std::string_view nf) const;
  std::shared_ptr<const Overrides> load_overrides() const;

  std::filesystem::path program_dir_;
  AliasTable table_;
  std::unique_ptr<AliasMatcher> matcher_;
  mutable LruMemo<ResolveKey, FieldSemanticsPtr, ResolveKeyHash> memo_{16384};
  mutable LruMemo<int, std::shared_ptr<const Overrides>> overrides_memo_{1};
};

// The program folder the process-wide resolver reads: the executable's folder unless set before.
std::filesystem::path field_semantics_dir();
// Points the process-wide resolver at another folder (tests use a temporary one). Takes effect only before
// the first resolution; returns false when the resolver is already built.
bool set_field_semantics_dir(const std::filesystem::path& program_dir);
// The process-wide resolver, built at first use.
const FieldSemanticsResolver& field_semantics();

// Whether the cell values can change what the header means (notes-like and material-like headers, where
// a steel grade or a section designation decides); for any other header resolve() gives the same meaning
// whatever the values.
bool header_meaning_reads_values(const Value& field_name);

// resolve() and key_field_warning() of the process-wide resolver.
FieldSemanticsPtr resolve_field_semantics(const Value& field_name, std::string_view profile_id = {},
                                          const Value& old_value = Value(), const Value& new_value = Value());
std::string key_field_warning(const Value& field_name);

}  // namespace zelpan
