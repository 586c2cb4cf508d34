// The worker's task functions: reading one revision workbook for the load commands ("parse_fastpath") and
// comparing two revisions for the compare command ("compare_revisions").
//
// The parse task checks the file (validate_bom_file) and refuses what cannot be a workbook with a Russian
// message; it then reads the first worksheet with the profile-driven reader (automatic detection, then the
// retry profiles "kmd_mto_aveva", "km_kmd" and the default profile), and when that gives no rows with the
// fixed-layout reader. Rows read through a profile are handed over as plain MarkItem records, so that the
// answer can cross to the window process as one cereal archive. When no reader gives rows the answer says
// so (mode "generic") and the window reads the file itself.
//
// The compare task runs a comparator of its own over the two item lists. The lists travel to the worker as
// plain MarkItem records (RevisionItems); nothing travels back but the comparison itself: its entries name
// their items by position in the two lists (ComparisonAnswer), and the window resolves the positions against
// the lists it sent. So no item is shipped twice, and the window's result refers to the very items the
// window holds, in the worker road and in the thread fallback alike.
//
// The functions keep no state: every call makes its own profile registry, readers and comparator. The same
// function serves the worker process (through the task table) and the window's thread fallback, with the
// same arguments and the same answer; it may run on any thread. The program folder (where the user profile
// files lie, in "parser/profiles") is a parameter, so tests use temporary folders.
//
// Start-up: both processes call register_parse_fastpath_task() and register_compare_revisions_task() before
// the worker loop runs or the window submits anything (main does so first thing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <cereal/cereal.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "comparator/bom_comparator.h"
#include "models/bom_item.h"
#include "models/mark_item.h"
#include "parser/bom_profile.h"
#include "parser/parsed_revision.h"
#include "worker/background_tasks.h"

namespace zelpan {

// ---------------------------------------------------------------------------------------------------
// The file check

// The largest workbook the parse task reads: 100 MiB.
inline constexpr std::uintmax_t DEFAULT_MAX_FILE_SIZE = 104857600;

// None when the file may be a workbook; otherwise the message that says why not, checked in this order:
// the path does not exist, the extension (from the file name's last dot, ignoring the dots a name begins
// with; letter case ignored) is neither ".xlsx" nor ".xlsm", the size cannot be read (a folder included),
// the file is empty, larger than `max_file_size`, a zip archive holding neither "xl/workbook.xml" nor
// "[Content_Types].xml", no zip archive, or an archive that cannot be opened. Reads only the file's size
// and the archive's list of entry names. File problems never throw.
std::optional<std::string> validate_bom_file(const std::string& file_path,
                                             std::uintmax_t max_file_size = DEFAULT_MAX_FILE_SIZE);

// ---------------------------------------------------------------------------------------------------
// The answer

// The parse task's answer: mode "fast" with the revision read, or mode "generic" alone when no reader of
// the task gave rows (no messages are carried then).
struct FastParseResult {
  std::string mode = "generic";
  std::optional<ParsedRevision> parsed;  // set in mode "fast" only
  // The token under which the process that read the revision holds its items (see hold_revision); 0 when
  // it holds none.
  std::uint64_t held_token = 0;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(mode, parsed, held_token);
  }
};

// ---------------------------------------------------------------------------------------------------
// Revisions held by the process that read them

// A comparison names the revisions its process read and still holds instead of carrying their items over
// again: for a large revision that copy costs more than the comparison. A process holds the last read of
// each revision name; each read gets a token no other read of the process has had (never 0).
std::uint64_t hold_revision(const std::string& revision_name, const ItemList& items);
// The items held for `revision_name` under `token`, or null when the process holds no such read (another
// process read it, a later read replaced it, or the process is a new one).
std::shared_ptr<const ItemList> held_revision(const std::string& revision_name, std::uint64_t token);
// The error type of a compare task whose named revision is not held: the window then sends the items.
inline constexpr std::string_view kRevisionNotHeld = "RevisionNotHeld";

// ---------------------------------------------------------------------------------------------------
// The task

// Reads the workbook `fn` for the revision `revision_name` ("Rev01" or "Rev02"); `default_profile_id`
// (none or empty: none) is tried first and again as the last retry. User profiles are read anew from
// "parser/profiles" in `program_dir`. Throws TaskError "ValueError" with the check's message for a refused
// file; the profile-driven reader's errors (a workbook its detection cannot open) pass to the caller,
// failures of the fixed-layout reader are ignored.
FastParseResult parse_bom_file_fastpath_task(const std::string& fn, const std::string& revision_name,
                                             const std::optional<std::string>& default_profile_id,
                                             const std::filesystem::path& program_dir);

// The task table's entry "parse_fastpath": arguments "fn" and "revision_name" (texts), optional
// "default_profile_id" (text or none); the payload is a FastParseResult record. Its preload sets up the
// field-semantics tables and the built-in profiles.
TaskDefinition parse_fastpath_task_definition(std::filesystem::path program_dir);

// The task function behind that entry, over a task message's arguments.
TaskValue run_parse_fastpath(const TaskArgs& args, const std::filesystem::path& program_dir);

// The window's thread fallback for a "parse_fastpath" task: the same function bound to the same arguments.
FallbackWorker parse_fastpath_fallback(TaskArgs args, std::filesystem::path program_dir);

// Registers the FastParseResult record ("fast_parse_result") and "parse_fastpath" with the process-wide
// task table. Only the first call counts; later ones (and their folder) are ignored.
void register_parse_fastpath_task(const std::filesystem::path& program_dir);

// ---------------------------------------------------------------------------------------------------
// The compare task

// The items of one revision as an argument of the compare task. They cross the process boundary as plain
// MarkItem records in their order (an item of another kind as the record _normalize_items_for_ipc makes of
// it) and arrive as MarkItems; the items of one read share their header table on the other side too.
// Writing a null item throws std::invalid_argument.
struct RevisionItems {
  ItemList items;

  template <class Archive>
  void save(Archive& ar) const {
    save_item_records(ar, items);
  }
  template <class Archive>
  void load(Archive& ar) {
    load_item_records(ar, items);
  }
};

// Where an entry's item lies in the item lists the compare task was given: revision 1 or 2 and the
// position in that revision's list; revision 0 for no item.
struct ItemPosition {
  std::uint8_t revision = 0;
  std::uint64_t index = 0;

  bool operator==(const ItemPosition&) const = default;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(revision, index);
  }
};

// A ComparisonEntry with its items named by position.
struct PositionedEntry {
  std::string key;
  std::string mark;
  std::string mark_display;
  ItemPosition item;
  ItemPosition item_old;
  ItemPosition item_new;
  FieldChangeList changes;  // the comparison's own change records, semantics and events attached
  std::string status;
  bool replacement_split = false;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(key, mark, mark_display, item, item_old, item_new, changes, status, replacement_split);
  }
};

// The compare task's answer: the ComparisonResult with every item named by its position in the two lists.
struct ComparisonAnswer {
  std::vector<PositionedEntry> added;
  std::vector<PositionedEntry> removed;
  std::vector<PositionedEntry> changed;
  std::vector<PositionedEntry> unchanged;
  ComparisonStats stats;

  // The answer for a result of a comparison of `rev01_items` with `rev02_items`; the entries' texts and
  // change lists move over from `result`, which keeps its items and counts. Throws std::logic_error for
  // an item that is in neither list.
  static ComparisonAnswer of(ComparisonResult& result, const ItemList& rev01_items,
                             const ItemList& rev02_items);

  // The result over the item lists the task was given (REQUIRES: the same lists in the same order; they
  // may be the window's own, which the result then shares). Throws TaskError "ValueError" for a position
  // outside them. The change records are shared with the answer.
  ComparisonResult resolve(const ItemList& rev01_items, const ItemList& rev02_items) const;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(added, removed, changed, unchanged, stats);
  }
};

// Compares two revisions on a comparator of its own: `rev01_items` as revision 1, `rev02_items` as
// revision 2, both indexed with `key_fields` (empty: the comparator's fallback key), then compared over
// `selected_fields` (empty: the items' default fields). The comparator's errors pass to the caller.
ComparisonResult compare_revisions_task(const ItemList& rev01_items, const ItemList& rev02_items,
                                        const std::vector<std::string>& key_fields = {},
                                        const std::vector<std::string>& selected_fields = {});

// The held reads of both revisions (tokens of hold_revision; 0: not held).
struct HeldRevisionTokens {
  std::uint64_t rev01 = 0;
  std::uint64_t rev02 = 0;
};

// The arguments of a "compare_revisions" task over the window's item lists; key and compared fields that
// are none are left out (the task reads them as empty lists). A revision with a held token is named by it
// and its item count ("rev01_held", "rev01_count") instead of carried as items.
TaskArgs compare_revisions_args(const ItemList& rev01_items, const ItemList& rev02_items,
                                const std::optional<std::vector<std::string>>& key_fields = std::nullopt,
                                const std::optional<std::vector<std::string>>& selected_fields = std::nullopt,
                                HeldRevisionTokens held = {});

// The comparison a "compare_revisions" answer carries, over the lists the task was given (see
// ComparisonAnswer::resolve). Throws TaskError "TypeError" for a payload that is no such answer and
// "ValueError" for one that does not fit the lists.
ComparisonResult comparison_from_payload(const TaskValue& payload, const ItemList& rev01_items,
                                         const ItemList& rev02_items);

// The task table's entry "compare_revisions": for each revision either "revNN_items" (a RevisionItems
// record or none) or "revNN_held" with "revNN_count" (integers); optional "key_fields" and
// "selected_fields" (lists of texts or none); the payload is a ComparisonAnswer record. A named revision the
// process does not hold with that many items fails with TaskError kRevisionNotHeld. Its preload sets up
// the field-semantics tables and the comparator's logger.
TaskDefinition compare_revisions_task_definition();

// The task function behind that entry, over a task message's arguments.
TaskValue run_compare_revisions(const TaskArgs& args);

// The window's thread fallback for a "compare_revisions" task: the same function bound to the same arguments.
FallbackWorker compare_revisions_fallback(TaskArgs args);

// Registers the RevisionItems ("revision_items") and ComparisonAnswer ("comparison_answer") records and
// "compare_revisions" with the process-wide task table. Only the first call counts.
void register_compare_revisions_task();

}  // namespace zelpan
