// The Tk-free parts of the inspector's PDF command: the title and proposed file name of the stored content,
// the report metadata handed to the PDF writer, and the command's texts. The command itself (save dialog,
// writer call, dialogs) belongs to the window. Pure functions; any thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/ordered_map.h"
#include "core/value.h"

namespace zelpan {

// The metadata map the PDF writer reads (the writer's InspectorReportMeta is this very type).
using InspectorPdfMeta = OrderedMap<std::string, Value>;

// Texts of the command.
inline constexpr std::string_view kPdfDialogTitle = "PDF";  // title of the info, error and open-failure dialogs
inline constexpr std::string_view kPdfNoContentMessage = "Сначала выполните сравнение ревизий.";
inline constexpr std::string_view kPdfSaveDialogTitle = "Сохранить PDF Инспектора";
inline constexpr std::string_view kPdfDefaultExtension = ".pdf";
inline constexpr std::string_view kPdfFileTypeName = "PDF files";
inline constexpr std::string_view kPdfFileTypePattern = "*.pdf";
inline constexpr std::string_view kPdfReadyTitle = "PDF сформирован";
inline constexpr std::string_view kPdfReadyMessage = "Заключение Инспектора сохранено.";
inline constexpr std::string_view kPdfOpenFailureMessage = "Не удалось открыть файл";
// Log lines (spdlog form): a failed export with the chosen path, a failed opening with the path.
inline constexpr std::string_view kPdfExportLogMessage = "Ошибка выгрузки PDF: {}";
inline constexpr std::string_view kPdfOpenLogMessage = "Не удалось открыть PDF: {}";

// The title of the stored content, "Заключение инспектора" when it is empty.
std::string inspector_pdf_title(std::string_view stored_title);

// The proposed file name of a title: every run of characters other than digits, Latin letters, the Cyrillic
// letters А-я (without Ё and ё), ".", "_" and "-" becomes one "_"; ".", "_" and "-" are stripped at both
// ends; "ZELPAN-TRV_Inspector" when nothing is left; at most 90 characters (stripped again at the end);
// then ".pdf".
std::string _inspector_pdf_file_name(std::string_view title);

// The status after a successful export: "PDF готов: " and the file name of `path` without its folders.
std::string pdf_ready_status(std::string_view path);
// The error dialog's text: "Не удалось сформировать PDF:", a line feed and the error's text.
std::string pdf_failure_text(std::string_view error);

// The export's date as the report shows it: "%d.%m.%Y %H:%M" (no seconds).
std::string inspector_pdf_date(const std::tm& local_time);

// What the window knows at the moment of export.
struct InspectorPdfSource {
  std::string app_version;                // "" gives "1.8.0"
  std::optional<std::string> profile_id;  // inspector_profile_id of the run
  std::string mode;                       // the stored content's caption
  std::string rev01_path;                 // the current texts of the two path fields
  std::string rev02_path;
};

// The metadata, keys in this order: "app_version", "profile_id" (none when there is none), "mode", "date",
// "rev01_path", "rev02_path".
InspectorPdfMeta _inspector_report_meta(const InspectorPdfSource& source, const std::tm& local_time);
// The same at the current local time.
InspectorPdfMeta inspector_report_meta_now(const InspectorPdfSource& source);

}  // namespace zelpan
