// The inspector PDF report: what the inspector pane shows, written as an A4 PDF 1.7 of titled,
// colour-coded cards under a header band, with a footer band carrying the contact line and page numbers.
// The system writes the PDF itself and embeds a TrueType font found on the machine, so that Cyrillic text
// shows and can be copied. One synchronous call builds everything in memory and writes the file at the end
// (a temporary file beside the target, renamed into place). Keeps no state between calls; safe to call
// from any thread.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/inspector_content.h"
#include "core/contact_settings.h"
#include "core/ordered_map.h"
#include "core/value.h"

namespace zelpan {

// Header data handed over by the inspector's PDF command, by key: "app_version" (else "version", else
// "1.8.0"), "profile_id", "mode", "date" (else the local time now as "%d.%m.%Y %H:%M"), "rev01_path"
// (else "rev01_file"), "rev02_path" (else "rev02_file"). A key counts only when its value is not blank
// (none, empty text, zero and false are blank); used values are shown in their text form.
using InspectorReportMeta = OrderedMap<std::string, Value>;

inline constexpr const char* kNoInspectorDataMessage = "Нет данных Инспектора для выгрузки.";

// Writes `chunks` as the inspector report to `output_path`, replacing an existing file. An empty `title`
// gives "Заключение инспектора". The report is built from the content alone; the analysis behind it is
// not needed and not taken. `contacts` fill the footer's contact line (empty parts are left out).
// Throws std::invalid_argument(kNoInspectorDataMessage) for empty content, creating no file;
// std::runtime_error with "Не найден системный шрифт для PDF. …" when no font is found; a
// pdf_report::FontError for a font that cannot be used; a FileError when the file cannot be written. A stop
// asked for on `stop` before the file is in place ends the call with Cancelled and leaves no file.
void export_inspector_pdf(const std::vector<InspectorChunk>& chunks, const std::filesystem::path& output_path,
                          std::string_view title = {}, const InspectorReportMeta& meta = {},
                          const ContactSettings& contacts = {}, const std::stop_token& stop = {});

namespace pdf_report {

// The title cleaned for the page; "Заключение инспектора" when nothing is left.
std::string safe_filename_title(std::string_view title);

// The page title: the safe title without a leading "ZELPAN-TRV ·" (or "-") product prefix; when only the
// prefix was there, "Общая сводка изменений ревизии" for a summary mode, else "Заключение инспектора".
std::string display_pdf_title(std::string_view title, std::string_view mode = {});

// The file name of a workbook path as the file panel shows it (a Windows or POSIX path); the trimmed text
// itself when it ends with a separator; empty for a blank value.
std::string basename_from_meta(const Value& value);

}  // namespace pdf_report
}  // namespace zelpan
