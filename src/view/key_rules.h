// The key field rules: how the header texts of two revisions are judged and proposed as the key that
// matches their rows. The normalised header name every rule compares on, a header look-up by words, the
// identity columns of the built-in BOM profiles, the warning about a key field, the unsafe test, the
// fitting of a remembered key to the current headers and the recommended key of each profile.
//
// Header names are kept exactly as read; every comparison between them goes through _norm_header_name,
// which is this module's own normalisation (the signatures of remembered keys are computed from it, so
// its steps must not change). Profile ids are read trimmed and in lower case, an empty one as "generic".
// Pure functions over their arguments; the warnings use the process-wide field-semantics resolver, which
// is safe from any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace zelpan {

// The profile id as every key rule reads it: trimmed, lower case, "generic" when empty.
std::string _key_profile_id(std::string_view profile_id);

// The normalised header name: the value's text with line feeds, carriage returns and no-break spaces as
// spaces and a lower-case "ё" as "е" (an upper-case "Ё" ends as "ё"), trimmed, lower case, every "(*)",
// "(**)", ... removed, runs of white space as one space, trimmed again. None gives "".
std::string _norm_header_name(const Value& value);
// The same for a text.
std::string _norm_header_text(std::string_view text);

// The first header matching all the tokens (empty tokens skipped; none left gives none): with one token,
// a header whose normalised name equals it; else, or when none does, the first holding every token as a
// whole word (not touching a-z, а-я or 0-9); else the first holding every token as a substring.
std::optional<std::string> _header_like(const std::vector<std::string>& headers,
                                        std::span<const std::string_view> tokens);
std::optional<std::string> _header_like(const std::vector<std::string>& headers,
                                        std::initializer_list<std::string_view> tokens);

// The fields mapped onto the headers: a field that is one of the headers stays itself, any other goes to
// the first header with its normalised name; fields that map to nothing are dropped, each header is kept
// once, in the order first met.
std::vector<std::string> _resolve_headers_by_norm(const std::vector<std::string>& headers,
                                                  const std::vector<std::string>& fields);

// True when the field is one of the columns that identify an item in the profile's own layout (such
// fields are never warned about and never unsafe as key fields).
bool _is_profile_identity_key_field(std::string_view profile_id, std::string_view field_name);

// The field-semantics warning about the field as a key field (key_field_warning), "" when there is none.
// Either "Служебный ID / ревизионное поле: в ключ обычно не включают." or "Похоже на изменяемый параметр
// строки: проверь, нужен ли он в ключе.".
std::string _key_field_warning(std::string_view field_name);

// "" for an identity field of the profile, else the field's _key_field_warning.
std::string _profile_key_field_warning(std::string_view profile_id, std::string_view field_name);

// True when the field must not be part of a key for the profile: not an identity field and either warned
// about or holding an unsafe token ("guid", "uuid", "rev.", "revision", "ревиз", "version", "drawing
// revision", "position status", "status") anywhere in its normalised name. Field first, unlike above.
bool _is_unsafe_key_field(std::string_view field_name, std::string_view profile_id);

// A remembered key fitted to the current headers (_resolve_headers_by_norm); empty when nothing resolves
// or when any resolved field is unsafe for the profile: an unsafe key is dropped whole, never thinned.
std::vector<std::string> _sanitize_saved_key_fields(const std::vector<std::string>& headers,
                                                    const std::vector<std::string>& saved_fields,
                                                    std::string_view profile_id);

// The recommended key among the headers: the profile's look-ups run in order, each header found added
// once. May be empty.
std::vector<std::string> _recommended_key_fields(std::string_view profile_id, const std::vector<std::string>& headers);

}  // namespace zelpan
