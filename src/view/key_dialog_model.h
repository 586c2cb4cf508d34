// What the key dialog computes in its key mode, without widgets: the state of one opening (the candidate
// headers, the ticked key, the recommended and the remembered key), the texts of the title and the chips,
// the live preview of the ticked key (statistics and verdict), the grid cell of each check box, the key
// icon as a draw list and the check made on confirming. The Tk dialog draws this model and hands every
// click to it; the monitor-columns mode is not part of it.
//
// One model per opening; it keeps nothing of the window. The event-loop thread; the model's statistics
// cache reads key fields on helper threads of its own and stops them when the model goes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/bom_item.h"
#include "view/key_statistics.h"
#include "view/key_statistics_cache.h"

namespace zelpan {

// The arguments the key dialog is opened with.
struct KeyDialogRequest {
  std::vector<std::string> headers;         // the candidate key fields, in list order
  std::vector<std::string> default_fields;  // ticked at opening
  std::string revision_name;                // first choice for the window title
  std::string profile_id;                   // the profile of the comparison ("" allowed)
  std::vector<std::string> saved_fields;    // the remembered key offered by "Сохраненный"
  std::string initial_mode = "key";         // "monitor": open in the monitor-columns mode when available
  bool monitor_only = false;

  bool operator==(const KeyDialogRequest&) const = default;
};

// What the preview shows for the ticked key.
struct KeyPreview {
  std::vector<std::string> fields;  // the ticked key, in header order
  std::string selected_text;        // `selected_value`: the fields joined by " + ", or "—"
  KeyPreviewStats stats;
  KeyVerdict verdict;
  std::string color;         // the verdict's colour: text colour of `warning_value`, `warn_card` border, icon
  std::string verdict_text;  // `warning_value`: title, line break, detail
  std::string stats_text;    // `preview_value`: the three statistics lines
};

// A check box's place in the two-column list.
struct KeyCheckboxCell {
  int row = 0;
  int column = 0;
  bool operator==(const KeyCheckboxCell&) const = default;
};

// One item of the key icon on its 132 x 76 canvas: an oval or a rectangle in the box (x0, y0)-(x1, y1),
// or a line from (x0, y0) to (x1, y1) with round ends. Empty `fill` means not filled.
struct KeyIconShape {
  enum class Kind { kOval, kLine, kRectangle };
  Kind kind = Kind::kOval;
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  std::string outline;  // the outline colour (the line colour for a line)
  std::string fill;
  int width = 1;
  bool operator==(const KeyIconShape&) const = default;
};

// The canvas background of the key icon when the window has no card colour.
inline constexpr std::string_view kKeyIconBackground = "#202938";

class KeyDialogModel {
 public:
  // The state of one opening: the headers without their empty entries, the default and saved keys reduced
  // to the headers, the recommended key of the profile, the default key ticked.
  explicit KeyDialogModel(const KeyDialogRequest& request);

  // No candidate header: the dialog answers an empty list at once and shows no window.
  bool empty() const { return headers_.empty(); }

  const std::vector<std::string>& headers() const { return headers_; }
  const std::vector<std::string>& default_fields() const { return default_fields_; }
  const std::vector<std::string>& saved_fields() const { return saved_fields_; }
  const std::vector<std::string>& recommended_fields() const { return recommended_fields_; }
  const std::string& profile_id() const { return profile_id_; }

  // "Состав ключа — " and the revision name, else the profile id, else "BOM".
  std::string title() const;
  // "Профиль: " and the profile id ("generic" when empty).
  std::string profile_chip_text() const;
  // "Общих колонок: " and the number of headers.
  std::string header_count_chip_text() const;

  bool is_selected(const std::string& header) const;
  // A check box's command: ticks or unticks one header (a name that is no header is ignored).
  void set_selected(const std::string& header, bool ticked);
  // The ticked headers in header order, never in the order of ticking.
  std::vector<std::string> current_key_fields() const;
  // Ticks exactly the given headers (others given are ignored).
  void apply_key_set(const std::vector<std::string>& fields);

  // The presets: "Рекомендованный"; "Сохраненный" (the remembered key, else the recommended one);
  // "Очистить" is apply_key_set of an empty list.
  const std::vector<std::string>& recommended_preset() const { return recommended_fields_; }
  const std::vector<std::string>& saved_preset() const;

  // The preview of the ticked key over the loaded revisions (empty lists when not loaded), with the row
  // keys the comparison builds. The fields read are kept for the opening (KeyStatisticsCache) and, after
  // the first preview, every other header is read on a background thread, so that a tick costs one pass
  // over the rows. Pass the same lists on every call of one opening.
  KeyPreview preview(const ItemList& rev01_items, const ItemList& rev02_items);

  // "Сравнить ревизии": the key to return, or none when nothing is ticked; the dialog then shows the
  // warning key_confirm_warning() and stays open. The verdict never blocks a confirmation.
  std::optional<std::vector<std::string>> confirm() const;

 private:
  std::vector<std::string> headers_;
  std::vector<std::string> default_fields_;
  std::vector<std::string> saved_fields_;
  std::vector<std::string> recommended_fields_;
  std::string revision_name_;
  std::string profile_id_;
  std::unordered_map<std::string, bool> key_selected_;
  KeyStatisticsCache statistics_;
};

// The warning of a confirmation with no field ticked, as (title, message).
std::pair<std::string, std::string> key_confirm_warning();

// The cell of the check box at `idx` among `total`: the first (total + 1) / 2 fill column 0 top to bottom,
// the rest column 1.
KeyCheckboxCell _place_checkbox(std::size_t idx, std::size_t total);

// The key icon in `color` on `background`, in drawing order: ring, hole, shaft, two teeth.
std::vector<KeyIconShape> _key_icon_shapes(std::string_view color, std::string_view background = kKeyIconBackground);

}  // namespace zelpan
