#include "ui/monitor.h"

#include <algorithm>
#include <exception>

#include "core/text.h"
#include "tk/item_bindings.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/inspector.h"
#include "ui/main_window.h"
#include "view/item_lookups.h"
#include "view/monitor_search.h"

namespace zelpan {

namespace {

constexpr const char* kModes[] = {"control", "full"};

std::vector<std::string> generated_columns(std::size_t count) {
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < count; ++i) columns.push_back("c" + std::to_string(i));
  return columns;
}

bool is_on(const std::shared_ptr<tk::Variable>& variable) {
  const std::string value = variable->get();
  return !value.empty() && value != "0";
}

}  // namespace

const std::vector<std::string>& Monitor::status_filter_codes() {
  static const std::vector<std::string> codes = {"changed", "added", "removed", "unchanged"};
  return codes;
}

Monitor::Monitor(WindowContext& ctx, EmptyMonitorOverlay& overlay, Inspector& inspector)
    : ctx_(ctx),
      overlay_(overlay),
      inspector_(inspector),
      search_filter_job_(ctx.scheduler()),
      fill_(ctx.scheduler(), *this, [this](const std::string& mode) { return _prepare_filtered_rows(mode); },
            WindowContext::logger()) {
  reset_filters();
}

Monitor::~Monitor() = default;

void Monitor::reset_filters() {
  tk::Interp& interp = ctx_.interp();
  current_mode_ = "control";
  filters_.status = std::make_shared<tk::Variable>(interp, "all");
  filters_.search = std::make_shared<tk::Variable>(interp, "");
  filters_.only_weight = std::make_shared<tk::Variable>(interp, "0");
  filters_.status_checks.clear();
  for (const std::string& code : status_filter_codes()) {
    filters_.status_checks[code] = std::make_shared<tk::Variable>(interp, "0");
  }
}

// ---- Tables ----

void Monitor::configure_table(const tk::Widget& tree, const std::string& mode, const DisplayView& view) {
  _configure_monitor_tree_headings(tree, mode, view);
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    const ColumnWidth* w = view.widths.find(view.columns[i]);
    const ColumnWidth width = w ? *w : ColumnWidth{};
    tree.call("column", {"c" + std::to_string(i), "-width", width.width, "-anchor", width.anchor, "-stretch",
                         width.stretch});
  }
  const std::pair<const char*, const char*> colours[] = {
      {"added", "#4fd186"}, {"removed", "#ff6b6b"}, {"changed", "#e6c15a"}, {"unchanged", "#9fb3c8"}};
  for (const auto& [tag, colour] : colours) tree.call("tag", {"configure", tag, "-foreground", colour});
  tree.call("tag", {"configure", "oddrow", "-background", ctx_.palette().PANEL});
  tree.call("tag", {"configure", "evenrow", "-background", "#1b212b"});
  tree.bind("<<TreeviewSelect>>", ctx_.guarded_handler([this, mode](tk::CallArgs&) {
    inspector_._on_row_select(mode);
    return tk::Flow::kContinue;
  }));
  tree.bind("<Escape>", ctx_.guarded_handler([this, mode](tk::CallArgs&) {
    inspector_._clear_tree_selection_and_show_summary(mode);
    return tk::Flow::kBreak;
  }), {}, true);
}

void Monitor::_configure_monitor_tree_headings(const tk::Widget& tree, const std::string& mode,
                                               const DisplayView& view) {
  const std::vector<std::string> texts = monitor_heading_texts(view, sort(mode));
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    const std::string column = "c" + std::to_string(i);
    tree.call("heading", {column, "-text", texts[i]});
    tk::set_heading_command(tree, column, ctx_.guarded([this, mode, col = view.columns[i]] {
      _on_monitor_heading_click(mode, col);
    }));
  }
}

void Monitor::_refresh_monitor_sort_headings(const std::string& mode) {
  const tk::Widget t = tree(mode);
  if (t.empty() || !t.exists() || !built_profile_) return;
  const DisplayView& view = built_profile_->view(mode);
  const std::vector<std::string> texts = monitor_heading_texts(view, sort(mode));
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    t.interp().try_call({t.path(), "heading", "c" + std::to_string(i), "-text", texts[i]});
  }
}

const MonitorSortState& Monitor::sort(const std::string& mode) const {
  return monitor_sort_.at(mode == "control" ? "control" : "full");
}

void Monitor::_on_monitor_heading_click(const std::string& mode, const std::string& col_id) {
  MonitorSortState& state = monitor_sort_[mode == "control" ? "control" : "full"];
  if (!::zelpan::_on_monitor_heading_click(state, col_id, !ctx_.state().ui_rows.empty())) return;
  _refresh_monitor_sort_headings(mode);
  _apply_filters(mode, nullptr, true);
}

void Monitor::build_tables(const tk::Widget& container) {
  container_ = container;
  const DisplayProfile dp = _get_display_profile(ctx_.state());
  if (ctx_._has_themed()) {
    _build_table_pair_themed(container, dp);
  } else {
    _build_table_pair_plain(container, dp);
  }
}

void Monitor::_build_table_pair_themed(const tk::Widget& left_card, const DisplayProfile& dp) {
  namespace themed = tk::themed;
  const Palette& p = ctx_.palette();
  container_ = left_card;
  built_profile_ = dp;
  table_frames_.clear();
  for (const char* mode : kModes) {
    const DisplayView& view = dp.view(mode);
    const themed::Frame outer(left_card, {.fill = std::string(themed::kTransparent)});
    outer.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 10}, {"-pady", 10}});
    outer.grid_rowconfigure(0, {{"-weight", 1}});
    outer.grid_columnconfigure(0, {{"-weight", 1}});
    const themed::Frame card(outer, {.fill = p.CARD, .corner_radius = 12});
    card.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    card.grid_rowconfigure(0, {{"-weight", 1}});
    card.grid_columnconfigure(0, {{"-weight", 1}});
    const themed::Scrollbar ybar(card, {.orientation = "vertical", .width = 14, .button_color = "#3a3e47",
                                        .button_hover_color = "#4a4f5a", .fill = p.CARD});
    ybar.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}, {"-padx", tk::list({6, 0})}});
    const themed::Scrollbar xbar(card, {.orientation = "horizontal", .width = 14, .button_color = "#3a3e47",
                                        .button_hover_color = "#4a4f5a", .fill = p.CARD});
    xbar.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", tk::list({6, 0})}});
    const tk::Widget tree =
        card.create("ttk::treeview", {{"-columns", generated_columns(view.columns.size())}, {"-show", "headings"}},
                    "tree");
    configure_table(tree, mode, view);
    tree.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    overlay_._create_empty_monitor_overlay(card, mode, "grid");
    ybar.attach(tree);
    xbar.attach(tree);
    trees_[mode] = tree;
    table_frames_[mode] = outer;
  }
  ctx_.interp().try_call({"lower", table_frames_["full"].path()});
  ctx_.interp().try_call({"raise", table_frames_["control"].path()});
}

void Monitor::_build_table_pair_plain(const tk::Widget& holder, const DisplayProfile& dp) {
  container_ = holder;
  built_profile_ = dp;
  table_frames_.clear();
  for (const char* mode : kModes) {
    const DisplayView& view = dp.view(mode);
    const tk::Widget outer = holder.create("ttk::frame", {}, "table");
    outer.place({{"-relx", 0}, {"-rely", 0}, {"-relwidth", 1}, {"-relheight", 1}});
    const tk::Widget ybar = outer.create("ttk::scrollbar", {{"-orient", "vertical"}}, "ybar");
    const tk::Widget xbar = outer.create("ttk::scrollbar", {{"-orient", "horizontal"}}, "xbar");
    ybar.pack({{"-side", "right"}, {"-fill", "y"}});
    xbar.pack({{"-side", "bottom"}, {"-fill", "x"}});
    const tk::Widget tree =
        outer.create("ttk::treeview", {{"-columns", generated_columns(view.columns.size())}, {"-show", "headings"}},
                     "tree");
    configure_table(tree, mode, view);
    tree.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
    overlay_._create_empty_monitor_overlay(outer, mode, "place");
    tree.configure({{"-yscrollcommand", tk::list({ybar.path(), "set"})},
                    {"-xscrollcommand", tk::list({xbar.path(), "set"})}});
    ybar.configure({{"-command", tk::list({tree.path(), "yview"})}});
    xbar.configure({{"-command", tk::list({tree.path(), "xview"})}});
    trees_[mode] = tree;
    table_frames_[mode] = outer;
  }
  ctx_.interp().try_call({"raise", table_frames_["control"].path()});
}

void Monitor::_rebuild_display_tables() {
  const DisplayProfile dp = _get_display_profile(ctx_.state());
  _cancel_tree_fill();
  for (const char* mode : kModes) {
    if (const auto it = table_frames_.find(mode); it != table_frames_.end()) {
      try {
        it->second.destroy();
      } catch (const std::exception&) {
      }
    }
    fill_.forget_rows(mode);
  }
  table_frames_.clear();
  trees_.clear();
  built_profile_.reset();
  if (container_.empty() || !container_.exists()) return;
  if (ctx_._has_themed()) {
    _build_table_pair_themed(container_, dp);
  } else {
    _build_table_pair_plain(container_, dp);
  }
}

bool Monitor::rebuild_if_layout_changed() {
  const DisplayProfile in_force = _get_display_profile(ctx_.state());
  if (built_profile_ && same_table_layouts(*built_profile_, in_force)) return false;
  _rebuild_display_tables();
  return true;
}

void Monitor::show_mode(std::string_view mode) {
  const std::string chosen = mode == "control" ? "control" : "full";
  current_mode_ = chosen;
  // Both sets bring the chosen table to the front, so that the switch shows.
  if (const auto it = table_frames_.find(chosen); it != table_frames_.end()) {
    it->second.interp().try_call({"raise", it->second.path()});
  }
  _apply_filters(chosen, nullptr, true);
}

tk::Widget Monitor::tree(const std::string& mode) const {
  const auto it = trees_.find(mode);
  return it == trees_.end() ? tk::Widget() : it->second;
}

tk::Widget Monitor::table_frame(const std::string& mode) const {
  const auto it = table_frames_.find(mode);
  return it == table_frames_.end() ? tk::Widget() : it->second;
}

std::vector<std::string> Monitor::built_columns(const std::string& mode) const {
  return built_profile_ ? built_profile_->view(mode).columns : std::vector<std::string>{};
}

// ---- Filling ----

bool Monitor::has_table(const std::string& mode) const {
  const tk::Widget t = tree(mode);
  return !t.empty() && t.exists();
}

void Monitor::clear(const std::string& mode) {
  const tk::Widget t = tree(mode);
  t.call("delete", {t.call("children", {""})});
}

void Monitor::insert(const std::string& mode, const std::string& item_id, const PreparedMonitorRow& row) {
  const tk::Widget t = tree(mode);
  t.call("insert", {"", "end", "-id", item_id, "-values", row.cells,
                    "-tags", std::vector<std::string>{row.status_tag, row.stripe_tag}});
}

void Monitor::refill_completed(const std::string& mode) {
  // Every finished refill tells the export button whether the monitor is narrowed now.
  ctx_.window().monitor_selection_changed();
  bool selection_empty = true;
  const tk::Widget t = tree(mode);
  if (!t.empty() && t.exists()) {
    if (const std::optional<tk::Obj> sel = t.interp().try_call({t.path(), "selection"})) {
      selection_empty = sel->elements().empty();
    }
  }
  inspector_.summary_after_refill(mode, selection_empty);
}

void Monitor::_apply_filters(const std::string& mode, std::function<void()> on_complete, bool force) {
  fill_._apply_filters(mode, std::move(on_complete), force);
}

void Monitor::_cancel_tree_fill(const std::optional<std::string>& mode) { fill_._cancel_tree_fill(mode); }

void Monitor::clear_table(const std::string& mode) {
  _cancel_tree_fill(mode);
  if (has_table(mode)) clear(mode);
  fill_.forget_rows(mode);
}

PreparedRows Monitor::_prepare_filtered_rows(const std::string& mode) {
  const std::string key = mode == "control" ? "control" : "full";
  const DisplayView view = built_profile_ ? built_profile_->view(key) : _get_display_profile(ctx_.state()).view(key);
  MonitorSortState& state = monitor_sort_[key];
  if (_drop_sort_column_not_shown(state, view.columns)) _refresh_monitor_sort_headings(key);
  const std::set<std::string> statuses = _selected_status_filters();
  const std::vector<std::string> terms = _search_terms(Value(search_text()));
  MonitorRowList passed;
  for (const MonitorRowPtr& row : ctx_.state().ui_rows) {
    if (!statuses.empty() && statuses.count(row->status) == 0) continue;
    if (!terms.empty()) {
      const BomItem* base = row->item_new ? row->item_new.get() : row->item_old.get();
      const std::string hay = _dp(base) + " " + row->mark + " " + _drawing_number(base);
      if (!hay_text_matches_search(hay, terms)) continue;
    }
    passed.push_back(row);
  }
  const MonitorRowList sorted = sort_monitor_rows(passed, state);
  const std::optional<std::string> active = _active_sort_column(state, &view.columns);
  PreparedRows out;
  out.reserve(sorted.size());
  for (const MonitorRowPtr& row : sorted) {
    out.push_back({row, monitor_row_cells(*row, view.columns, active), row->status,
                   out.size() % 2 == 0 ? "evenrow" : "oddrow"});
  }
  return out;
}

// ---- Filters ----

std::set<std::string> Monitor::_selected_status_filters() const {
  std::set<std::string> codes;
  for (const auto& [code, var] : filters_.status_checks) {
    if (var && var->get() == "1") codes.insert(code);
  }
  return codes;
}

bool Monitor::only_weight() const { return is_on(filters_.only_weight); }

std::string Monitor::search_text() const { return filters_.search->get(); }

void Monitor::_clear_status_filter_checks() {
  for (auto& [code, var] : filters_.status_checks) var->set("0");
}

void Monitor::_on_status_filter_all(const std::string& mode) {
  filters_.status->set("all");
  _clear_status_filter_checks();
  _apply_filters(mode.empty() ? current_mode_ : mode);
}

void Monitor::_on_status_filter_toggle(const std::string& mode) {
  filters_.status->set(_selected_status_filters().empty() ? "all" : "custom");
  _apply_filters(mode.empty() ? current_mode_ : mode);
}

void Monitor::_set_results_controls_enabled(bool enabled) {
  for (const tk::Widget& control : controls_) {
    if (control.empty()) continue;
    // Tk's styled widgets take a state flag; the others (and the themed ones) their -state option.
    if (control.interp().try_call({control.path(), "state", enabled ? "!disabled" : "disabled"})) continue;
    tk::set_option_quietly(control, "-state", enabled ? "normal" : "disabled");
  }
}

// ---- Search fields ----

namespace {

// Refilters once the text has not changed for `delay_ms` (never under 80 ms).
void debounce_search(WindowContext& ctx, Job& job, const std::shared_ptr<tk::Variable>& text_var, int delay_ms,
                     std::function<void()> refilter) {
  text_var->on_write(ctx.guarded([&job, delay_ms, refilter = std::move(refilter)] {
    job.set(std::max(80, delay_ms), refilter);
  }));
}

}  // namespace

std::pair<tk::Widget, tk::Widget> Monitor::_create_search_entry_themed(const tk::Widget& parent,
                                                                       std::optional<std::string> placeholder,
                                                                       int height) {
  const Palette& p = ctx_.palette();
  const tk::themed::Frame box(parent, {.fill = std::string(tk::themed::kTransparent)});
  const tk::themed::Entry entry(box, {.height = height,
                                      .corner_radius = 10,
                                      .fill = p.PANEL,
                                      .border_color = p.BORDER,
                                      .text_color = p.FG,
                                      .placeholder_text = placeholder.value_or(""),
                                      .textvariable = filters_.search.get()});
  entry.pack({{"-fill", "x"}});
  debounce_search(ctx_, search_filter_job_, filters_.search, search_filter_delay_ms_,
                  [this] { _apply_filters(current_mode_); });
  search_entry_ = entry.inner();
  return {box, entry.inner()};
}

std::pair<tk::Widget, tk::Widget> Monitor::_create_search_entry_plain(const tk::Widget& parent,
                                                                      std::optional<std::string> /*placeholder*/) {
  const tk::Widget box = parent.create("ttk::frame", {}, "search");
  const tk::Widget entry = box.create("ttk::entry", {{"-textvariable", filters_.search->name()}}, "entry");
  entry.pack({{"-fill", "x"}});
  debounce_search(ctx_, search_filter_job_, filters_.search, search_filter_delay_ms_,
                  [this] { _apply_filters(current_mode_); });
  search_entry_ = entry;
  return {box, entry};
}

void Monitor::_focus_search_field() {
  if (search_entry_.empty() || !search_entry_.exists()) return;
  search_entry_.interp().try_call({"focus", search_entry_.path()});
  search_entry_.interp().try_call({search_entry_.path(), "icursor", "end"});
}

// ---- Edit keys and read-only texts ----

void Monitor::_install_copy_support() {}

void Monitor::_set_text_readonly(const tk::Widget& widget, bool readonly) {
  widget.interp().try_call({widget.path(), "configure", "-insertwidth", readonly ? 0 : 2, "-cursor",
                            readonly ? "arrow" : "xterm"});
}

void Monitor::_install_readonly_text_guard(const tk::Widget& /*widget*/) {}

}  // namespace zelpan
