#include "view/overlay_records.h"

namespace zelpan {

bool _point_in_rect(double x, double y, const std::optional<OverlayRect>& rect) {
  if (!rect) return false;
  return rect->x1 <= x && x <= rect->x2 && rect->y1 <= y && y <= rect->y2;
}

EmptyMonitorState _empty_monitor_state(bool rev01_loaded, bool rev02_loaded) {
  if (rev01_loaded && rev02_loaded) {
    return {true, true, "ФАЙЛЫ ГОТОВЫ К СРАВНЕНИЮ",
            "Запустите сравнение ревизий — монитор сформирует таблицу изменений.", "READY"};
  }
  if (rev01_loaded) {
    return {true, false, "БАЗОВАЯ РЕВИЗИЯ ПРИНЯТА", "Rev01 загружена. Ожидается актуальная Rev02.", "REV01 OK"};
  }
  // Rev02 without its base is not yet a comparison in the making: the texts wait as for no revision.
  return {false, rev02_loaded, "СИСТЕМА ОЖИДАЕТ РЕВИЗИИ", "Загрузите две ведомости для анализа изменений.", "STANDBY"};
}

EmptyMonitorState _empty_monitor_state(const RunState& state) {
  return _empty_monitor_state(state.rev01.loaded(), state.rev02.loaded());
}

bool _empty_monitor_visible(const RunState& state) { return state.last_results == nullptr; }

}  // namespace zelpan
