/*
 * Builds the two revision rows and the compare and export buttons, and carries a load from the
 * browse click to a stored revision or a restored row. _load_revision records what the row showed,
 * enters the busy state and submits the task; the answer arrives later through a success or a
 * failure step, which ends the busy state unless the window has closed meanwhile. Both steps hold
 * their own copy of the RevisionLoad, so a failure can put the row back. Captions and enabled
 * states are worked out from the shared RunState; only the compare button's mode is remembered,
 * and it changes together with the caption. create_file_panel has to run before a load, which
 * reads and writes the row's widgets.
 */
#include "ui/file_panel.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <variant>

#include "core/text.h"
#include "parser/revision_readers.h"
#include "tk/dialogs.h"
#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/busy_state.h"
#include "ui/compare_command.h"
#include "ui/exports.h"
#include "ui/key_dialog.h"
#include "ui/main_window.h"
#include "ui/monitor.h"
#include "ui/task_worker.h"
#include "ui/widget_factory.h"
#include "view/revision_texts.h"
#include "worker/worker_tasks.h"

namespace zelpan {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCompareThemed = "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄";
constexpr std::string_view kComparePlain = "СРАВНИТЬ РЕВИЗИИ";
// This caption has no plain twin: _set_compare_button_mode uses it with both widget sets.
constexpr std::string_view kMonitorColumns = "▣   УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА   ▣";
constexpr std::string_view kExportThemed = "↓   ЭКСПОРТ В EXCEL  ↓";
constexpr std::string_view kExportPlain = "ЭКСПОРТ В EXCEL";
constexpr std::string_view kSelectionThemed = "↓   ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL   ↓";
constexpr std::string_view kSelectionPlain = "ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL";

// The file name without its folder.
std::string file_name(const std::string& fn) { return fs::path(fn).filename().string(); }

// The window's key services as the generic reader asks for them.
class WindowKeyChooser final : public KeyFieldChooser {
 public:
  // Keeps a reference only, so the key dialog must outlive the chooser. _parse_generic_bom makes
  // one on the stack for a single read.
  explicit WindowKeyChooser(KeyDialog& keys) : keys_(keys) {}

  std::vector<std::string> recommended_key_fields(std::string_view profile_id,
                                                  const std::vector<std::string>& headers) override {
    return keys_._recommended_key_fields(profile_id, headers);
  }
  KeyFieldsAnswer ask_key_fields(const std::vector<std::string>& headers,
                                 const std::vector<std::string>& default_fields, std::string_view revision_name,
                                 std::string_view profile_id) override {
    // No saved key is offered: the dialog starts from the recommended key.
    return keys_._ask_key_fields_selection(headers, default_fields, revision_name, profile_id);
  }
  void persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                          const std::vector<std::string>& key_fields) override {
    keys_._persist_key_schema(profile_id, headers, key_fields);
  }

 private:
  KeyDialog& keys_;
};

}  // namespace

FilePanel::FilePanel(WindowContext& ctx, BusyState& busy, TaskWorker& worker, KeyDialog& keys, Monitor& monitor,
                     CompareCommand& compare, Exports& exports)
    : ctx_(ctx), busy_(busy), worker_(worker), keys_(keys), monitor_(monitor), compare_(compare), exports_(exports) {
  // The path variables exist before any widget does. The entries built later are tied to these
  // same objects, so setting a variable in _load_revision changes what the entry shows.
  rev01_.path = std::make_shared<tk::Variable>(ctx.interp());
  rev02_.path = std::make_shared<tk::Variable>(ctx.interp());
}

// Here and in the two accessors below, any name other than "Rev01" reaches the second row, because
// row() tests for that one name.
const tk::Widget& FilePanel::browse_button(std::string_view revision_name) const { return row(revision_name).browse; }

const tk::Widget& FilePanel::status_label(std::string_view revision_name) const { return row(revision_name).status; }

tk::Variable& FilePanel::path_variable(std::string_view revision_name) const { return *row(revision_name).path; }

// ---- The panel ----

tk::Widget FilePanel::create_file_panel(const tk::Widget& parent) {
  namespace themed = tk::themed;
  tk::Interp& interp = ctx_.interp();
  const Palette& p = ctx_.palette();
  struct RowSpec {
    std::string caption;
    Row* row;
    std::function<void()> load;
  };
  // The specs point at the member rows, so whichever widget set is built below fills the same
  // browse and status handles. The vector itself is needed only while the panel is built.
  const std::vector<RowSpec> rows = {
      {"Ревизия 01", &rev01_, ctx_.guarded([this] { load_rev01(); })},
      {"Ревизия 02", &rev02_, ctx_.guarded([this] { load_rev02(); })},
  };
  // The compare button runs the command of its mode at the moment of the click.
  const std::function<void()> compare = ctx_.guarded([this] {
    if (compare_button_mode_ == CompareButtonMode::kMonitorColumns) {
      keys_._open_monitor_columns_from_main();
      // The button follows the state in which the dialog left the window.
      if (ctx_.open()) _set_compare_button_mode();
    } else {
      compare_.compare_revisions();
    }
  });
  const std::function<void()> export_ = ctx_.guarded([this] { exports_.export_to_excel(); });
  // Set back here because the buttons below are created with the compare caption; caption and mode
  // have to agree before the first click.
  compare_button_mode_ = CompareButtonMode::kCompare;

  if (ctx_._has_themed()) {
    const std::string transparent(themed::kTransparent);
    const themed::Frame box(parent,
                            {.fill = p.PANEL, .border_width = 1, .border_color = p.BORDER, .corner_radius = 14});
    box.pack({{"-fill", "x"}, {"-pady", tk::list({0, 4})}});
    const themed::Frame inner(box, {.fill = transparent});
    inner.pack({{"-fill", "x"}, {"-padx", 14}, {"-pady", 10}});
    for (const RowSpec& r : rows) {
      const themed::Frame line(inner, {.fill = transparent});
      line.pack({{"-fill", "x"}, {"-pady", 6}});
      // A label 90 pixels wide needs the drawn kind; filled in the row's own colour it looks transparent.
      // A fallback font wider than "Segoe UI" widens it rather than cut the caption.
      const tk::Obj caption_font = tk::font(interp, "Segoe UI", 11, {"bold"});
      // Four pixels are added to the measured text. A caption measuring 100 gives a label of 104,
      // while one measuring 70 gives 74 and is raised to 90 below.
      const long long caption_width = interp.call({"font", "measure", caption_font, r.caption}).as_int() + 4;
      themed::Label(line, {.text = r.caption,
                           .text_color = "#FBF9F9",
                           .fill = themed::background_of(line),
                           .font = caption_font,
                           .width = static_cast<int>(std::max(90LL, caption_width)),
                           .anchor = "w"})
          .pack({{"-side", "left"}});
      // The status and the button are placed before the path entry, from the right: a narrow window
      // shortens the entry, never the status text.
      const tk::Widget path = _mk_entry(ctx_.widget_set(), line, *r.row->path);
      r.row->browse =
          _mk_button(ctx_.widget_set(), line, "Обзор", r.load, {{"-width", 90}, {"-corner_radius", 10}});
      r.row->status = themed::Label(line, {.text = "⏳ Не загружен", .text_color = p.MUTED});
      // With -side right the widget packed first stands outermost, so the status ends at the right
      // edge, the browse button stands to its left and the entry takes what remains between the
      // caption and the button.
      r.row->status.pack({{"-side", "right"}, {"-padx", 8}});
      r.row->browse.pack({{"-side", "right"}, {"-padx", 8}});
      path.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", true}, {"-padx", 8}});
    }
    const themed::Frame buttons(inner, {.fill = transparent});
    buttons.pack({{"-fill", "x"}, {"-pady", tk::list({8, 0})}});
    // Two columns of one uniform group, the 10 pixels between the buttons split between them: the buttons
    // keep one width whatever their captions ask.
    buttons.grid_columnconfigure(0, {{"-weight", 1}, {"-uniform", "actions"}});
    buttons.grid_columnconfigure(1, {{"-weight", 1}, {"-uniform", "actions"}});
    // One set of options for both buttons keeps them alike in height, colours and font. Both start
    // disabled; _set_ui_busy and update_compare_button are what switch them later.
    const themed::ButtonOptions action{.height = 40,
                                       .corner_radius = 16,
                                       .fill = p.ACCENT,
                                       .hover = p.ACCENT_HI,
                                       .text_color = "#FBF9F9",
                                       .font = tk::font(interp, "Segoe UI", 18, {"bold"}),
                                       .state = "disabled",
                                       // Two long captions side by side outgrow a narrow window: they step down.
                                       .min_font_size = 12};
    const themed::Button compare_button(buttons, kCompareThemed, compare, action);
    const themed::Button export_button(buttons, kExportThemed, export_, action);
    for (const themed::Button& b : {compare_button, export_button}) {
      // compare_btn_ and export_btn_ keep these buttons as plain tk::Widget handles, so the path
      // is the way back to the drawn button. _set_button_caption looks it up here to redraw a
      // caption.
      themed_buttons_.insert_or_assign(b.path(), b);
      // Stretched by the grid, a button is drawn over its whole width.
      b.bind(
          "<Configure>",
          [b](tk::CallArgs& args) {
            // Tk replaces %w and %h with the new width and height in pixels, which arrive as
            // arguments 0 and 1. The handler holds its own copy of the button, as the loop
            // variable is gone by then.
            b.resize(static_cast<int>(args.integer(0)), static_cast<int>(args.integer(1)));
            return tk::Flow::kContinue;
          },
          {"%w", "%h"});
    }
    compare_btn_ = compare_button;
    compare_btn_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", tk::list({0, 5})}});
    export_btn_ = export_button;
    export_btn_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ew"}, {"-padx", tk::list({5, 0})}});
    // The themed set ends here without an item-count label. items_count_label_ stays empty, and
    // _refresh_items_count_label returns early on that.
    return box;
  }

  const tk::Widget box = parent.create("ttk::frame", {{"-padding", tk::list({10, 8})}}, "files");
  box.pack({{"-fill", "x"}, {"-pady", tk::list({0, 4})}});
  const tk::Widget inner = box.create("ttk::frame", {{"-padding", tk::list({0, 0, 8, 0})}}, "inner");
  inner.pack({{"-fill", "x"}});
  for (const RowSpec& r : rows) {
    const tk::Widget line = inner.create("ttk::frame", {}, "row");
    line.pack({{"-fill", "x"}, {"-pady", 6}});
    line.create("ttk::label",
                {{"-text", r.caption + ":"}, {"-width", 12}, {"-font", tk::font(interp, "Arial", 10, {"bold"})}},
                "cap")
        .pack({{"-side", "left"}});
    // As in the themed row: the status and the button keep their room, the entry gives way.
    const tk::Widget path = line.create("ttk::entry", {{"-textvariable", r.row->path->name()}, {"-width", 70}}, "path");
    r.row->browse = tk::ttk_button(line, {{"-text", "Обзор..."}, {"-style", "Action.TButton"}}, r.load, "browse");
    r.row->status = line.create("ttk::label", {{"-text", "⏳ Не загружен"}}, "status");
    r.row->status.pack({{"-side", "right"}, {"-padx", 10}});
    r.row->browse.pack({{"-side", "right"}, {"-padx", 5}});
    path.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", true}, {"-padx", 5}});
  }
  const tk::Widget buttons = inner.create("ttk::frame", {}, "buttons");
  buttons.pack({{"-fill", "x"}, {"-pady", tk::list({8, 0})}});
  compare_btn_ = tk::ttk_button(
      buttons, {{"-text", kComparePlain}, {"-style", "Compare.TButton"}, {"-state", "disabled"}}, compare, "compare");
  compare_btn_.pack();
  export_btn_ = tk::ttk_button(
      buttons, {{"-text", kExportPlain}, {"-style", "Action.TButton"}, {"-state", "disabled"}}, export_, "export");
  export_btn_.pack({{"-pady", 6}});
  // Created empty; _refresh_items_count_label fills it once both revisions hold items and the
  // window is idle.
  items_count_label_ = buttons.create("ttk::label", {{"-text", ""}, {"-font", tk::font(interp, "Arial", 9)}}, "count");
  items_count_label_.pack({{"-pady", 2}});
  return box;
}

// ---- The action buttons ----

bool FilePanel::_compare_button_is_monitor_mode() const {
  // Both conditions are needed: a comparison that left no monitor rows has no columns to manage,
  // so the button goes on comparing.
  return ctx_.state().last_results != nullptr && !ctx_.state().ui_rows.empty();
}

void FilePanel::_set_compare_button_mode() {
  // The handle is empty until create_file_panel has run, so this may be called earlier without
  // effect.
  if (compare_btn_.empty()) return;
  // Caption and command change together: a button whose caption cannot be set stays as it was.
  if (_compare_button_is_monitor_mode()) {
    if (_set_button_caption(compare_btn_, kMonitorColumns)) compare_button_mode_ = CompareButtonMode::kMonitorColumns;
  } else if (_set_button_caption(compare_btn_, ctx_._has_themed() ? kCompareThemed : kComparePlain)) {
    compare_button_mode_ = CompareButtonMode::kCompare;
  }
}

bool FilePanel::_monitor_row_selection_active() const {
  // Both arguments are taken fresh at each call and nothing is cached. After a filter changes, the
  // caption follows only when _set_export_button_mode is called again.
  return excel_selection::selection_active(ctx_.state().last_results != nullptr, monitor_.filters_as_read());
}

void FilePanel::_set_export_button_mode() {
  if (export_btn_.empty()) return;
  const bool selection = _monitor_row_selection_active();
  if (ctx_._has_themed()) {
    _set_button_caption(export_btn_, selection ? kSelectionThemed : kExportThemed);
  } else {
    _set_button_caption(export_btn_, selection ? kSelectionPlain : kExportPlain);
  }
}

void FilePanel::update_compare_button() {
  const RunState& state = ctx_.state();
  WindowContext::_safe_widget_state(compare_btn_, state.both_loaded() && !state.busy ? "normal" : "disabled");
  // Disabled without a look at last_results, unlike in _set_ui_busy. Calling this while a
  // comparison is still shown would switch its export off until the next _set_ui_busy(false).
  WindowContext::_safe_widget_state(export_btn_, "disabled");
  _set_compare_button_mode();
  _set_export_button_mode();
  _refresh_items_count_label();
}

void FilePanel::_set_ui_busy(bool busy) {
  // The argument decides about the buttons, not state.busy, so they come out right whether the
  // caller changes that flag before or after this call. The item counts do depend on state.busy
  // and are not refreshed here.
  const RunState& state = ctx_.state();
  const std::string_view browse = busy ? "disabled" : "normal";
  WindowContext::_safe_widget_state(rev01_.browse, browse);
  WindowContext::_safe_widget_state(rev02_.browse, browse);
  _set_compare_button_mode();
  WindowContext::_safe_widget_state(compare_btn_, !busy && state.both_loaded() ? "normal" : "disabled");
  WindowContext::_safe_widget_state(export_btn_, !busy && state.last_results != nullptr ? "normal" : "disabled");
}

void FilePanel::_refresh_items_count_label() {
  if (items_count_label_.empty()) return;
  const RunState& state = ctx_.state();
  const bool ok = state.both_loaded() && !state.busy;
  // With 120 and 118 items loaded the label reads "Rev01: 120 | Rev02: 118". While the window is
  // busy or either revision is empty the text is cleared, so no outdated count stays visible.
  const std::string text = ok ? "Rev01: " + std::to_string(state.rev01.items.size()) +
                                    " | Rev02: " + std::to_string(state.rev02.items.size())
                              : std::string();
  tk::set_option_quietly(items_count_label_, "-text", text);
}

bool FilePanel::_set_button_caption(const tk::Widget& button, std::string_view caption) {
  if (button.empty()) return false;
  // A themed button draws its caption itself and has to be configured through its own object; a
  // path missing from the map belongs to a ttk button, which takes -text directly. The result
  // matters to _set_compare_button_mode, which keeps the old command when the caption could not be
  // changed.
  if (const auto it = themed_buttons_.find(button.path()); it != themed_buttons_.end()) {
    try {
      it->second.configure({{"-text", caption}});
      return true;
    } catch (const std::exception&) {
      return false;  // a button that is gone has nothing to redraw
    }
  }
  return tk::set_option_quietly(button, "-text", caption);
}

// ---- Loading ----

void FilePanel::load_rev01() { _load_revision("Rev01"); }

void FilePanel::load_rev02() { _load_revision("Rev02"); }

void FilePanel::_load_revision(std::string_view revision_name) {
  // Checked before the file dialog opens, so a busy window does not let the user choose a file
  // that could not be loaded anyway.
  if (ctx_.state().busy) {
    ctx_._set_status(kBusyStatusText);
    return;
  }
  // The revision number is what follows the first three characters: "Rev01" gives "01". Names
  // shorter than three characters would make substr throw; the two callers pass fixed names of
  // five.
  const std::string fn = _ask_open_filename("Выберите файл ревизии " + std::string(revision_name.substr(3)));
  // The dialog waits modally and the window may close meanwhile. An empty name covers both a
  // cancelled dialog and one that failed to open. Either way the function leaves before the row or
  // the busy state has been touched.
  if (!ctx_.open() || fn.empty()) return;

  const Row& r = row(revision_name);
  // The old path and status must be read before the next two lines overwrite them, or a failed
  // load would put back the new path and the loading text. The name is copied into a string
  // because the steps run after this function has returned, when the view may no longer be valid.
  const RevisionLoad load{std::string(revision_name), fn, r.path->get(), tk::option_text(r.status, "-text")};
  r.path->set(fn);
  tk::set_option_quietly(r.status, "-text", "⏳ Загрузка...");
  ctx_._set_status("Загрузка " + load.revision_name + ": " + file_name(fn) + "...");

  TaskArgs args;
  args.set("fn", Value(fn));
  args.set("revision_name", Value(load.revision_name));
  const std::optional<std::string>& default_profile = ctx_.state().default_profile_id;
  // The argument is set even without a default profile, then with an empty Value, so the task
  // finds the same three names in each call.
  args.set("default_profile_id", default_profile ? Value(*default_profile) : Value());
  // The steps come from the task client's polling; they do nothing once the window is closing or gone.
  SuccessStep on_success = ctx_.guarded_step([this, load](const TaskValue& payload) { _on_revision_parsed(load, payload); });
  // Each step captures load by value. The answer comes after this call is over, and a reference to
  // the local would dangle.
  ErrorStep on_error = ctx_.guarded_step([this, load](const TaskFailure& failure) { _on_revision_load_failed(load, failure); });

  // Entered only when everything is prepared and before the task is submitted, so no second load
  // can start while the answer is pending. From here on each ending in an open window has to reach
  // _end_busy, including the one where submitting throws.
  busy_._begin_busy();
  try {
    // The same arguments go to the worker task and to its fallback, so whichever of them runs
    // reads the same file under the same default profile.
    worker_.client().submit_worker_task("parse_fastpath", args, on_success, on_error, 60,
                                        parse_fastpath_fallback(args, ctx_.base_dir()));
  } catch (...) {
    // Not even a fallback thread could take the task: the load fails like a failed task.
    on_error(TaskFailure(std::current_exception()));
  }
}

void FilePanel::_on_revision_parsed(const RevisionLoad& load, const TaskValue& payload) {
  const std::string& rev = load.revision_name;
  // Stays false until the window has taken the revision. The ending below the try block reads it
  // to decide whether the row's former path and status still describe what is loaded.
  bool stored = false;
  std::string failure_text;
  try {
    ParsedRevision parsed;
    // Stays 0 when this window reads the file itself; only a revision that came in the task's
    // answer brings a token, which goes to revision_loaded together with it.
    std::uint64_t held_token = 0;
    // A payload that holds no TaskRecord makes std::get throw. The catch block below turns that
    // into a failed load like any other error.
    const FastParseResult& result = std::get<TaskRecord>(payload).get<FastParseResult>();
    // The mode is tested first: a generic answer sends the file through the window's own readers,
    // whatever else the record holds.
    if (result.mode == "generic") {
      parsed = _parse_bom_file(load.fn, rev);
      // The generic reader's key dialog waited modally.
      if (!ctx_.open()) return;
    } else if (result.parsed) {
      parsed = *result.parsed;
      held_token = result.held_token;
    } else {
      // An answer that is neither generic nor carries a revision is thrown as an error, so it gets
      // the same log entry, dialog and row handling as a failed read.
      throw std::runtime_error("в ответе фоновой задачи нет данных ревизии");
    }

    if (parsed.confidence == "none") {
      // Nothing was read: the revision loaded before stays, and the readers' messages say why.
      const std::string messages = join(trimmed_messages(parsed.errors), "\n");
      WindowContext::logger()->warn("Не удалось загрузить {} ({}): {}", rev, file_name(load.fn), messages);
      _fail_revision_load(load, messages, /*restore_row=*/true);
      return;
    }

    // The count, status text, warnings and log line are all worked out before std::move hands the
    // revision over. Afterwards parsed must not be read, and for that reason the label is set from
    // the saved status.
    const std::size_t count = parsed.items.size();
    const std::string profile_name = parsed.profile_name.value_or(std::string());
    const std::string status = _revision_status_text(count, parsed.profile_name, parsed.confidence);
    const std::optional<std::pair<std::string, std::string>> warning =
        _format_load_warnings(parsed.errors, rev, profile_name);
    WindowContext::logger()->info("{} загружен: {} марок, профиль={}, уверенность={}, файл={}", rev, count,
                                  profile_name, parsed.confidence, file_name(load.fn));
    ctx_.window().revision_loaded(rev, load.fn, std::move(parsed), held_token);
    // Set directly after revision_loaded returns. If that call throws, the flag is still false and
    // the row goes back to its former file; if a later step throws, the row keeps the new path.
    stored = true;

    if (warning) {
      // The revision is already stored while this dialog waits, but the row still shows the
      // loading text and the window is still busy. Both change only after the dialog is dismissed.
      show_warning(&ctx_.root(), warning->first, warning->second);
      if (!ctx_.open()) return;
    }
    tk::set_option_quietly(row(rev).status, "-text", status);
    ctx_._set_status(rev + " загружен: " + file_name(load.fn));
    busy_._end_busy("success");
    return;
  } catch (...) {
    // An error raised while the window was closing is dropped here, as there is no window left to
    // show a dialog over or to take out of the busy state.
    if (!ctx_.open()) return;
    const std::exception_ptr error = std::current_exception();
    WindowContext::logger()->error("Критическая ошибка при парсинге {}: {}\n{}", rev, load.fn,
                                   task_error_info(error, "").traceback);
    // The log gets the full traceback, while the dialog shows only the formatted message. The
    // dialog itself opens after the catch block, from _fail_revision_load.
    failure_text = format_task_error(TaskFailure(error));
  }
  // A step after the revision was stored failed: the row keeps its loading state rather than describe
  // an earlier file than the one now stored.
  _fail_revision_load(load, failure_text, /*restore_row=*/!stored);
}

void FilePanel::_on_revision_load_failed(const RevisionLoad& load, const TaskFailure& payload) {
  // Logged before the dialog, which waits for the user. No revision can have been stored on this
  // path, so the row is always put back.
  busy_._log_task_error("Критическая ошибка при парсинге " + load.revision_name + ": " + load.fn, payload);
  _fail_revision_load(load, format_task_error(payload), /*restore_row=*/true);
}

void FilePanel::_fail_revision_load(const RevisionLoad& load, std::string_view message, bool restore_row) {
  // The dialog comes first and the busy state ends last. While the user reads the message the
  // browse, compare and export buttons therefore stay off, and the row still shows the file that
  // failed.
  show_error(&ctx_.root(), "Ошибка загрузки", "Не удалось загрузить " + load.revision_name + ":\n" + std::string(message));
  if (!ctx_.open()) return;
  if (restore_row) {
    const Row& r = row(load.revision_name);
    r.path->set(load.previous_path);
    tk::set_option_quietly(r.status, "-text", load.previous_status);
  }
  ctx_._set_status("Ошибка загрузки " + load.revision_name);
  busy_._end_busy("error");
}

std::string FilePanel::_ask_open_filename(std::string_view title) {
  try {
    return tk::ask_open_filename(ctx_.root(), title, _revision_file_types());
  } catch (const std::exception& e) {
    // A dialog that cannot open is logged and becomes an empty name, which _load_revision treats
    // like a cancelled choice.
    WindowContext::logger()->error("Не удалось открыть диалог выбора файла: {}", e.what());
    return {};
  }
}

std::vector<tk::FileType> FilePanel::_revision_file_types() {
  return {{"Excel files", {"*.xlsx"}}, {"All files", {"*"}}};
}

// ---- The window's own reading ----

namespace {

// The callback is the readers' way back into the panel for a file that needs the generic reader.
// It holds the panel by reference, so the returned readers must not outlive it; both callers use
// them within a single call.
StandardRevisionReaders window_readers(const WindowContext& ctx, FilePanel& panel) {
  return StandardRevisionReaders(ctx.profile_registry(), [&panel](const std::string& fn, const std::string& revision_name) {
    return panel._parse_generic_bom(fn, revision_name);
  });
}

}  // namespace

std::optional<ParsedRevision> FilePanel::_parse_bom_file_fastpath(const std::string& fn,
                                                                  const std::string& revision_name) {
  StandardRevisionReaders readers = window_readers(ctx_, *this);
  return parse_bom_file_fastpath(fn, revision_name, readers, WindowContext::logger());
}

// The route taken when the worker answers "generic". It runs on the event-loop thread and may open
// the modal key dialog through the callback, so a caller has to check that the window is still
// open afterwards.
ParsedRevision FilePanel::_parse_bom_file(const std::string& fn, const std::string& revision_name) {
  StandardRevisionReaders readers = window_readers(ctx_, *this);
  return parse_bom_file(fn, revision_name, readers, WindowContext::logger());
}

// The last link of the chain: _parse_bom_file builds the readers, their callback comes here, and
// the chooser passes the reader's questions about key fields to the key dialog. The chooser is
// declared first so that it lives as long as the reader that uses it.
GenericBomRead FilePanel::_parse_generic_bom(const std::string& fn, const std::string& revision_name) {
  WindowKeyChooser chooser(keys_);
  return GenericBomReader(chooser, WindowContext::logger()).read(fn, revision_name);
}

}  // namespace zelpan
