// The window's own reading of a revision, for when the worker's readers gave no rows: the readers of
// revision_readers.h over the window's profile registry, with the generic reader asking for the key in the
// window's key dialog. On the event-loop thread only (the key dialog is modal there).
#include "parser/revision_readers.h"
#include "ui/main_window.h"

namespace zelpan {

namespace {

// The window's key services as the generic reader asks for them.
class WindowKeyChooser final : public KeyFieldChooser {
 public:
  explicit WindowKeyChooser(MainWindow& window) : w_(window) {}

  std::vector<std::string> recommended_key_fields(std::string_view profile_id,
                                                  const std::vector<std::string>& headers) override {
    return w_._recommended_key_fields(profile_id, headers);
  }
  KeyFieldsAnswer ask_key_fields(const std::vector<std::string>& headers,
                                 const std::vector<std::string>& default_fields, std::string_view revision_name,
                                 std::string_view profile_id) override {
    // No saved key is offered: the dialog starts from the recommended key.
    return w_._ask_key_fields_selection(headers, default_fields, revision_name, profile_id);
  }
  void persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                          const std::vector<std::string>& key_fields) override {
    w_._persist_key_schema(profile_id, headers, key_fields);
  }

 private:
  MainWindow& w_;
};

StandardRevisionReaders window_readers(MainWindow& w) {
  const ProfileRegistry* registry = MainWindow::_HAS_PROFILE_PARSER ? w.profile_registry.get() : nullptr;
  return StandardRevisionReaders(registry, [&w](const std::string& fn, const std::string& revision_name) {
    return w._parse_generic_bom(fn, revision_name);
  });
}

}  // namespace

std::optional<ParsedRevision> MainWindow::_parse_bom_file_fastpath(const std::string& fn,
                                                                   const std::string& revision_name) {
  StandardRevisionReaders readers = window_readers(*this);
  return parse_bom_file_fastpath(fn, revision_name, readers, logger());
}

ParsedRevision MainWindow::_parse_bom_file(const std::string& fn, const std::string& revision_name) {
  StandardRevisionReaders readers = window_readers(*this);
  return parse_bom_file(fn, revision_name, readers, logger());
}

GenericBomRead MainWindow::_parse_generic_bom(const std::string& fn, const std::string& revision_name) {
  WindowKeyChooser chooser(*this);
  return GenericBomReader(chooser, logger()).read(fn, revision_name);
}

}  // namespace zelpan
