/*
 * Exercises the steel profile diagnostics that an item analysis carries, and the process-wide
 * services of a default-built analyzer. Profile texts go in through fake BOM items, and the checks
 * read the recognised family, the theoretical mass, its deviation from the BOM weight, and the
 * notes. The first test keeps one analyzer while the catalogue file is absent and then written;
 * the fixture tests read the shipped catalogue. The last two tests redirect the field semantics
 * directory before they build their analyzer, then check block placement and concurrent calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "core/files.h"
#include "support/fake_bom_item.h"
#include "support/field_change.h"
#include "support/field_semantics_dir.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::field_change;

using testing::FakeBomItem;
using testing::fake_item;
using testing::TempDir;

// The path starts from the source directory macro given at build time, so the tests find the
// catalogue whatever directory they are run from.
const std::filesystem::path kShippedCatalogue =
    std::filesystem::path(ZELPAN_SOURCE_DIR) / "data" / "data" / std::string(steel::kCatalogFileName);

// Pairs a catalogue with a semantics service that answers null for every header. Block placement
// then can't depend on the built-in alias table, and the catalogue is the one thing that varies
// between callers.
BlockImpactAnalyzer::Services services_with(std::shared_ptr<steel::SteelCatalog> catalog) {
  BlockImpactAnalyzer::Services s;
  s.semantics = [](std::string_view, std::string_view, const Value&, const Value&) { return FieldSemanticsPtr(); };
  s.steel_catalog = std::move(catalog);
  return s;
}

TEST(ProfileDiagnosticsTest, MissingCatalogueOnlyLeavesANoteAndAWrittenOneIsPickedUp) {
  TempDir dir;
  const auto file = steel::SteelCatalog::file_in(dir.path());
  // The analyzer is built while the file does not exist, and the same object runs both halves.
  // That makes the second half prove that a failed load is not remembered for good.
  const BlockImpactAnalyzer analyzer(services_with(std::make_shared<steel::SteelCatalog>(file)));
  const auto old_item = fake_item({{"main_profile", "Лист 10"}});  // matches no family: never needs the file
  const auto new_item =
      fake_item({{"main_profile", "Труба 57×3,5"}, {"quantity", 1}, {"length", 1000}, {"weight_total", 5.0}});
  const std::vector<FieldChange> changes = {field_change("Кол-во", 2, 3)};

  const AnalysisReport without = analyzer.analyze(old_item.get(), new_item.get(), changes, "changed", "km_kmd");
  EXPECT_EQ(without.overall_risk, "ВНИМАНИЕ");  // the analysis itself is complete
  EXPECT_EQ(without.block(1)->conclusion, "Изменено количество изделий — влияет на план производства.");
  ASSERT_TRUE(without.profile_diagnostics);
  const ProfileDiagnostics& d = *without.profile_diagnostics;
  EXPECT_TRUE(d.enabled);
  EXPECT_EQ(d.mode, "passive");
  // A catalogue that can't be read does not stop the analysis. It ends as an ordinary unrecognised
  // profile, with the cause in its notes, while risk and conclusions stay filled in.
  const ProfileRecognition& failed = d.new_side.profile;
  EXPECT_EQ(failed.match.raw, "Труба 57×3,5");
  EXPECT_EQ(failed.match.family_code, "unknown");
  EXPECT_EQ(failed.match.family_name, "Не распознано");
  EXPECT_FALSE(failed.is_recognized);
  ASSERT_EQ(failed.match.notes.size(), 1u);
  // Finding the prefix at position 0 is a starts-with test. What follows the prefix is left open,
  // and the whole note is printed if the check fails.
  EXPECT_EQ(failed.match.notes[0].rfind("Ошибка нормализации профиля: ", 0), 0u) << failed.match.notes[0];
  EXPECT_FALSE(d.new_side.theoretical_weight_total_kg);
  // The notes tell two causes apart: a text that matches no family gets this plain note, while a
  // text that needed the catalogue gets the error prefix checked above.
  EXPECT_EQ(d.old_side.profile.match.notes, std::vector<std::string>{"Профиль не распознан текущей РФ-базой"});
  EXPECT_TRUE(d.profile_changed);  // both unrecognised, raw texts differ
  EXPECT_EQ(d.notes, (std::vector<std::string>{"old: профиль не распознан: Лист 10",
                                               "new: профиль не распознан: Труба 57×3,5"}));
  EXPECT_EQ(without.profile_family_pair(), (std::pair<std::string, std::string>{"unknown", "unknown"}));

  // Writes to the very path the catalogue was given at the start, so the next call of the same
  // analyzer has to find it.
  testing::write_bytes(file, read_file(kShippedCatalogue));
  const AnalysisReport with = analyzer.analyze(old_item.get(), new_item.get(), changes, "changed", "km_kmd");
  const ProfileSideDiagnostics& side = with.profile_diagnostics->new_side;
  EXPECT_EQ(side.profile.match.family_code, "pipe_round_welded");
  EXPECT_EQ(side.profile.match.designation_norm, "Труба Ø57x3.5");
  EXPECT_TRUE(side.profile.is_recognized);
  EXPECT_TRUE(side.profile.is_confident);
  EXPECT_EQ(side.length_mm, 1000.0);
  EXPECT_EQ(side.bom_weight_total_kg, 5.0);
  EXPECT_EQ(side.bom_weight_per_item_kg, 5.0);
  // One piece of 1000 mm makes total and per-item mass equal. The comparison is exact, so
  // reordering the arithmetic may fail here by a last digit. Against 5 kg the deviation is
  // (4.617866 - 5) / 5 * 100 = -7.64267 %.
  EXPECT_EQ(side.theoretical_weight_total_kg, 4.617866311419807);
  EXPECT_EQ(side.theoretical_weight_per_item_kg, 4.617866311419807);
  ASSERT_TRUE(side.mass_deviation_pct);
  EXPECT_NEAR(*side.mass_deviation_pct, -7.64267, 1e-5);
  // The note rounds the deviation to one decimal and writes a decimal comma: -7.64267 becomes
  // -7,6.
  EXPECT_EQ(with.profile_diagnostics->notes,
            (std::vector<std::string>{"old: профиль не распознан: Лист 10",
                                      "new: расчетная масса отличается от массы ВОМ на -7,6%"}));
  EXPECT_EQ(with.profile_family_pair().second, "pipe_round_welded");
}

class ShippedCatalogueTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test starts with its own
  // analyzer and catalogue object.
  BlockImpactAnalyzer analyzer_{services_with(std::make_shared<steel::SteelCatalog>(kShippedCatalogue))};
};

TEST_F(ShippedCatalogueTest, DesignationChangeAndDeviationNotes) {
  struct Case {
    const char* name;
    FieldMap old_attributes;
    FieldMap new_attributes;
    bool profile_changed;
    std::vector<std::string> notes;
  };
  // The sheet is 0.01 x 1 x 1 m, which at 7850 kg per cubic metre gives 78.5 kg, so a BOM weight
  // of 78.5 means zero deviation and no note. A side with no profile text gets no "not recognised"
  // note either.
  const Case cases[] = {
      {"same section written differently", {{"main_profile", "L100х100х10"}}, {{"main_profile", "Уголок 100x100x10"}},
       false, {}},
      {"another section", {{"main_profile", "I20Б1"}}, {{"main_profile", "Двутавр 25Б1"}}, true, {}},
      {"no profile text on either side", {}, {}, false, {}},
      {"theoretical mass equal to the BOM", {{"main_profile", "Лист 10x1000x1000"}, {"weight_total", 78.5}}, {},
       true, {}},
      {"theoretical mass without a BOM weight", {{"main_profile", "Лист 10x1000x1000"}}, {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto o = fake_item(c.old_attributes);
    const auto n = fake_item(c.new_attributes);
    const AnalysisReport r = analyzer_.analyze(o.get(), n.get(), {}, "changed");
    EXPECT_EQ(r.profile_diagnostics->profile_changed, c.profile_changed);
    EXPECT_EQ(r.profile_diagnostics->notes, c.notes);
  }

  // Quantity none: the estimate runs for one piece, and the per-piece mass equals the total.
  const auto sheet = fake_item({{"main_profile", "Лист 10x1000x1000"}});
  const ProfileSideDiagnostics s = analyzer_._profile_side_diagnostics(sheet.get());
  EXPECT_EQ(s.theoretical_weight_total_kg, 78.5);
  EXPECT_EQ(s.theoretical_weight_per_item_kg, 78.5);
  // The deviation needs a BOM weight as its base. Without one it stays unset instead of reading as
  // zero.
  EXPECT_FALSE(s.mass_deviation_pct);

  // The added item: the old side keeps every default.
  const auto added = fake_item({{"main_profile", "PL10x200"}});
  // A null old item stands for "no such position before". The recognised new profile against the
  // empty old one counts as a profile change, yet the empty side adds no note.
  const AnalysisReport r = analyzer_.analyze(nullptr, added.get(), {}, "added");
  const ProfileSideDiagnostics& old_side = r.profile_diagnostics->old_side;
  EXPECT_EQ(old_side.profile.match.raw, "");
  EXPECT_EQ(old_side.profile.match.family_code, "unknown");
  EXPECT_FALSE(old_side.quantity);
  EXPECT_FALSE(old_side.length_mm);
  EXPECT_TRUE(r.profile_diagnostics->profile_changed);
  EXPECT_TRUE(r.profile_diagnostics->notes.empty());
}

TEST_F(ShippedCatalogueTest, DiagnosticsMapKeepsItsKeyOrder) {
  const auto item = fake_item({{"main_profile", "PL10x200"}, {"quantity", 2}});
  // The item goes in as the old side and null as the new one, so one map shows both a filled and
  // an empty side. The ordered map yields keys in insertion order, which the vector comparisons
  // pin.
  const ordered_json j = analyzer_._build_profile_diagnostics(item.get(), nullptr).to_json();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "mode", "old", "new", "profile_changed", "notes"}));
  std::vector<std::string> side_keys;
  for (const auto& [k, v] : j["old"].items()) side_keys.push_back(k);
  EXPECT_EQ(side_keys, (std::vector<std::string>{"profile", "quantity", "length_mm", "bom_weight_total_kg",
                                                 "bom_weight_per_item_kg", "theoretical_weight_total_kg",
                                                 "theoretical_weight_per_item_kg", "mass_deviation_pct"}));
  EXPECT_EQ(j["old"]["profile"]["family_code"], "sheet_hot_rolled");
  EXPECT_EQ(j["old"]["profile"]["is_recognized"], true);
  EXPECT_EQ(j["old"]["quantity"], 2.0);
  // A figure that isn't known is written as null under its key, not left out.
  EXPECT_TRUE(j["new"]["quantity"].is_null());
  EXPECT_EQ(j["new"]["profile"]["family_name"], "Не распознано");
}

// The process-wide services: the field semantics of the built-in alias table place the usual headers.
TEST(DefaultServicesTest, BuiltInSemanticsPlaceTheUsualHeaders) {
  testing::use_temp_field_semantics_dir();
  const BlockImpactAnalyzer analyzer;
  const AnalysisReport r = analyzer.analyze(
      nullptr, nullptr, {field_change("Количество", 2, 3), field_change("RAL", "RAL 7035", "RAL 9003"), field_change("Масса", 100, 150)},
      "changed", "km_kmd");
  // Each change lands alone in its block. The label comes from the semantics and not from the
  // header: "Количество" is shown as "Кол-во" and "Масса" as "Вес ИТОГО со сваркой".
  ASSERT_EQ(r.block(1)->fields.size(), 1u);
  EXPECT_EQ(r.block(1)->fields[0].label, "Кол-во");
  EXPECT_EQ(r.block(1)->fields[0].unit, "шт");
  ASSERT_EQ(r.block(4)->fields.size(), 1u);
  // The "RAL" prefix is dropped from the value, since the field already says it.
  EXPECT_EQ(r.block(4)->fields[0].new_value, "9003");
  ASSERT_EQ(r.block(2)->fields.size(), 1u);
  EXPECT_EQ(r.block(2)->fields[0].label, "Вес ИТОГО со сваркой");
  EXPECT_EQ(r.block(2)->fields[0].delta_display(), "+50 кг");
  EXPECT_EQ(r.overall_risk, "ВЫСОКИЙ");
}

TEST(DefaultServicesTest, OneAnalyzerServesSeveralThreadsWithTheirOwnVocabulary) {
  testing::use_temp_field_semantics_dir();
  const BlockImpactAnalyzer analyzer;
  const std::vector<FieldChange> changes = {field_change("Толщина пакета", 20, 24), field_change("Кол-во", 100, 120)};
  const std::string steel = analyzer.analyze(nullptr, nullptr, changes, "changed", "km_kmd").summary;
  const std::string hardware = analyzer.analyze(nullptr, nullptr, changes, "changed", "hardware_bom").summary;
  // The two reference texts come from single-threaded calls. If they were equal, a thread that got
  // the wrong vocabulary would go unnoticed, so the test stops here.
  ASSERT_NE(steel, hardware);
  std::vector<std::thread> threads;
  // One counter per thread, sized before any thread starts. Each thread writes its own element, so
  // no lock is needed and the vector never reallocates under them.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it. The rest is captured by
    // reference and must outlive the threads, which the joins below ensure.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Adding the thread number puts neighbouring threads on opposite profiles at the same
        // step: at i = 0 thread 0 asks for hardware and thread 1 for steel.
        const bool hw = (i + t) % 2 == 0;
        const std::string s =
            analyzer.analyze(nullptr, nullptr, changes, "changed", hw ? "hardware_bom" : "km_kmd").summary;
        if (s != (hw ? hardware : steel)) ++mismatches[t];
      }
    });
  }
  // Joining comes before the counters are read, and a std::thread destroyed while still joinable
  // would terminate the process.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace zelpan
