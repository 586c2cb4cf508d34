#include "parser/profile_registry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <system_error>

#include "core/text.h"

namespace zelpan {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> kPreferredIds = {"km_kmd", "km_kmd_simple", "kmd_mto_aveva",
                                                          "hardware_bom", "grating_fasteners"};

// A profile file is a few kilobytes; anything this large is not one, and reading it whole would only
// exhaust memory.
constexpr std::uintmax_t kMaxProfileFileBytes = 16u << 20;

// The pattern "*.json" with letter case ignored.
bool has_json_extension(const fs::path& name) { return ends_with(to_lower(name.string()), ".json"); }

}  // namespace

fs::path user_profiles_dir(const fs::path& program_dir) { return program_dir / "parser" / "profiles"; }

ProfileRegistry::ProfileRegistry(const fs::path& folder) {
  for (auto& profile : get_builtin_profiles()) {
    const std::string id = profile->profile_id;
    profiles_.set(id, std::move(profile));
  }
  if (!folder.empty()) load_user_profiles(folder);
}

void ProfileRegistry::load_user_profiles(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;

  // File-name order, so that the same folder always gives the same registry.
  std::vector<fs::path> files;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (has_json_extension(path.filename())) files.push_back(path);
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  for (const fs::path& path : files) {
    try {
      // Only regular files: a sub-folder or a pipe named "*.json" is skipped like any unreadable file.
      std::error_code file_ec;
      if (!fs::is_regular_file(path, file_ec)) continue;
      const std::uintmax_t size = fs::file_size(path, file_ec);
      if (file_ec || size > kMaxProfileFileBytes) continue;
      auto profile = std::make_shared<const BOMProfile>(BOMProfile::load(path));
      const std::string id = profile->profile_id;
      profiles_.set(id, std::move(profile));
    } catch (const std::exception&) {
      // A bad user file leaves the registry as it was; the others are still read.
    }
  }
}

ProfilePtr ProfileRegistry::get(std::string_view profile_id) const {
  const ProfilePtr* p = profiles_.find(std::string(profile_id));
  if (!p) throw ProfileNotFound("Профиль BOM не найден: '" + std::string(profile_id) + "'");
  return *p;
}

std::vector<std::string> ProfileRegistry::ids() const {
  std::vector<std::string> out;
  out.reserve(profiles_.size());
  for (const auto& [id, profile] : profiles_) {
    if (std::find(kPreferredIds.begin(), kPreferredIds.end(), id) == kPreferredIds.end()) out.push_back(id);
  }
  std::vector<std::string> preferred;
  for (std::string_view id : kPreferredIds) {
    if (profiles_.contains(std::string(id))) preferred.emplace_back(id);
  }
  out.insert(out.begin(), preferred.begin(), preferred.end());
  return out;
}

std::vector<std::string> ProfileRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& id : ids()) out.push_back(profiles_.at(id)->name);
  return out;
}

std::vector<std::string> ProfileRegistry::names_with_auto() const {
  std::vector<std::string> out{std::string(kAutoProfileLabel)};
  for (auto& name : names()) out.push_back(std::move(name));
  return out;
}

std::vector<ProfilePtr> ProfileRegistry::all() const {
  std::vector<ProfilePtr> out;
  for (const auto& id : ids()) out.push_back(profiles_.at(id));
  return out;
}

}  // namespace zelpan
