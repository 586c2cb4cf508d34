/*
 * Gets a path from Tk's own file dialog commands, or from one process-wide function that answers
 * instead while it is set. Both askers test that function first, so with it installed neither the
 * parent nor the interpreter is used.
 */
#include "tk/file_dialogs.h"

namespace zelpan::tk {

namespace {

// Built on first use and empty until set, which tests as false and leaves Tk to answer.
std::function<std::string(const FileRequest&)>& stub() {
  static std::function<std::string(const FileRequest&)> instance;
  return instance;
}

}  // namespace

Obj file_types_option(const std::vector<FileType>& types) {
  std::vector<Obj> entries;
  for (const FileType& type : types) {
    // Nested lists keep a name with spaces as one element: "Excel files" with "*.xlsx" gives the
    // entry {Excel files} *.xlsx.
    entries.push_back(Obj::list(std::vector<Obj>{Obj::text(type.name), Obj::list(type.patterns)}));
  }
  return Obj::list(entries);
}

std::string ask_open_filename(const Window& parent, std::string_view title, const std::vector<FileType>& types) {
  if (stub()) return stub()(FileRequest{.save = false, .title = std::string(title), .types = types});
  return parent.interp()
      .call({"tk_getOpenFile", "-title", title, "-filetypes", file_types_option(types)})
      .str();
}

std::string ask_save_filename(const Window& parent, std::string_view title, const std::vector<FileType>& types,
                              std::string_view initial_file, std::string_view default_extension) {
  if (stub()) {
    return stub()(FileRequest{.save = true,
                              .title = std::string(title),
                              .types = types,
                              .initial_file = std::string(initial_file),
                              .default_extension = std::string(default_extension)});
  }
  return parent.interp()
      .call({"tk_getSaveFile", "-title", title, "-filetypes", file_types_option(types),
             "-initialfile", initial_file, "-defaultextension", default_extension})
      .str();
}

void set_file_dialog_stub(std::function<std::string(const FileRequest&)> s) { stub() = std::move(s); }

}  // namespace zelpan::tk
