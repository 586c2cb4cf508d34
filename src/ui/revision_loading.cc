// The load commands of the browse buttons. A load chooses a workbook, marks its row as loading and hands
// the reading to the worker ("parse_fastpath"), with a fallback thread that runs the same reading in this
// process. The answer is taken in on the event-loop thread: the revision is stored, its warnings shown and
// the compare state brought up to date. When the worker's readers gave no rows the window reads the file
// itself, finally with the generic reader.
//
// A load that fails (the task fails, the window's own reading raises, or nothing was read) changes no
// revision and no comparison, and puts the row's path and status back as they were: otherwise the row and
// the exports would name a file that was never loaded.
//
// The dialogs of a load are modal and the window may be closed while one waits (the close handler runs
// inside its wait): every step checks `_closing` after a modal wait and then touches nothing more.
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <variant>

#include "core/text.h"
#include "tk/dialogs.h"
#include "ui/main_window.h"

namespace zelpan {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBusyText = "Система занята — дождитесь завершения текущей операции.";
constexpr std::string_view kLowConfidenceNotice = "профиль определён неуверенно";
constexpr std::size_t kMaxWarningLines = 10;

// The file name without its folder.
std::string file_name(const std::string& fn) { return fs::path(fn).filename().string(); }

// The fields of one revision.
struct RevisionFields {
  std::shared_ptr<tk::Variable> path;
  tk::Widget status;
  ItemList& items;
  std::vector<std::string>& headers;
  std::optional<std::string>& profile_id;
  std::optional<std::string>& confidence;
};

RevisionFields fields_of(MainWindow& w, std::string_view revision_name) {
  if (revision_name == "Rev01") {
    return {w.file_path_rev01, w.rev01_status, w.rev01_items, w.rev01_headers, w.rev01_profile_id, w.rev01_confidence};
  }
  return {w.file_path_rev02, w.rev02_status, w.rev02_items, w.rev02_headers, w.rev02_profile_id, w.rev02_confidence};
}

// A reader's messages trimmed, without the empty ones, in their order.
std::vector<std::string> trimmed_messages(const std::vector<std::string>& errors) {
  std::vector<std::string> out;
  for (const std::string& e : errors) {
    std::string t(trim(e));
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

void MainWindow::load_rev01() { _load_revision("Rev01"); }

void MainWindow::load_rev02() { _load_revision("Rev02"); }

void MainWindow::_load_revision(std::string_view revision_name) {
  if (_ui_busy) {
    _set_status(kBusyText);
    return;
  }
  const std::string fn = _ask_open_filename("Выберите файл ревизии " + std::string(revision_name.substr(3)));
  if (_closing || fn.empty()) return;

  const RevisionFields f = fields_of(*this, revision_name);
  const RevisionLoad load{std::string(revision_name), fn, f.path->get(), _label_text(f.status)};
  f.path->set(fn);
  _set_label_text(f.status, "⏳ Загрузка...");
  _set_status("Загрузка " + load.revision_name + ": " + file_name(fn) + "...");

  TaskArgs args;
  args.set("fn", Value(fn));
  args.set("revision_name", Value(load.revision_name));
  args.set("default_profile_id", default_profile_id ? Value(*default_profile_id) : Value());
  // The steps come from the task client's polling; they do nothing once the window is closing or gone.
  const std::weak_ptr<bool> alive = alive_;
  const auto open = [alive, this] {
    const std::shared_ptr<bool> flag = alive.lock();
    return flag && *flag && !_closing;
  };
  SuccessStep on_success = [this, open, load](const TaskValue& payload) {
    if (open()) _on_revision_parsed(load, payload);
  };
  ErrorStep on_error = [this, open, load](const TaskFailure& failure) {
    if (open()) _on_revision_load_failed(load, failure);
  };

  _begin_busy();
  try {
    task_client->submit_worker_task("parse_fastpath", args, on_success, on_error, 60,
                                    parse_fastpath_fallback(args, base_dir));
  } catch (...) {
    // Not even a fallback thread could take the task: the load fails like a failed task.
    on_error(TaskFailure(std::current_exception()));
  }
}

void MainWindow::_on_revision_parsed(const RevisionLoad& load, const TaskValue& payload) {
  const std::string& rev = load.revision_name;
  bool stored = false;
  std::string failure_text;
  try {
    ParsedRevision parsed;
    const FastParseResult& result = std::get<TaskRecord>(payload).get<FastParseResult>();
    if (result.mode == "generic") {
      parsed = _parse_bom_file(load.fn, rev);
      // The generic reader's key dialog waited modally.
      if (_closing) return;
    } else if (result.parsed) {
      parsed = *result.parsed;
    } else {
      throw std::runtime_error("в ответе фоновой задачи нет данных ревизии");
    }

    if (parsed.confidence == "none") {
      // Nothing was read: the revision loaded before stays, and the readers' messages say why.
      const std::string messages = join(trimmed_messages(parsed.errors), "\n");
      logger()->warn("Не удалось загрузить {} ({}): {}", rev, file_name(load.fn), messages);
      _fail_revision_load(load, messages, /*restore_row=*/true);
      return;
    }

    const RevisionFields f = fields_of(*this, rev);
    f.items = std::move(parsed.items);
    f.headers = std::move(parsed.headers);
    f.profile_id = std::move(parsed.profile_id);
    f.confidence = parsed.confidence;
    stored = true;
    const std::string profile_name = parsed.profile_name.value_or(std::string());
    logger()->info("{} загружен: {} марок, профиль={}, уверенность={}, файл={}", rev, f.items.size(), profile_name,
                   parsed.confidence, file_name(load.fn));

    if (const auto warning = _format_load_warnings(parsed.errors, rev, profile_name)) {
      show_warning(&root, warning->first, warning->second);
      if (_closing) return;
    }
    _set_label_text(f.status, _revision_status_text(f.items.size(), parsed.profile_name, parsed.confidence));
    _set_status(rev + " загружен: " + file_name(load.fn));
    update_compare_button();
    _show_precompare_guide(std::nullopt, /*animated=*/true);
    _end_busy("success");
    return;
  } catch (...) {
    if (_closing) return;
    const std::exception_ptr error = std::current_exception();
    logger()->error("Критическая ошибка при парсинге {}: {}\n{}", rev, load.fn, task_error_info(error, "").traceback);
    failure_text = _format_task_error(TaskFailure(error));
  }
  // A step after the revision was stored failed: the row keeps its loading state rather than describe
  // an earlier file than the one now stored.
  _fail_revision_load(load, failure_text, /*restore_row=*/!stored);
}

void MainWindow::_on_revision_load_failed(const RevisionLoad& load, const TaskFailure& payload) {
  _log_task_error("Критическая ошибка при парсинге " + load.revision_name + ": " + load.fn, payload);
  _fail_revision_load(load, _format_task_error(payload), /*restore_row=*/true);
}

void MainWindow::_fail_revision_load(const RevisionLoad& load, std::string_view message, bool restore_row) {
  show_error(&root, "Ошибка загрузки", "Не удалось загрузить " + load.revision_name + ":\n" + std::string(message));
  if (_closing) return;
  if (restore_row) {
    const RevisionFields f = fields_of(*this, load.revision_name);
    f.path->set(load.previous_path);
    _set_label_text(f.status, load.previous_status);
  }
  _set_status("Ошибка загрузки " + load.revision_name);
  _end_busy("error");
}

std::optional<std::pair<std::string, std::string>> MainWindow::_format_load_warnings(
    const std::vector<std::string>& errors, std::string_view revision_name, std::string_view profile_name) {
  const std::vector<std::string> messages = trimmed_messages(errors);
  if (messages.empty()) return std::nullopt;
  std::vector<std::string> notices;
  std::vector<std::string> others;
  for (const std::string& m : messages) {
    (contains(to_lower(m), kLowConfidenceNotice) ? notices : others).push_back(m);
  }
  if (others.empty()) {
    // The notices alone: the profile was chosen by the system; the user should check the key it chose.
    return std::make_pair(
        std::string("Проверьте выбранный системой ключ"),
        (revision_name.empty() ? std::string("Файл") : std::string(revision_name)) +
            " Загружена, тип ведомости определён системой.\n\nСистема выбрала профиль: " +
            (profile_name.empty() ? std::string("выбранный профиль") : std::string(profile_name)) +
            ".\nДанные ревизии прочитаны, перед сверкой перепроверьте выбранный системой ключ.");
  }
  std::vector<std::string> lines = std::move(others);
  lines.insert(lines.end(), notices.begin(), notices.end());
  if (lines.size() > kMaxWarningLines) lines.resize(kMaxWarningLines);
  return std::make_pair(std::string("Предупреждения при загрузке"), join(lines, "\n"));
}

std::string MainWindow::_revision_status_text(std::size_t count, const std::optional<std::string>& profile_name,
                                              std::string_view confidence) {
  if (confidence == "generic") return "⚙ Загружено (ручной режим): " + std::to_string(count) + " строк";
  std::string text = "✅ Загружено: " + std::to_string(count) + " марок";
  if (profile_name && !profile_name->empty() && *profile_name != "legacy") {
    text += " | " + *profile_name;
    if (confidence == "low") text += " ⚠";
  }
  return text;
}

std::string MainWindow::_ask_open_filename(std::string_view title) {
  if (_ask_open_filename_hook) return _ask_open_filename_hook(title);
  try {
    return root.interp().call({"tk_getOpenFile", "-title", title, "-filetypes", _revision_file_types()}).str();
  } catch (const std::exception& e) {
    logger()->error("Не удалось открыть диалог выбора файла: {}", e.what());
    return {};
  }
}

tk::Obj MainWindow::_revision_file_types() {
  return tk::Obj::list(std::vector<tk::Obj>{tk::Obj::list(std::vector<std::string>{"Excel files", "*.xlsx"}),
                                            tk::Obj::list(std::vector<std::string>{"All files", "*"})});
}

void MainWindow::_set_label_text(const tk::Widget& label, std::string_view text) {
  if (label.empty()) return;
  if (label.interp().try_call({label.path(), "configure", "-text", text})) return;
  label.interp().try_call({label.path(), "config", "-text", text});
}

std::string MainWindow::_label_text(const tk::Widget& label) {
  if (label.empty()) return {};
  const std::optional<tk::Obj> text = label.interp().try_call({label.path(), "cget", "-text"});
  return text ? text->str() : std::string();
}

}  // namespace zelpan
