#include "support/field_semantics_dir.h"

#include "support/temp_dir.h"
#include "utils/field_semantics.h"

namespace zelpan::testing {

const std::filesystem::path& use_temp_field_semantics_dir() {
  static TempDir dir;
  static const bool set = set_field_semantics_dir(dir.path());
  (void)set;  // false only when something resolved before; then it already uses this folder or none
  return dir.path();
}

}  // namespace zelpan::testing
