/*
 * Reads the contact settings from a JSON file in the program folder, treating every failure as
 * "nothing configured": a missing file, a non-object root or an exception all give empty fields.
 */
#include "core/contact_settings.h"

#include <system_error>

#include "core/files.h"
#include "core/text.h"

namespace zelpan {

namespace {

std::string text_part(const ordered_json& j, const char* key) {
  const auto it = j.find(key);
  // A number or null counts as missing, so {"support_phone": 123} gives "".
  if (it == j.end() || !it->is_string()) return {};
  return std::string(trim(it->get_ref<const std::string&>()));
}

}  // namespace

ContactSettings read_contact_settings(const std::filesystem::path& program_dir) {
  ContactSettings c;
  try {
    const std::filesystem::path path = program_dir / kContactsFileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return c;
    std::string bytes = read_file(path);
    // A settings file saved by a Windows editor often starts with a byte-order mark; it carries no meaning.
    if (has_utf8_bom(bytes)) bytes.erase(0, 3);
    // Throws on malformed text, and would on a mark, hence the strip above.
    const ordered_json j = parse_json_text(bytes);
    if (!j.is_object()) return c;
    c.website = text_part(j, "website");
    c.support_email = text_part(j, "support_email");
    c.support_phone = text_part(j, "support_phone");
    c.support_telegram = text_part(j, "support_telegram");
  } catch (const std::exception&) {
    // A fresh object, so that a failure midway leaves no half-filled settings.
    return ContactSettings{};
  }
  return c;
}

}  // namespace zelpan
