#include "ui/monitor.h"

#include <algorithm>
#include <exception>

#include "core/text.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/main_window.h"

namespace zelpan {

namespace {

constexpr const char* kModes[] = {"control", "full"};

// Columns, headings, widths and row tags of one mode's table. The table's own column ids are generated
// (c0, c1, ...); the profile's column ids never reach Tk.
void configure_table(const tk::Widget& tree, const DisplayView& view, std::string_view panel) {
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    const std::string& id = view.columns[i];
    const std::string column = "c" + std::to_string(i);
    const std::string* heading = view.headings.find(id);
    tree.call("heading", {column, "-text", heading ? *heading : id});
    const ColumnWidth* w = view.widths.find(id);
    const ColumnWidth width = w ? *w : ColumnWidth{};
    tree.call("column", {column, "-width", width.width, "-anchor", width.anchor, "-stretch", width.stretch});
  }
  const std::pair<const char*, const char*> colours[] = {
      {"added", "#4fd186"}, {"removed", "#ff6b6b"}, {"changed", "#e6c15a"}, {"unchanged", "#9fb3c8"}};
  for (const auto& [tag, colour] : colours) tree.call("tag", {"configure", tag, "-foreground", colour});
  tree.call("tag", {"configure", "oddrow", "-background", panel});
  tree.call("tag", {"configure", "evenrow", "-background", "#1b212b"});
}

tk::Widget make_tree(const tk::Widget& parent, const DisplayView& view) {
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < view.columns.size(); ++i) columns.push_back("c" + std::to_string(i));
  return parent.create("ttk::treeview", {{"-columns", columns}, {"-show", "headings"}}, "tree");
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

Monitor::Monitor(WindowContext& ctx, EmptyMonitorOverlay& overlay)
    : ctx_(ctx), overlay_(overlay), search_filter_job_(ctx.scheduler()) {
  reset_filters();
}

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
  filter_render_in_progress_ = false;
}

// ---- Tables ----

void Monitor::_build_table_pair_themed(const tk::Widget& left_card, const DisplayProfile& dp) {
  namespace themed = tk::themed;
  const Palette& p = ctx_.palette();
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
    const tk::Widget tree = make_tree(card, view);
    configure_table(tree, view, p.PANEL);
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
  table_frames_.clear();
  for (const char* mode : kModes) {
    const DisplayView& view = dp.view(mode);
    const tk::Widget outer = holder.create("ttk::frame", {}, "table");
    outer.place({{"-relx", 0}, {"-rely", 0}, {"-relwidth", 1}, {"-relheight", 1}});
    const tk::Widget ybar = outer.create("ttk::scrollbar", {{"-orient", "vertical"}}, "ybar");
    const tk::Widget xbar = outer.create("ttk::scrollbar", {{"-orient", "horizontal"}}, "xbar");
    ybar.pack({{"-side", "right"}, {"-fill", "y"}});
    xbar.pack({{"-side", "bottom"}, {"-fill", "x"}});
    const tk::Widget tree = make_tree(outer, view);
    configure_table(tree, view, ctx_.palette().PANEL);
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

const MonitorRowList& Monitor::visible_rows(const std::string& mode) const {
  static const MonitorRowList kNone;
  const auto it = visible_rows_.find(mode);
  return it == visible_rows_.end() ? kNone : it->second;
}

// ---- Filters ----

void Monitor::_apply_filters(const std::string& mode, std::function<void()> on_complete, bool force) {
  if (filter_render_in_progress_ && !force) return;
  const auto it = trees_.find(mode);
  if (it == trees_.end() || !it->second.exists()) return;
  const tk::Widget& tree = it->second;
  tree.call("delete", {tree.call("children", {""})});
  visible_rows_[mode] = ctx_.state().ui_rows;
  // Every finished re-filter tells the export button whether the monitor is narrowed now.
  ctx_.window().monitor_selection_changed();
  if (on_complete) on_complete();
}

std::set<std::string> Monitor::_selected_status_filters() const {
  std::set<std::string> codes;
  for (const auto& [code, var] : filters_.status_checks) {
    if (var && var->get() == "1") codes.insert(code);
  }
  return codes;
}

bool Monitor::only_weight() const { return is_on(filters_.only_weight); }

std::string Monitor::search_text() const { return filters_.search->get(); }

void Monitor::_on_status_filter_all(const std::string& mode) {
  filters_.status->set("all");
  for (auto& [code, var] : filters_.status_checks) var->set("0");
  _apply_filters(mode.empty() ? current_mode_ : mode);
}

void Monitor::_on_status_filter_toggle(const std::string& mode) {
  const bool any = std::any_of(filters_.status_checks.begin(), filters_.status_checks.end(),
                               [](const auto& entry) { return entry.second->get() == "1"; });
  filters_.status->set(any ? "custom" : "all");
  _apply_filters(mode.empty() ? current_mode_ : mode);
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
  return {box, entry.inner()};
}

std::pair<tk::Widget, tk::Widget> Monitor::_create_search_entry_plain(const tk::Widget& parent,
                                                                      std::optional<std::string> /*placeholder*/) {
  const tk::Widget box = parent.create("ttk::frame", {}, "search");
  const tk::Widget entry = box.create("ttk::entry", {{"-textvariable", filters_.search->name()}}, "entry");
  entry.pack({{"-fill", "x"}});
  debounce_search(ctx_, search_filter_job_, filters_.search, search_filter_delay_ms_,
                  [this] { _apply_filters(current_mode_); });
  return {box, entry};
}

// ---- Edit keys and read-only texts ----

void Monitor::_install_copy_support() {}

void Monitor::_set_text_readonly(const tk::Widget& widget, bool readonly) {
  widget.interp().try_call({widget.path(), "configure", "-insertwidth", readonly ? 0 : 2, "-cursor",
                            readonly ? "arrow" : "xterm"});
}

void Monitor::_install_readonly_text_guard(const tk::Widget& /*widget*/) {}

}  // namespace zelpan
