// The profile registry holds every BOM profile that can be asked for by id: the built-in profiles first, then
// the user profiles read from one folder ("parser/profiles" in the program folder), one JSON profile per file.
// A user file whose id is already registered replaces that profile in this registry only, in its place.
// Filled when built and only read afterwards; a registry belongs to the thread that built it (its const
// methods may be called from several threads at once, since nothing changes).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parser/bom_profile.h"
#include "parser/builtin_profiles.h"

namespace zelpan {

// The label of the automatic profile choice, listed before the profile names.
inline constexpr std::string_view kAutoProfileLabel = "Авто";

// The folder of user profile files inside the program folder: "parser/profiles".
std::filesystem::path user_profiles_dir(const std::filesystem::path& program_dir);

// `ProfileRegistry::get` of an id that is not registered.
class ProfileNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProfileRegistry {
 public:
  // The built-in profiles, then the user profiles of `folder` when it is not empty.
  explicit ProfileRegistry(const std::filesystem::path& folder = {});

  // Reads every "*.json" file (letter case ignored) of the folder itself, in file-name order, and registers
  // each profile under its id. A missing folder or a path that is not a folder does nothing; a file that
  // cannot be read, is not valid JSON (a byte-order mark included) or is not a valid profile is skipped
  // silently. Never throws for a bad folder or file.
  void load_user_profiles(const std::filesystem::path& folder);

  // The profile registered under `profile_id` (exact text). Throws ProfileNotFound naming the id.
  ProfilePtr get(std::string_view profile_id) const;

  // Ids in the preferred order: km_kmd, km_kmd_simple, kmd_mto_aveva, hardware_bom, grating_fasteners
  // (those registered), then every other id in registration order.
  std::vector<std::string> ids() const;
  // The name of each profile, in the order of ids(); names_with_auto() puts "Авто" in front.
  std::vector<std::string> names() const;
  std::vector<std::string> names_with_auto() const;
  // The profiles themselves, in the order of ids().
  std::vector<ProfilePtr> all() const;

 private:
  ProfileMap profiles_;
};

}  // namespace zelpan
