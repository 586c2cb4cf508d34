#include "support/shipped_catalogue.h"

#include "core/files.h"
#include "steel/steel_profiles.h"

namespace zelpan::bench {

std::optional<std::filesystem::path> use_shipped_catalogue() {
  const std::filesystem::path exe_dir = get_runtime_dir();
  for (const std::filesystem::path& dir : {exe_dir, exe_dir.parent_path()}) {
    const std::filesystem::path file = steel::SteelCatalog::file_in(dir);
    if (std::filesystem::exists(file)) {
      steel::set_default_steel_catalog_dir(dir);
      return file;
    }
  }
  return std::nullopt;
}

}  // namespace zelpan::bench
