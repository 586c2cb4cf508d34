// Tk's file dialogs: choosing a workbook to open and a file to save to. They are modal and return when
// closed; a test puts in a stand-in that answers without any dialog. The event-loop thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk/widget.h"

namespace zelpan::tk {

// One entry of a dialog's type list: its name and its patterns ("Excel files", {"*.xlsx"}).
struct FileType {
  std::string name;
  std::vector<std::string> patterns;
};

// What a file dialog is asked.
struct FileRequest {
  bool save = false;             // a save dialog, else an open dialog
  std::string title;
  std::vector<FileType> types;
  std::string initial_file{};    // save: the name proposed
  std::string default_extension{};  // save: added to a name given without one
};

// The chosen path, or "" when the dialog was cancelled. `parent` names the interpreter; the dialog is
// Tk's own. Throws TclError when the dialog cannot open.
std::string ask_open_filename(const Window& parent, std::string_view title, const std::vector<FileType>& types);
std::string ask_save_filename(const Window& parent, std::string_view title, const std::vector<FileType>& types,
                              std::string_view initial_file, std::string_view default_extension);

// The type list as Tk's -filetypes option takes it.
Obj file_types_option(const std::vector<FileType>& types);

// Installs (or, with an empty function, removes) a stand-in that answers every file dialog of the process
// instead of Tk. For tests.
void set_file_dialog_stub(std::function<std::string(const FileRequest&)> stub);

}  // namespace zelpan::tk
