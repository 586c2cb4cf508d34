/*
 * Turns inspector chunks and optional metadata into page texts and hands them to the PDF writer.
 * The helpers read metadata leniently: a missing or blank entry becomes empty text, which either
 * triggers a fallback or drops its line. The export settles title and context before it loads the
 * font, then draws the canvas from the top down, finishes it and writes the file last. An error in
 * any earlier step therefore leaves the output path untouched.
 */
#include "exporter/pdf_exporter.h"

#include <ctime>
#include <stdexcept>

#include "core/regex.h"
#include "core/text.h"
#include "exporter/page_painter.h"
#include "exporter/pdf_writer.h"
#include "exporter/report_content.h"
#include "exporter/report_text.h"
#include "exporter/ttf_font.h"

namespace zelpan {

namespace pdf_report {

namespace {

constexpr const char* kDefaultVersion = "1.8.0";
constexpr std::size_t kContextBoxLines = 8;

// The header band already names the product, so the page title does not repeat it.
const Regex& product_prefix_re() {
  static const Regex re("^ZELPAN-TRV" + std::string(kSpaceClass) + "*[·\\-]" + std::string(kSpaceClass) + "*",
                        Regex::kCaseless);
  return re;
}

// The value of `key` as text when it is present (exists and is not blank), else empty.
std::string meta_text(const InspectorReportMeta& meta, const char* key) {
  const Value* v = meta.find(key);
  if (!v || is_blank(*v)) return {};
  return to_text(*v);
}

// A missing key yields a reference to a shared default value; a found one refers into `meta` and
// must not outlive it.
const Value& meta_value(const InspectorReportMeta& meta, const char* key) {
  static const Value kNone;
  const Value* v = meta.find(key);
  return v ? *v : kNone;
}

bool meta_present(const InspectorReportMeta& meta, const char* key) {
  const Value* v = meta.find(key);
  return v && !is_blank(*v);
}

std::string now_text() {
  const std::time_t t = std::time(nullptr);
  // localtime_r fills this local struct, not a buffer shared by the process, so exports on several
  // threads do not overwrite each other's time.
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%d.%m.%Y %H:%M", &local);
  return buf;
}

// The path entry wins when present. With neither entry the result is empty and the caller adds no
// context line.
std::string revision_name(const InspectorReportMeta& meta, const char* path_key, const char* file_key) {
  return basename_from_meta(meta_present(meta, path_key) ? meta_value(meta, path_key) : meta_value(meta, file_key));
}

}  // namespace

std::string safe_filename_title(std::string_view title) {
  std::string t = clean_text(title);
  return t.empty() ? std::string("Заключение инспектора") : t;
}

std::string display_pdf_title(std::string_view title, std::string_view mode) {
  // Not empty at this point, since the safe title has its own fallback. The mode is consulted only
  // when stripping the prefix leaves nothing, so a blank title gives the general wording even in a
  // summary mode.
  std::string t = safe_filename_title(title);
  t = std::string(trim(product_prefix_re().replace(t, "", 1)));
  if (!t.empty()) return t;
  return contains(to_lower(mode), "свод") ? "Общая сводка изменений ревизии" : "Заключение инспектора";
}

std::string basename_from_meta(const Value& value) {
  if (is_empty_value(value)) return {};
  const std::string s(trim(to_text(value)));
  if (s.empty()) return {};
  std::string_view rest = s;
  // A drive such as "C:" is not part of the name.
  std::size_t pos = 0;
  decode_utf8(rest, pos);
  // Only a colon straight after the first character marks a drive: "C:plan.xlsx" gives
  // "plan.xlsx", while "ab:c" stays whole.
  if (pos < rest.size() && rest[pos] == ':') rest.remove_prefix(pos + 1);
  const std::size_t sep = rest.find_last_of("\\/");
  const std::string_view name = sep == std::string_view::npos ? rest : rest.substr(sep + 1);
  return name.empty() ? s : std::string(name);
}

}  // namespace pdf_report

void export_inspector_pdf(const std::vector<InspectorChunk>& chunks, const std::filesystem::path& output_path,
                          std::string_view title, const InspectorReportMeta& meta_in,
                          const ContactSettings& contacts, const std::stop_token& stop) {
  using namespace pdf_report;
  if (chunks.empty()) throw std::invalid_argument(kNoInspectorDataMessage);
  const InspectorReportMeta meta = meta_in;

  std::string version = meta_text(meta, "app_version");
  if (version.empty()) version = meta_text(meta, "version");
  if (version.empty()) version = kDefaultVersion;
  const std::string profile = meta_text(meta, "profile_id");
  const std::string mode = meta_text(meta, "mode");
  std::string dt = meta_text(meta, "date");
  if (dt.empty()) dt = now_text();

  const std::string shown_title = display_pdf_title(safe_filename_title(title), mode);

  const std::vector<InspectorLine> lines = chunks_to_lines(chunks);
  auto [content_context, blocks] = extract_title_and_blocks(lines);

  std::vector<std::string> context;
  if (const std::string r1 = revision_name(meta, "rev01_path", "rev01_file"); !r1.empty()) {
    context.push_back("Ревизия 01: " + r1);
  }
  if (const std::string r2 = revision_name(meta, "rev02_path", "rev02_file"); !r2.empty()) {
    context.push_back("Ревизия 02: " + r2);
  }
  // Revision lines come first, so the cut below drops content lines from the end: two revisions
  // and ten content lines leave both revisions and the first six.
  context.insert(context.end(), content_context.begin(), content_context.end());
  if (context.size() > kContextBoxLines) context.resize(kContextBoxLines);

  // The canvas is given the address of this font, so the font has to be declared first and outlive
  // it.
  const TTF font(find_font());
  Canvas canvas(DummyPdf{&font, shown_title}, contacts);
  canvas.header(version);
  canvas.y = A4_H - 70;
  canvas.h1(shown_title, version);
  std::vector<std::string> meta_bits = {"Дата формирования: " + dt};
  if (!profile.empty()) meta_bits.push_back("Профиль ведомости: " + profile);
  if (!mode.empty()) meta_bits.push_back("Режим: " + mode);
  canvas.meta_line(join(meta_bits, " · "), version);
  canvas.context_box(context, version);
  for (const InspectorBlock& b : blocks) canvas.block(b.title, b.body, version, b.risk_tag);
  const std::vector<std::string> pages = canvas.finish(version);

  make_pdf_file(output_path, shown_title, pages, font, canvas.used_code_points(), stop);
}

}  // namespace zelpan
