#include "worker/worker_tasks.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>
#include <variant>

#include "core/cores.h"
#include "core/numbers.h"
#include "core/text.h"
#include "parser/builtin_profiles.h"
#include "parser/compat.h"
#include "parser/excel_parser.h"
#include "parser/excel_parser_v2.h"
#include "parser/profile_registry.h"
#include "parser/universal_bom_item.h"
#include "semantics/field_semantics.h"
#include "xlsx/reader.h"

namespace zelpan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTaskName = "parse_fastpath";
constexpr std::uintmax_t kBytesPerMegabyte = 1048576;
// Profiles tried, in this order, when the first reading gave no rows (the default profile follows).
constexpr std::string_view kRetryProfileIds[] = {"kmd_mto_aveva", "km_kmd"};

// ---- The file check ----

// The extension of the path's file name as it is written, from the last dot on; empty without a dot and
// when the dots only begin the name (".xlsx" is a hidden file's whole name, not an extension).
std::string_view file_name_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::size_t first_other = name.find_first_not_of('.');
  if (first_other == std::string_view::npos || first_other > dot) return {};
  return name.substr(dot);
}

bool is_workbook_extension(std::string_view extension) {
  const std::string lower = to_lower(extension);
  return lower == ".xlsx" || lower == ".xlsm";
}

// The file's size, or the text of the reason it has none. A folder or a device has no size of a file here
// (a folder would otherwise pass with whatever size its file system reports, and a pipe would block the
// archive check).
std::variant<std::uintmax_t, std::string> file_size_of(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return ec.message();
  if (fs::is_directory(status)) return std::string("Это папка, а не файл.");
  if (!fs::is_regular_file(status)) return std::string("Это не обычный файл.");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return ec.message();
  return size;
}

// ---- The profile pass ----

ProfilePtr registered_profile(const ProfileRegistry& registry, std::string_view profile_id) {
  try {
    return registry.get(profile_id);
  } catch (const ProfileNotFound&) {
    return nullptr;
  }
}

ItemList shared_records(std::vector<MarkItem> records) {
  ItemList items;
  items.reserve(records.size());
  for (MarkItem& record : records) items.push_back(std::make_shared<const MarkItem>(std::move(record)));
  return items;
}

// Rows of a read below this many are made into records on the calling thread alone.
constexpr std::size_t kRowsPerRecordThread = 20000;
constexpr std::size_t kMaxRecordThreads = 4;

// The records of rows [begin, end) into the same places of `items`.
void make_records(const UniversalItemList& rows, std::size_t begin, std::size_t end, ItemList& items) {
  for (std::size_t i = begin; i < end; ++i) {
    items[i] = std::make_shared<const MarkItem>(MarkItemAdapter(rows[i]).to_mark_item());
  }
}

// The plain records of profile-read rows, each made through an adapter view that lives only while its
// record is made (the views of a whole read are never held at once); when a view cannot be made, the
// records of the rows themselves. A long read is split into runs of rows made on several threads at once
// (where the process may use several cores); the records are the same, in the same order.
ItemList plain_records(const UniversalItemList& rows) {
  try {
    ItemList items(rows.size());
    const std::size_t threads =
        std::min({kMaxRecordThreads, usable_cores(), std::max<std::size_t>(1, rows.size() / kRowsPerRecordThread)});
    if (threads <= 1) {
      make_records(rows, 0, rows.size(), items);
      return items;
    }
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> helpers;
    const std::size_t run = (rows.size() + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
      const std::size_t begin = std::min(rows.size(), t * run);
      const std::size_t end = std::min(rows.size(), begin + run);
      try {
        helpers.emplace_back([&, t, begin, end] {
          try {
            make_records(rows, begin, end, items);
          } catch (...) {
            failures[t] = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        make_records(rows, begin, end, items);  // no thread to be had: this one does the run
      }
    }
    try {
      make_records(rows, 0, std::min(rows.size(), run), items);
    } catch (...) {
      failures[0] = std::current_exception();
    }
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    return items;
  } catch (const std::exception&) {
    return shared_records(_normalize_items_for_ipc(ItemList(rows.begin(), rows.end())));
  }
}

ParsedRevision profile_answer(const UniversalExcelParser& reader, const UniversalItemList& rows,
                              const std::string& default_id) {
  ParsedRevision parsed;
  parsed.items = plain_records(rows);
  parsed.headers = reader.headers;
  parsed.errors = reader.errors;
  set_profile_facts(parsed, reader.active_profile, default_id);
  return parsed;
}

// Rows of the profile-driven reader: the start profile (none: detection), then the retry profiles until one
// gives rows. Errors of the reader pass to the caller.
std::optional<ParsedRevision> read_with_profiles(const std::string& fn, const std::string& revision_name,
                                                 const std::string& default_id, const fs::path& program_dir) {
  // A registry of its own on every call, so that changed user profile files count at once.
  const ProfileRegistry registry(fs::absolute(user_profiles_dir(program_dir)));
  const ProfilePtr start = default_id.empty() ? nullptr : registered_profile(registry, default_id);
  auto reader = std::make_unique<UniversalExcelParser>(start);
  UniversalItemList rows = reader->parse_file(fn, revision_name);
  if (rows.empty()) {
    std::vector<std::string_view> retry_ids(std::begin(kRetryProfileIds), std::end(kRetryProfileIds));
    if (!default_id.empty()) retry_ids.push_back(default_id);
    for (std::string_view id : retry_ids) {
      const ProfilePtr profile = registered_profile(registry, id);
      if (!profile) continue;
      // The answer describes the last reader made, whether or not it gave rows.
      reader = std::make_unique<UniversalExcelParser>(profile);
      rows = reader->parse_file(fn, revision_name);
      if (!rows.empty()) break;
    }
  }
  if (rows.empty()) return std::nullopt;
  return profile_answer(*reader, rows, default_id);
}

// Rows of the fixed-layout reader; none when it gives none or fails in any way.
std::optional<ParsedRevision> read_fixed_layout(const std::string& fn, const std::string& revision_name) {
  try {
    ExcelParser reader;
    const MarkItemList& rows = reader.parse_file(fn, revision_name);
    if (rows.empty()) return std::nullopt;
    ParsedRevision parsed;
    parsed.items.assign(rows.begin(), rows.end());  // plain records already, and immutable: shared as they are
    parsed.headers = reader.headers;
    parsed.errors = reader.errors;
    parsed.profile_name = "legacy";
    parsed.confidence = "legacy";
    return parsed;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The one-time set-up the readers would otherwise pay at their first row.
void preload_readers() {
  (void)field_semantics();
  (void)get_all_profiles();
}

}  // namespace

std::optional<std::string> validate_bom_file(const std::string& file_path, std::uintmax_t max_file_size) {
  // A path with a NUL byte would name another file to the system than the one the user sees.
  std::error_code ec;
  if (file_path.find('\0') != std::string::npos || !fs::exists(fs::path(file_path), ec)) {
    return "Файл не найден:\n" + file_path;
  }

  const std::string_view extension = file_name_extension(file_path);
  if (!is_workbook_extension(extension)) {
    return "Неподдерживаемый формат: " + std::string(extension) +
           "\nПоддерживаются только .xlsx и .xlsm файлы.\nЕсли у вас .xls — пересохраните в формат .xlsx.";
  }

  const auto size = file_size_of(fs::path(file_path));
  if (const auto* reason = std::get_if<std::string>(&size)) return "Не удалось прочитать файл:\n" + *reason;
  const std::uintmax_t bytes = std::get<std::uintmax_t>(size);
  if (bytes == 0) return "Файл пустой (0 байт).";
  if (bytes > max_file_size) {
    // The limit in the text is the program's, whatever limit the caller chose.
    return "Файл слишком большой: " +
           format_fixed(static_cast<double>(bytes) / static_cast<double>(kBytesPerMegabyte), 0) + " МБ (макс. 100 МБ).";
  }

  try {
    const std::vector<std::string> names = xlsx::Workbook::list_entries(fs::path(file_path));
    for (const std::string& name : names) {
      if (name == "xl/workbook.xml" || name == "[Content_Types].xml") return std::nullopt;
    }
    return std::string("Файл повреждён или не является Excel-документом.\nВозможно, файл защищён паролем.");
  } catch (const xlsx::NotZipArchiveError&) {
    return std::string(
        "Файл повреждён или не является Excel-документом.\nЕсли файл .xls (старый формат) — пересохраните в .xlsx.");
  } catch (const std::exception& e) {
    return "Не удалось проверить файл:\n" + std::string(e.what());
  }
}

FastParseResult parse_bom_file_fastpath_task(const std::string& fn, const std::string& revision_name,
                                             const std::optional<std::string>& default_profile_id,
                                             const fs::path& program_dir) {
  if (const auto message = validate_bom_file(fn)) throw TaskError("ValueError", *message);
  const std::string default_id = default_profile_id.value_or(std::string());
  // Detection, the read and any retries open the same workbook: its shared strings and styles are parsed once.
  const xlsx::ReadSession session;

  FastParseResult answer;
  // The profile pass's messages are dropped when it gives no rows.
  std::optional<ParsedRevision> parsed = read_with_profiles(fn, revision_name, default_id, program_dir);
  if (!parsed) parsed = read_fixed_layout(fn, revision_name);
  if (parsed) {
    answer.mode = "fast";
    answer.parsed = std::move(parsed);
  }
  return answer;
}

TaskValue run_parse_fastpath(const TaskArgs& args, const fs::path& program_dir) {
  const std::string revision_name = text_arg(args, "revision_name");
  FastParseResult answer = parse_bom_file_fastpath_task(text_arg(args, "fn"), revision_name,
                                                        optional_text_arg(args, "default_profile_id"), program_dir);
  // A read that gave no rows leaves the window's revision as it was, and so the one held here.
  if (answer.parsed && !answer.parsed->items.empty()) {
    answer.held_token = hold_revision(revision_name, answer.parsed->items);
  }
  return TaskRecord::of(std::move(answer));
}

namespace {

struct HeldRead {
  std::uint64_t token = 0;
  std::shared_ptr<const ItemList> items;
};

// Made at first use and never destroyed: a task may run before this file's statics are made (a test
// binary serving as the worker starts from a static initialiser) and after they would be gone.
struct HeldReads {
  std::mutex mu;
  std::map<std::string, HeldRead, std::less<>> reads;
};

HeldReads& held_reads() {
  static HeldReads* const held = new HeldReads;
  return *held;
}

// Tokens are unique across processes too: a worker started anew must never take a token the window got
// from the one before for another read. Each process counts on from a random start.
std::uint64_t next_token() {
  static std::uint64_t last = [] {
    std::random_device device;
    return ((std::uint64_t{device()} << 32) ^ device()) & 0x3fffffffffffffffULL;
  }();
  if (++last == 0) ++last;
  return last;
}

}  // namespace

std::uint64_t hold_revision(const std::string& revision_name, const ItemList& items) {
  auto held = std::make_shared<const ItemList>(items);
  HeldReads& h = held_reads();
  HeldRead previous;  // the read it replaces, released once the lock is given up
  std::lock_guard<std::mutex> lock(h.mu);
  const std::uint64_t token = next_token();
  previous = std::exchange(h.reads[revision_name], HeldRead{token, std::move(held)});
  return token;
}

std::shared_ptr<const ItemList> held_revision(const std::string& revision_name, std::uint64_t token) {
  HeldReads& h = held_reads();
  std::lock_guard<std::mutex> lock(h.mu);
  const auto it = h.reads.find(revision_name);
  if (token == 0 || it == h.reads.end() || it->second.token != token) return nullptr;
  return it->second.items;
}

TaskDefinition parse_fastpath_task_definition(fs::path program_dir) {
  return {.name = std::string(kTaskName),
          .required_args = {"fn", "revision_name"},
          .optional_args = {"default_profile_id"},
          .run = [dir = std::move(program_dir)](const TaskArgs& args) { return run_parse_fastpath(args, dir); },
          .preload = preload_readers};
}

FallbackWorker parse_fastpath_fallback(TaskArgs args, fs::path program_dir) {
  return [args = std::move(args), dir = std::move(program_dir)] { return run_parse_fastpath(args, dir); };
}

void register_parse_fastpath_task(const fs::path& program_dir) {
  static std::once_flag once;
  std::call_once(once, [&] {
    register_task_record<FastParseResult>("fast_parse_result");
    register_worker_task(parse_fastpath_task_definition(program_dir));
  });
}

}  // namespace zelpan
