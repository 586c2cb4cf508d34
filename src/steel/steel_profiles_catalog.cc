// The rolled-steel catalogue: reading, shape checks, the family map and the process-wide default.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"
#include "steel/steel_profiles.h"

namespace zelpan::steel {

namespace fs = std::filesystem;

namespace {

// What the file looked like when a read failed. A failed read is retried only once this changes, so a
// broken catalogue costs one stat per look-up instead of a read and a parse. The change time is part of
// it so that a permission fix alone is noticed too.
struct FileState {
  bool exists = false;
  long long size = 0;
  long long mtime_sec = 0;
  long long mtime_nsec = 0;
  long long ctime_sec = 0;
  long long ctime_nsec = 0;

  bool operator==(const FileState&) const = default;
};

FileState file_state(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true,
          static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec),
          static_cast<long long>(st.st_mtim.tv_nsec),
          static_cast<long long>(st.st_ctim.tv_sec),
          static_cast<long long>(st.st_ctim.tv_nsec)};
}

std::string where(const fs::path& file) { return "каталог проката " + file.string() + ": "; }

// Empty in the catalogue's sense: null, false, zero, "", [] or {} all count as absent.
bool is_empty_json(const ordered_json& j) {
  switch (j.type()) {
    case ordered_json::value_t::null: return true;
    case ordered_json::value_t::boolean: return !j.get<bool>();
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float: return j.get<double>() == 0.0;
    case ordered_json::value_t::string: return j.get_ref<const std::string&>().empty();
    case ordered_json::value_t::array:
    case ordered_json::value_t::object: return j.empty();
    default: return false;
  }
}

// The text form of a JSON value: texts unchanged, numbers as the program prints them, booleans
// "True"/"False", null "None", arrays and objects as compact JSON.
std::string json_text_form(const ordered_json& j) {
  switch (j.type()) {
    case ordered_json::value_t::string: return j.get<std::string>();
    case ordered_json::value_t::null: return "None";
    case ordered_json::value_t::boolean: return j.get<bool>() ? "True" : "False";
    case ordered_json::value_t::number_integer: return std::to_string(j.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned: return std::to_string(j.get<std::uint64_t>());
    case ordered_json::value_t::number_float: return format_double(j.get<double>());
    default: return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  }
}

std::string text_field(const ordered_json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || is_empty_json(*it)) return {};
  return json_text_form(*it);
}

// An array gives its elements, a text its characters, an object its keys; a bare number or true is an
// error, since no sequence can be made of it.
std::vector<std::string> list_field(const ordered_json& entry, const char* key, const fs::path& file) {
  const auto it = entry.find(key);
  if (it == entry.end() || is_empty_json(*it)) return {};
  std::vector<std::string> out;
  if (it->is_array()) {
    for (const auto& element : *it) out.push_back(json_text_form(element));
  } else if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    for (std::size_t pos = 0; pos < text.size();) {
      std::string one;
      append_utf8(one, decode_utf8(text, pos));
      out.push_back(std::move(one));
    }
  } else if (it->is_object()) {
    for (const auto& item : it->items()) out.push_back(item.key());
  } else {
    throw CatalogError(where(file) + "поле \"" + key + "\" должно быть списком");
  }
  return out;
}

SteelFamily family_from(const ordered_json& entry, const fs::path& file) {
  SteelFamily f;
  f.code = text_field(entry, "code");
  f.name = text_field(entry, "name");
  f.kind = text_field(entry, "kind");
  f.calc_mode = text_field(entry, "calc_mode");
  f.primary_unit = text_field(entry, "primary_unit");
  f.standards = list_field(entry, "standards", file);
  f.alias_patterns = list_field(entry, "alias_patterns", file);
  f.key_dims_mm = list_field(entry, "key_dims_mm", file);
  f.examples = list_field(entry, "examples", file);
  return f;
}

}  // namespace

struct SteelCatalog::Loaded {
  std::shared_ptr<const ordered_json> document;
  std::shared_ptr<const std::vector<SteelFamily>> families;
  std::shared_ptr<const SteelFamilyMap> map;
};

struct SteelCatalog::Failure {
  FileState state;
  std::string message;
};

SteelCatalog::SteelCatalog(fs::path file, FileReader read)
    : file_(std::move(file)), read_(read ? std::move(read) : FileReader(&read_file)) {}

SteelCatalog::~SteelCatalog() = default;

fs::path SteelCatalog::file_in(const fs::path& program_dir) {
  std::error_code ec;
  fs::path file = program_dir / "data" / std::string(kCatalogFileName);
  fs::path absolute = fs::absolute(file, ec);
  return ec ? file : absolute;
}

std::shared_ptr<const SteelCatalog::Loaded> SteelCatalog::load() {
  // The lock is held while reading: the file is small, read once, and two threads asking at the same
  // moment should not both parse it.
  std::lock_guard<std::mutex> lock(mu_);
  if (loaded_) return loaded_;

  const FileState state = file_state(file_);
  if (failure_ && failure_->state == state) throw CatalogError(failure_->message);

  try {
    if (!state.exists) throw CatalogError("не найден каталог проката: " + file_.string());
    std::string bytes;
    try {
      bytes = read_(file_);
    } catch (const FileError& e) {
      throw CatalogError(e.what());  // already names the file
    } catch (const std::exception& e) {
      throw CatalogError(where(file_) + e.what());
    }
    // Editors on Windows like to add a byte-order mark; it carries no meaning here.
    if (has_utf8_bom(bytes)) bytes.erase(0, 3);
    ordered_json document;
    try {
      document = parse_json_text(bytes);
    } catch (const FileError& e) {
      throw CatalogError(where(file_) + e.what());
    }
    if (!document.is_object()) throw CatalogError(where(file_) + "документ должен быть объектом JSON");

    auto families = std::make_shared<std::vector<SteelFamily>>();
    const auto it = document.find("families");
    if (it != document.end() && !is_empty_json(*it)) {
      if (!it->is_array()) throw CatalogError(where(file_) + "поле \"families\" должно быть списком");
      for (const auto& entry : *it) {
        if (!entry.is_object()) {
          throw CatalogError(where(file_) + "элемент \"families\" должен быть объектом JSON");
        }
        families->push_back(family_from(entry, file_));
      }
    }
    auto map = std::make_shared<SteelFamilyMap>();
    map->reserve(families->size());
    for (const SteelFamily& f : *families) map->set(f.code, f);

    auto loaded = std::make_shared<Loaded>();
    loaded->document = std::make_shared<const ordered_json>(std::move(document));
    loaded->families = std::move(families);
    loaded->map = std::move(map);
    loaded_ = std::move(loaded);
    failure_.reset();
    return loaded_;
  } catch (const CatalogError& e) {
    failure_ = std::make_unique<Failure>(Failure{state, e.what()});
    throw;
  }
}

std::shared_ptr<const ordered_json> SteelCatalog::load_ru_catalog() { return load()->document; }

std::shared_ptr<const std::vector<SteelFamily>> SteelCatalog::load_ru_families() { return load()->families; }

std::shared_ptr<const SteelFamilyMap> SteelCatalog::_family_map() { return load()->map; }

std::string SteelCatalog::_family_name(std::string_view code) {
  const auto map = _family_map();
  const SteelFamily* f = map->find(std::string(code));
  return f ? f->name : "Не распознано";
}

std::string SteelCatalog::_calc_mode(std::string_view code, std::string_view fallback) {
  const auto map = _family_map();
  const SteelFamily* f = map->find(std::string(code));
  return f ? f->calc_mode : std::string(fallback);
}

namespace {

std::mutex g_default_mu;
std::shared_ptr<SteelCatalog> g_default;

}  // namespace

std::shared_ptr<SteelCatalog> default_steel_catalog() {
  std::lock_guard<std::mutex> lock(g_default_mu);
  if (!g_default) g_default = std::make_shared<SteelCatalog>(SteelCatalog::file_in(get_runtime_dir()));
  return g_default;
}

void set_default_steel_catalog_dir(const fs::path& program_dir) {
  std::lock_guard<std::mutex> lock(g_default_mu);
  if (program_dir.empty()) {
    g_default.reset();
  } else {
    g_default = std::make_shared<SteelCatalog>(SteelCatalog::file_in(program_dir));
  }
}

}  // namespace zelpan::steel
