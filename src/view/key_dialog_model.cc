/*
 * Holds the ticks of one key dialog and turns them into what the dialog shows and returns. The
 * constructor fixes the header list and gives each header a tick; set_selected and apply_key_set
 * change ticks but never add headers. preview and confirm both read the ticks through
 * current_key_fields, so the key shown is the key returned. Profile knowledge comes from the key
 * rules, row counts from the statistics cache.
 */
#include "view/key_dialog_model.h"

#include <algorithm>
#include <unordered_set>

#include "view/key_rules.h"

namespace zelpan {

namespace {

// Keeps the order and any repeats of `fields`, not the order of `headers`. The match is exact, so
// a field spelled differently from its header is dropped.
std::vector<std::string> among(const std::vector<std::string>& fields, const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  for (const std::string& field : fields) {
    if (std::find(headers.begin(), headers.end(), field) != headers.end()) out.push_back(field);
  }
  return out;
}

}  // namespace

KeyDialogModel::KeyDialogModel(const KeyDialogRequest& request)
    : revision_name_(request.revision_name), profile_id_(request.profile_id) {
  // A repeated header is listed once: two boxes of one name would share one tick.
  std::unordered_set<std::string> listed;
  for (const std::string& header : request.headers) {
    if (!header.empty() && listed.insert(header).second) headers_.push_back(header);
  }
  // The three lists below are cut down to headers_, so it has to be complete before this point.
  default_fields_ = among(request.default_fields, headers_);
  saved_fields_ = among(request.saved_fields, headers_);
  recommended_fields_ = among(_recommended_key_fields(profile_id_, headers_), headers_);
  const std::unordered_set<std::string> ticked(default_fields_.begin(), default_fields_.end());
  // Each header gets an entry, ticked or not. The other methods rely on this: a name missing from
  // the map is no header.
  for (const std::string& header : headers_) key_selected_[header] = ticked.contains(header);
}

std::string KeyDialogModel::title() const {
  std::string name = revision_name_;
  if (name.empty()) name = profile_id_;
  if (name.empty()) name = "BOM";
  return "Состав ключа — " + name;
}

std::string KeyDialogModel::profile_chip_text() const {
  return "Профиль: " + (profile_id_.empty() ? std::string("generic") : profile_id_);
}

std::string KeyDialogModel::header_count_chip_text() const {
  return "Общих колонок: " + std::to_string(headers_.size());
}

bool KeyDialogModel::is_selected(const std::string& header) const {
  const auto found = key_selected_.find(header);
  // A find rather than operator[], which would add an entry for an unknown name and is not
  // available in a const method.
  return found != key_selected_.end() && found->second;
}

void KeyDialogModel::set_selected(const std::string& header, bool ticked) {
  const auto found = key_selected_.find(header);
  if (found != key_selected_.end()) found->second = ticked;
}

std::vector<std::string> KeyDialogModel::current_key_fields() const {
  std::vector<std::string> out;
  // Walks headers_ because key_selected_ is unordered; this is what keeps the key in header order.
  for (const std::string& header : headers_) {
    if (is_selected(header)) out.push_back(header);
  }
  return out;
}

void KeyDialogModel::apply_key_set(const std::vector<std::string>& fields) {
  const std::unordered_set<std::string> wanted(fields.begin(), fields.end());
  // Rewrites every tick, so earlier ones do not linger, and an empty list clears them all. Unknown
  // names in `fields` are never reached.
  for (auto& [header, ticked] : key_selected_) ticked = wanted.contains(header);
}

const std::vector<std::string>& KeyDialogModel::saved_preset() const {
  return saved_fields_.empty() ? recommended_fields_ : saved_fields_;
}

KeyPreview KeyDialogModel::preview(const ItemList& rev01_items, const ItemList& rev02_items) {
  KeyPreview p;
  p.fields = current_key_fields();
  p.selected_text = key_fields_text(p.fields);
  p.stats = statistics_.stats(rev01_items, rev02_items, p.fields);
  // Comes after the ticked fields have been counted, so the first preview need not wait for the
  // remaining headers.
  statistics_.prefetch(rev01_items, rev02_items, headers_);
  p.verdict = _key_quality_status(profile_id_, p.fields, &p.stats);
  p.color = key_verdict_color(p.verdict);
  p.verdict_text = key_verdict_text(p.verdict);
  p.stats_text = key_preview_text(rev01_items.size(), rev02_items.size(), p.stats);
  return p;
}

std::optional<std::vector<std::string>> KeyDialogModel::confirm() const {
  std::vector<std::string> fields = current_key_fields();
  // No value means "stay open", which an empty list could not tell apart from a key.
  if (fields.empty()) return std::nullopt;
  return fields;
}

std::pair<std::string, std::string> key_confirm_warning() {
  return {"Нет выбора", "Выберите хотя бы одну колонку для ключа."};
}

KeyCheckboxCell _place_checkbox(std::size_t idx, std::size_t total) {
  // Rounding up gives the odd box to column 0. With total 5 the split is 3: indexes 0 to 2 take
  // rows 0 to 2 of column 0, and index 3 becomes row 0 of column 1.
  const std::size_t split = (total + 1) / 2;
  if (idx < split) return {static_cast<int>(idx), 0};
  return {static_cast<int>(idx - split), 1};
}

std::vector<KeyIconShape> _key_icon_shapes(std::string_view color, std::string_view background) {
  using Kind = KeyIconShape::Kind;
  const std::string c(color);
  const std::string bg(background);
  // Order matters, since later shapes paint over earlier ones: the hole is laid on the ring. The
  // shaft starts at x 54, inside the ring's 8-wide outline, and the teeth start at y 38, the
  // shaft's centre line, so the parts join without gaps.
  return {
      {Kind::kOval, 18, 18, 58, 58, c, "", 8},
      {Kind::kOval, 31, 31, 45, 45, bg, bg, 1},
      {Kind::kLine, 54, 38, 116, 38, c, "", 10},
      {Kind::kRectangle, 85, 38, 96, 57, c, c, 1},
      {Kind::kRectangle, 103, 38, 114, 50, c, c, 1},
  };
}

}  // namespace zelpan
