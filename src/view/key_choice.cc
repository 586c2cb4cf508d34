/*
 * Settles which key a comparison runs on and which columns are left to compare. The common headers
 * and the profile id feed _get_key_fields_for_compare, which loads the remembered keys, has
 * propose_key_fields fit them to the headers, asks the dialog and stores a confirmed answer.
 * _auto_compare_fields then takes the key off the common headers. Nothing is held in memory
 * between calls; earlier keys come back through the schema file.
 */
#include "view/key_choice.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "view/key_rules.h"
#include "view/key_schemas.h"

namespace zelpan {

namespace {

std::vector<std::string> non_empty(const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  for (const std::string& header : headers) {
    if (!header.empty()) out.push_back(header);
  }
  return out;
}

}  // namespace

std::vector<std::string> compare_common_headers(const std::vector<std::string>& rev01_headers,
                                                const std::vector<std::string>& rev02_headers) {
  // Hashing Rev02 once makes each Rev01 header a single look-up, and the ordered set below drops
  // repeats and sorts: B, A, B against A, B gives A, B.
  const std::unordered_set<std::string> in_rev02(rev02_headers.begin(), rev02_headers.end());
  std::set<std::string> common;  // byte order of UTF-8 is code-point order
  for (const std::string& header : rev01_headers) {
    if (!header.empty() && in_rev02.contains(header)) common.insert(header);
  }
  return {common.begin(), common.end()};
}

std::string comparison_profile_id(const std::optional<std::string>& rev01_profile_id,
                                  const std::optional<std::string>& rev02_profile_id) {
  // Two empty ids are equal yet still give "generic". Ids are compared exactly, so "km_kmd"
  // against "KM_KMD" gives "generic" too.
  if (rev01_profile_id && rev02_profile_id && !rev01_profile_id->empty() && *rev01_profile_id == *rev02_profile_id) {
    return *rev01_profile_id;
  }
  return "generic";
}

KeyProposal propose_key_fields(const std::vector<std::string>& common_headers, std::string_view profile_id,
                               const ordered_json& schemas) {
  KeyProposal proposal;
  proposal.headers = non_empty(common_headers);
  // The look-up takes the filtered headers, the same list that is handed over when a key is
  // stored. Keep the two alike, or a stored key may not be found again.
  const std::vector<std::string> stored = remembered_key_fields(schemas, _schema_key(profile_id, proposal.headers));
  proposal.remembered = _sanitize_saved_key_fields(proposal.headers, stored, profile_id);
  proposal.recommended = _recommended_key_fields(profile_id, proposal.headers);
  // One unsafe field empties the remembered key as a whole, so the recommended key then takes
  // over; the two are never merged.
  proposal.proposed = proposal.remembered.empty() ? proposal.recommended : proposal.remembered;
  return proposal;
}

KeyFieldsAnswer _get_key_fields_for_compare(const std::vector<std::string>& common_headers,
                                            std::string_view profile_id, const std::filesystem::path& schema_path,
                                            std::string_view revision_name, const KeyDialogFn& ask_key_fields,
                                            const Logger& log) {
  const std::vector<std::string> headers = non_empty(common_headers);
  if (headers.empty()) return {};
  const KeyProposal proposal = propose_key_fields(headers, profile_id, _load_matching_schemas(schema_path, log));

  KeyDialogRequest request;
  request.headers = proposal.headers;
  request.default_fields = proposal.proposed;
  request.revision_name = std::string(revision_name);
  request.profile_id = profile_id.empty() ? std::string("generic") : std::string(profile_id);
  request.saved_fields = proposal.remembered;
  KeyFieldsAnswer answer = ask_key_fields(request);

  if (answer.monitor_columns) return answer;
  // A cancel arrives here with no fields. Skipping the store leaves the key remembered earlier as
  // it was.
  if (!answer.fields.empty()) _persist_key_schema(schema_path, profile_id, headers, answer.fields, log);
  return answer;
}

std::vector<std::string> _auto_compare_fields(const std::vector<std::string>& common_headers,
                                              std::string_view /*profile_id*/,
                                              const std::vector<std::string>& key_fields) {
  // Key fields must carry the exact header spelling: a key field "mark" does not take "Mark" off
  // the list.
  const std::unordered_set<std::string> keys(key_fields.begin(), key_fields.end());
  std::vector<std::string> out;
  for (const std::string& header : common_headers) {
    if (!header.empty() && !keys.contains(header)) out.push_back(header);
  }
  return out;
}

}  // namespace zelpan
