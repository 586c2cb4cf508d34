/*
 * Turns one workbook into a ParsedRevision by trying readers in a fixed order and stopping at the
 * first that gives rows. Control runs from parse_bom_file through the fast path into the
 * file-local helpers, which reach the readers through the RevisionReaders interface and convert
 * their different result types. An empty row list, not the presence of messages, moves the reading
 * on to the next step. StandardRevisionReaders builds a new parser for each profile or
 * fixed-layout reading, so nothing carries over between attempts.
 */
#include "parser/revision_readers.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/errors.h"
#include "core/text.h"
#include "parser/compat.h"
#include "parser/excel_parser.h"
#include "parser/excel_parser_v2.h"
#include "parser/profile_registry.h"
#include "xlsx/reader.h"

namespace zelpan {

namespace {

// Adapter views of the rows; the rows themselves when a view cannot be made.
ItemList adapted(const ItemList& rows) {
  try {
    // All or nothing: the views are collected in a local list, so a failure at the third row of
    // five discards the first two views and gives back all five original rows, never a mixture.
    ItemList views;
    views.reserve(rows.size());
    for (const ItemPtr& row : rows) views.push_back(std::make_shared<const MarkItemAdapter>(row));
    return views;
  } catch (const std::exception&) {
    return rows;
  }
}

// Rows read without a profile (the fixed layout or the generic reader): the reader's mode names both
// the profile and the confidence.
ParsedRevision unprofiled_revision(ItemList items, std::vector<std::string> headers,
                                   std::vector<std::string> errors, const std::string& mode) {
  ParsedRevision parsed;
  parsed.items = std::move(items);
  parsed.headers = std::move(headers);
  parsed.errors = std::move(errors);
  parsed.profile_name = mode;
  parsed.confidence = mode;
  return parsed;
}

ParsedRevision profile_revision(ProfileReading reading) {
  ParsedRevision parsed;
  parsed.items = adapted(reading.items);
  parsed.headers = std::move(reading.headers);
  parsed.errors = std::move(reading.errors);
  set_profile_facts(parsed, reading.active_profile);
  return parsed;
}

// The profile-driven pass: detection, then the retry profiles until one gives rows. Its result describes
// the last reader made, whether or not it gave rows.
ProfileReading read_through_profiles(const std::string& fn, const std::string& revision_name,
                                     RevisionReaders& readers) {
  ProfileReading reading = readers.read_with_profile(fn, revision_name, nullptr);
  if (!reading.items.empty()) return reading;
  for (std::string_view id : kWindowRetryProfileIds) {
    ProfilePtr profile;
    // The try covers the lookup alone. An exception from the reading below leaves the loop and
    // reaches the caller instead of counting as a skipped profile.
    try {
      profile = readers.registered_profile(id);
    } catch (const std::exception&) {
      continue;  // a profile the registry does not hold is skipped
    }
    if (!profile) continue;
    // The whole reading is replaced, so messages and headers of earlier attempts do not pile up.
    // If detection gives 0 rows, the first retry 0 and the second 12, the result holds those 12
    // and the third profile is not tried.
    reading = readers.read_with_profile(fn, revision_name, profile);
    if (!reading.items.empty()) break;
  }
  return reading;
}

// Gives nullopt alike for no reader, no rows and a failure, so the messages of a reading without
// rows are dropped here.
std::optional<ParsedRevision> read_fixed_layout(const std::string& fn, const std::string& revision_name,
                                                RevisionReaders& readers, const Logger& logger) {
  if (!readers.has_fixed_layout_reader()) return std::nullopt;
  try {
    FixedLayoutReading reading = readers.read_fixed_layout(fn, revision_name);
    if (reading.items.empty()) return std::nullopt;
    return unprofiled_revision(std::move(reading.items), std::move(reading.headers), std::move(reading.errors),
                               "legacy");
  } catch (...) {
    // The trace has to be taken inside the handler, where std::current_exception still refers to
    // the caught error.
    logger->debug("Legacy-парсер не справился: {}\n{}", fn, exception_trace(std::current_exception()));
    return std::nullopt;
  }
}

}  // namespace

StandardRevisionReaders::StandardRevisionReaders(const ProfileRegistry* registry, GenericRead generic)
    : registry_(registry), generic_(std::move(generic)) {}

ProfilePtr StandardRevisionReaders::registered_profile(std::string_view profile_id) const {
  // Same exception type as the registry uses for an unknown id, so callers need one way to handle
  // both.
  if (registry_ == nullptr) throw ProfileNotFound(std::string(profile_id));
  return registry_->get(profile_id);
}

ProfileReading StandardRevisionReaders::read_with_profile(const std::string& fn, const std::string& revision_name,
                                                          const ProfilePtr& profile) {
  // The parser is a local, so its rows, headers, messages and profile are copied into the reading
  // before it is destroyed. The profile is taken after parse_file, because detection happens
  // during the parse.
  UniversalExcelParser reader(profile);
  const UniversalItemList& rows = reader.parse_file(fn, revision_name);
  ProfileReading reading;
  reading.items.assign(rows.begin(), rows.end());
  reading.headers = reader.headers;
  reading.errors = reader.errors;
  reading.active_profile = reader.active_profile;
  return reading;
}

FixedLayoutReading StandardRevisionReaders::read_fixed_layout(const std::string& fn,
                                                              const std::string& revision_name) {
  ExcelParser reader;
  const MarkItemList& rows = reader.parse_file(fn, revision_name);
  FixedLayoutReading reading;
  reading.items.assign(rows.begin(), rows.end());
  reading.headers = reader.headers;
  reading.errors = reader.errors;
  return reading;
}

GenericBomRead StandardRevisionReaders::read_generic(const std::string& fn, const std::string& revision_name) {
  // Calling an empty std::function would throw; the empty result instead leads parse_bom_file to
  // its "none" outcome.
  if (!generic_) return {};
  return generic_(fn, revision_name);
}

std::optional<ParsedRevision> parse_bom_file_fastpath(const std::string& fn, const std::string& revision_name,
                                                      RevisionReaders& readers, const Logger& logger) {
  const xlsx::ReadSession session;
  if (readers.has_profile_reader()) {
    ProfileReading reading = read_through_profiles(fn, revision_name, readers);
    // Without rows everything of this pass, its messages included, is dropped.
    if (!reading.items.empty()) return profile_revision(std::move(reading));
  }
  return read_fixed_layout(fn, revision_name, readers, logger);
}

ParsedRevision parse_bom_file(const std::string& fn, const std::string& revision_name, RevisionReaders& readers,
                              const Logger& logger) {
  // Held to the end of the function so that it also spans the generic reading, which runs after
  // the fast path's own session has ended.
  const xlsx::ReadSession session;
  if (std::optional<ParsedRevision> fast = parse_bom_file_fastpath(fn, revision_name, readers, logger)) {
    return std::move(*fast);
  }
  logger->info("Стандартные парсеры не справились — пробуем генерик: {}", fn);
  GenericBomRead generic = readers.read_generic(fn, revision_name);
  if (!generic.items.empty()) {
    return unprofiled_revision(std::move(generic.items), std::move(generic.headers), std::move(generic.errors),
                               "generic");
  }
  ParsedRevision parsed;
  parsed.errors = std::move(generic.errors);
  // A revision without rows thus carries at least one message, prefixed with the revision's name.
  if (parsed.errors.empty()) parsed.errors.push_back(revision_name + ": не удалось загрузить данные.");
  parsed.confidence = "none";
  return parsed;
}

}  // namespace zelpan
