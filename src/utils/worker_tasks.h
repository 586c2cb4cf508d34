// The worker's task functions: reading one revision workbook for the load commands ("parse_fastpath").
//
// The parse task checks the file (validate_bom_file) and refuses what cannot be a workbook with a Russian
// message; it then reads the first worksheet with the profile-driven reader (automatic detection, then the
// retry profiles "kmd_mto_aveva", "km_kmd" and the default profile), and when that gives no rows with the
// fixed-layout reader. Rows read through a profile are handed over as plain MarkItem records, so that the
// answer can cross to the window process as one cereal archive. When no reader gives rows the answer says
// so (mode "generic") and the window reads the file itself.
//
// The functions keep no state: every call makes its own profile registry and readers. The same function
// serves the worker process (through the task table) and the window's thread fallback, with the same
// arguments and the same answer; it may run on any thread. The program folder (where the user profile
// files lie, in "parser/profiles") is a parameter, so tests use temporary folders.
//
// Start-up: both processes call register_parse_fastpath_task() before the worker loop runs or the window
// submits anything (main does so first thing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "models/bom_item.h"
#include "models/mark_item.h"
#include "utils/background_tasks.h"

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

// One item as a plain MarkItem record: a MarkItem is copied unchanged, any other item is rebuilt from its
// attributes as _normalize_items_for_ipc does.
MarkItem mark_item_record(const BomItem& item);

// The six values of one revision read, in the order the load commands take them apart. The worker's parse
// task fills it with MarkItem records; the window's own readers also with MarkItemAdapter views of rows
// read through a profile, and with the generic reader's MarkItems.
//
// Written, the items are a list of MarkItem records (an item of another kind as its record), so that the
// worker's answer is one plain archive; read back, every item is a MarkItem.
struct ParsedRevision {
  ItemList items;                           // the rows in file order
  std::vector<std::string> headers;         // the column headers the reader found, in column order
  std::vector<std::string> errors;          // the reader's messages for the user
  std::optional<std::string> profile_id;    // the profile the rows were read with; none for the fixed layout
  std::optional<std::string> profile_name;  // its name, else its id; "legacy" for the fixed layout
  // "high", "low" (a message says "неуверенно"), "legacy"; from the window's readers also "generic" (the
  // generic reader) and "none" (no reader gave rows).
  std::string confidence;

  // The same bytes as a std::vector<MarkItem> (a size, then the records), without copying the records.
  template <class Archive>
  void save(Archive& ar) const {
    ar(cereal::make_size_tag(static_cast<cereal::size_type>(items.size())));
    for (const ItemPtr& item : items) {
      if (const auto* record = dynamic_cast<const MarkItem*>(item.get())) {
        ar(*record);
      } else {
        ar(mark_item_record(*item));
      }
    }
    ar(headers, errors, profile_id, profile_name, confidence);
  }
  template <class Archive>
  void load(Archive& ar) {
    cereal::size_type count = 0;
    ar(cereal::make_size_tag(count));
    items.clear();
    // Capped by the bytes the message holds, not by a count it claims.
    for (cereal::size_type i = 0; i < count; ++i) {
      auto record = std::make_shared<MarkItem>();
      ar(*record);
      items.push_back(std::move(record));
    }
    ar(headers, errors, profile_id, profile_name, confidence);
  }
};

// The parse task's answer: mode "fast" with the revision read, or mode "generic" alone when no reader of
// the task gave rows (no messages are carried then).
struct FastParseResult {
  std::string mode = "generic";
  std::optional<ParsedRevision> parsed;  // set in mode "fast" only

  template <class Archive>
  void serialize(Archive& ar) {
    ar(mode, parsed);
  }
};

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

// Items as plain MarkItem records, same length and order: a MarkItem is copied unchanged; any other item
// becomes a MarkItem built from its public attributes (_iter_public_attr_names; a name whose read throws
// is skipped), its row number and its raw cells (which carry the raw headers with them).
std::vector<MarkItem> _normalize_items_for_ipc(const ItemList& items);

// The public attribute names of an item, each once: for an adapter view its 23 attributes and the stored
// attributes of the row it wraps; for a profile-read row "row_number" and "profile_id"; for any other
// item "row_number" (a MarkItem is never asked: it is taken over whole). The raw cells ("raw_fields",
// "raw_headers") travel as RawFields and are not listed.
std::vector<std::string> _iter_public_attr_names(const BomItem& item);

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

}  // namespace zelpan
