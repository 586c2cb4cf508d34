// The program's contact settings: web site, support e-mail, telephone and messenger handle.
// They have no built-in value; they come from the optional "contacts.json" in the program folder, e.g.
//   {"website": "https://example.org", "support_email": "help@example.org",
//    "support_phone": "+7 000 000-00-00", "support_telegram": "@handle"}
// Every place that shows them leaves out what is empty. Pure reads; safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace zelpan {

struct ContactSettings {
  std::string website;
  std::string support_email;
  std::string support_phone;
  std::string support_telegram;

  bool operator==(const ContactSettings&) const = default;
};

inline constexpr const char* kContactsFileName = "contacts.json";

// Reads "contacts.json" in `program_dir`. A missing, unreadable or malformed file gives all parts empty;
// a part that is missing or not a text is empty; texts are trimmed. A UTF-8 byte-order mark is tolerated.
// Never throws.
ContactSettings read_contact_settings(const std::filesystem::path& program_dir);

}  // namespace zelpan
