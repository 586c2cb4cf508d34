// The window's own reading of one revision workbook, for when the worker's parse task answered that none
// of its readers gave rows (mode "generic"): "profile, then legacy, then generic".
//
// parse_bom_file_fastpath is the window's counterpart of the worker's parse task, without the file check
// (the task made it before answering): the profile-driven reader with automatic detection, then the retry
// profiles "kmd_mto_aveva", "km_kmd_simple" and "km_kmd", then the fixed-layout reader. Profile-read rows
// are handed on as MarkItemAdapter views, not turned into records. parse_bom_file adds the generic reader
// as the last resort and always gives a ParsedRevision, "generic" or "none" included.
//
// The readers come through RevisionReaders, so that tests can stand in for them. One window reading may
// read the file up to six times; a read session (xlsx::ReadSession) spans it so that the workbook's shared
// strings and styles are parsed once. Runs on the calling thread; the window calls it on its event-loop
// thread, where the generic reader's key dialog is modal.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_logging.h"
#include "models/bom_item.h"
#include "parser/bom_profile.h"
#include "parser/generic_bom_reader.h"
#include "parser/parsed_revision.h"

namespace zelpan {

class ProfileRegistry;

// What one reading through the profile-driven reader leaves: its rows, headers, messages and the profile
// it settled on (null when none).
struct ProfileReading {
  ItemList items;
  std::vector<std::string> headers;
  std::vector<std::string> errors;
  ProfilePtr active_profile;
};

// What the fixed-layout reader leaves.
struct FixedLayoutReading {
  ItemList items;
  std::vector<std::string> headers;
  std::vector<std::string> errors;
};

// The readers a window reading tries.
class RevisionReaders {
 public:
  virtual ~RevisionReaders() = default;
  // Whether the profile-driven reader and its registry can be used.
  virtual bool has_profile_reader() const = 0;
  // The profile registered under an id. Throws (ProfileNotFound) for an id the registry does not hold.
  virtual ProfilePtr registered_profile(std::string_view profile_id) const = 0;
  // A new profile-driven reader over `profile` (null: it detects the profile) reads the whole workbook.
  // Throws what the reader throws.
  virtual ProfileReading read_with_profile(const std::string& fn, const std::string& revision_name,
                                           const ProfilePtr& profile) = 0;
  virtual bool has_fixed_layout_reader() const = 0;
  // A new fixed-layout reader reads the workbook. May throw.
  virtual FixedLayoutReading read_fixed_layout(const std::string& fn, const std::string& revision_name) = 0;
  // The generic reader (it may ask the user for the key). Throws what its dialog throws.
  virtual GenericBomRead read_generic(const std::string& fn, const std::string& revision_name) = 0;
};

// The program's readers: UniversalExcelParser over `registry` (null: no profile-driven reader),
// ExcelParser, and `generic` for the generic reader.
class StandardRevisionReaders final : public RevisionReaders {
 public:
  using GenericRead = std::function<GenericBomRead(const std::string& fn, const std::string& revision_name)>;
  // REQUIRES: `registry` (when not null) outlives the readers.
  StandardRevisionReaders(const ProfileRegistry* registry, GenericRead generic);

  bool has_profile_reader() const override { return registry_ != nullptr; }
  ProfilePtr registered_profile(std::string_view profile_id) const override;
  ProfileReading read_with_profile(const std::string& fn, const std::string& revision_name,
                                   const ProfilePtr& profile) override;
  bool has_fixed_layout_reader() const override { return true; }
  FixedLayoutReading read_fixed_layout(const std::string& fn, const std::string& revision_name) override;
  GenericBomRead read_generic(const std::string& fn, const std::string& revision_name) override;

 private:
  const ProfileRegistry* registry_;
  GenericRead generic_;
};

// The profiles the window tries, in this order, when automatic detection gave no rows.
inline constexpr std::array<std::string_view, 3> kWindowRetryProfileIds = {"kmd_mto_aveva", "km_kmd_simple", "km_kmd"};

// "high", "low" or "legacy"; none when neither the profile-driven nor the fixed-layout reader gave rows.
// Errors of the profile-driven reader pass to the caller; those of the fixed-layout reader are logged at
// debug level ("Legacy-парсер не справился: ...") and count as a read without rows.
std::optional<ParsedRevision> parse_bom_file_fastpath(const std::string& fn, const std::string& revision_name,
                                                      RevisionReaders& readers, const Logger& logger);

// The fast path, else the generic reader: "generic" with its rows, else "none" with no rows and the
// generic reader's messages (or revision_name + ": не удалось загрузить данные." when it gave none).
// Errors of the profile-driven and the generic reader pass to the caller.
ParsedRevision parse_bom_file(const std::string& fn, const std::string& revision_name, RevisionReaders& readers,
                              const Logger& logger);

}  // namespace zelpan
