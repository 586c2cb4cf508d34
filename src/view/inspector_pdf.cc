/*
 * Builds the texts and the metadata that accompany an exported PDF, working on strings only and
 * touching no file. The title, file name and message functions are independent of each other and
 * keep no state between calls. For the metadata, inspector_report_meta_now reads the clock,
 * converts it to local time and hands it to _inspector_report_meta, which formats it through
 * inspector_pdf_date and so gives the same map for the same input.
 */
#include "view/inspector_pdf.h"

#include <chrono>
#include <filesystem>

#include "core/regex.h"
#include "core/text.h"

namespace zelpan {

namespace {

// Counts code points of the stem alone: with ".pdf" a name reaches 94 characters, and Cyrillic
// letters take two bytes each in UTF-8.
constexpr std::size_t kMaxFileStem = 90;

// Returns a view into `s`, so the caller's string must outlive it. "_A-1_" has first = 1 and last
// = 3, giving "A-1".
std::string_view strip_name_edges(std::string_view s) {
  constexpr std::string_view edges = "._-";
  const std::size_t first = s.find_first_not_of(edges);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(edges);
  return s.substr(first, last - first + 1);
}

std::string_view strip_name_end(std::string_view s) {
  const std::size_t last = s.find_last_not_of("._-");
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

}  // namespace

std::string inspector_pdf_title(std::string_view stored_title) {
  return stored_title.empty() ? std::string("Заключение инспектора") : std::string(stored_title);
}

std::string _inspector_pdf_file_name(std::string_view title) {
  static const Regex unsafe("[^0-9A-Za-zА-Яа-я._-]+");
  const std::string replaced = unsafe.replace(title, "_");
  std::string stem(strip_name_edges(replaced));
  if (stem.empty()) stem = "ZELPAN-TRV_Inspector";
  // The cut can land just behind a separator, hence the second strip. The view points into the
  // temporary from cp_substr and is copied before that temporary dies.
  if (cp_length(stem) > kMaxFileStem) stem = std::string(strip_name_end(cp_substr(stem, 0, kMaxFileStem)));
  return stem + ".pdf";
}

std::string pdf_ready_status(std::string_view path) {
  return "PDF готов: " + std::filesystem::path(std::string(path)).filename().string();
}

std::string pdf_failure_text(std::string_view error) {
  std::string text = "Не удалось сформировать PDF:\n";
  text += error;
  return text;
}

std::string inspector_pdf_date(const std::tm& local_time) {
  char buf[32];
  // The result is 16 characters, well within the buffer; `n` leaves out the terminating zero.
  const std::size_t n = std::strftime(buf, sizeof(buf), "%d.%m.%Y %H:%M", &local_time);
  return std::string(buf, n);
}

InspectorPdfMeta _inspector_report_meta(const InspectorPdfSource& source, const std::tm& local_time) {
  InspectorPdfMeta meta;
  meta.set("app_version", Value(source.app_version.empty() ? std::string("1.8.0") : source.app_version));
  // The key is set even without an id, so the map keeps its six keys and their order.
  meta.set("profile_id", source.profile_id ? Value(*source.profile_id) : Value());
  meta.set("mode", Value(source.mode));
  meta.set("date", Value(inspector_pdf_date(local_time)));
  meta.set("rev01_path", Value(source.rev01_path));
  meta.set("rev02_path", Value(source.rev02_path));
  return meta;
}

InspectorPdfMeta inspector_report_meta_now(const InspectorPdfSource& source) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // Fills the caller's struct instead of the static buffer localtime shares between threads.
  localtime_r(&now, &local);
  return _inspector_report_meta(source, local);
}

}  // namespace zelpan
