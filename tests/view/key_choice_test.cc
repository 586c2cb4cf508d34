/*
 * Checks how the key fields for comparing two revisions are chosen: which headers both share,
 * which key is proposed, what is remembered, and the state behind the key dialog. A choice goes
 * from the common headers, through the key remembered for that profile and layout, to a scripted
 * dialog. The fields it confirms are returned and written to the schema file, where the next
 * choice finds them. The dialog's model is tested on its own, from its opening ticks to
 * confirmation and preview, without a window.
 */
#include "view/key_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "view/key_schemas.h"

namespace zelpan {
namespace {

using Headers = std::vector<std::string>;

// Must reach the dialog unchanged as the request's revision name.
constexpr std::string_view kTitle = "ZELPAN-TRV - Анализ изменений ревизий - КМД";

TEST(CompareHeadersTest, CommonHeadersAndProfileId) {
  // The result follows neither input but is sorted: Latin DP first, then Б before М. The repeated
  // DP counts once, the empty header is dropped, and "Вес" does not match "вес".
  EXPECT_EQ(compare_common_headers({"Марка", "DP", "", "Вес", "марка", "DP", "Б"}, {"Б", "DP", "Марка", "", "вес"}),
            (Headers{"DP", "Б", "Марка"}));
  EXPECT_TRUE(compare_common_headers({"A"}, {}).empty());

  using Id = std::optional<std::string>;
  struct Case {
    Id rev01;
    Id rev02;
    std::string expected;
  };
  // The profile is kept when both ids are equal and not empty. A difference in case is enough to
  // fall back to generic, and so are two empty ids.
  const Case cases[] = {
      {"km_kmd", "km_kmd", "km_kmd"}, {"km_kmd", "hardware_bom", "generic"}, {"km_kmd", std::nullopt, "generic"},
      {std::nullopt, std::nullopt, "generic"}, {"", "", "generic"}, {"KM_KMD", "km_kmd", "generic"},
  };
  for (const Case& c : cases) EXPECT_EQ(comparison_profile_id(c.rev01, c.rev02), c.expected);
}

TEST(AutoCompareFieldsTest, EveryCommonHeaderThatIsNoKeyField) {
  struct Case {
    Headers common;
    Headers key;
    Headers expected;
  };
  // What remains keeps the order of the common headers, whatever the order of the key. Empty
  // headers drop out even when the key is empty.
  const Case cases[] = {
      {{"DP", "Вес", "Марка"}, {"DP", "Марка"}, {"Вес"}},
      {{"DP", "марка"}, {"Марка"}, {"DP", "марка"}},  // exact texts
      {{"DP", "", "Вес"}, {}, {"DP", "Вес"}},
      {{"DP", "Вес"}, {"Вес", "DP"}, {}},
      {{}, {"DP"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(_auto_compare_fields(c.common, "km_kmd", c.key), c.expected);
}

// Records the requests and answers as scripted.
class ScriptedDialog {
 public:
  // The returned function holds this object's address, so the object must outlive it. Requests
  // pile up over the calls, and the answer is read at call time, so a test can change it between
  // choices.
  KeyDialogFn fn() {
    return [this](const KeyDialogRequest& request) {
      requests.push_back(request);
      return answer;
    };
  }
  std::vector<KeyDialogRequest> requests;
  KeyFieldsAnswer answer;
};

class KeyChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
  std::filesystem::path file() const { return dir_ / std::string(kMatchingSchemasFile); }
  KeyFieldsAnswer choose(const Headers& headers, std::string_view profile_id) {
    return _get_key_fields_for_compare(headers, profile_id, file(), kTitle, dialog_.fn(), log_.logger());
  }

  // A new fixture is built for each test, so neither remembered keys nor recorded requests carry
  // over.
  testing::TempDir dir_;
  testing::LogCapture log_;
  ScriptedDialog dialog_;
};

TEST_F(KeyChoiceTest, ProposesTheRecommendedKeyThenTheConfirmedOne) {
  const Headers headers{"DP", "Вес", "Марка", "Масса"};
  dialog_.answer.fields = {"Марка"};
  EXPECT_EQ(choose(headers, "km_kmd").fields, Headers{"Марка"});
  // The request is read by index below, so the test stops here unless the dialog opened exactly
  // once.
  ASSERT_EQ(dialog_.requests.size(), 1u);
  KeyDialogRequest expected;
  expected.headers = headers;
  expected.default_fields = {"DP", "Марка"};
  expected.revision_name = std::string(kTitle);
  expected.profile_id = "km_kmd";
  EXPECT_EQ(dialog_.requests[0], expected) << "nothing remembered yet: the recommended key, no saved key";
  // The answer is saved, not the proposal: "Марка" alone, although DP was proposed with it.
  EXPECT_EQ(remembered_key_fields(_load_matching_schemas(file()), _schema_key("km_kmd", headers)), Headers{"Марка"});

  // The same layout with its columns in another order: the confirmed key is proposed and offered as saved.
  dialog_.answer.fields = {"DP", "Марка"};
  choose({"Масса", "Марка", "DP", "Вес"}, "km_kmd");
  ASSERT_EQ(dialog_.requests.size(), 2u);
  // The request is built before the new answer comes back, so it shows the key confirmed by the
  // first call.
  EXPECT_EQ(dialog_.requests[1].default_fields, Headers{"Марка"});
  EXPECT_EQ(dialog_.requests[1].saved_fields, Headers{"Марка"});
}

TEST_F(KeyChoiceTest, AnUnsafeRememberedKeyIsNotProposed) {
  const Headers headers{"DP", "Марка", "Ревизия"};
  // Saved directly, past the dialog. Because this key contains "Ревизия", it is neither proposed
  // nor offered as saved, and the recommended key takes its place.
  _persist_key_schema(file(), "km_kmd", headers, {"Марка", "Ревизия"});
  dialog_.answer.fields = {"DP"};
  // The blanks and capitals in the id do not prevent the recommended key from being found, yet the
  // dialog receives the id as written.
  choose(headers, " KM_KMD ");
  ASSERT_EQ(dialog_.requests.size(), 1u);
  EXPECT_EQ(dialog_.requests[0].default_fields, (Headers{"DP", "Марка"}));
  EXPECT_TRUE(dialog_.requests[0].saved_fields.empty());
  EXPECT_EQ(dialog_.requests[0].profile_id, " KM_KMD ");

  // A remembered key that is safe wins over the recommended one, and is fitted to the headers as read.
  write_file_atomic(file(), "{\"" + _schema_key("km_kmd", headers) + "\": [\"марка\"]}");
  choose(headers, "km_kmd");
  EXPECT_EQ(dialog_.requests[1].default_fields, Headers{"Марка"});
}

TEST_F(KeyChoiceTest, MonitorColumnsCancelAndNoHeadersRememberNothing) {
  const Headers headers{"DP", "Марка"};
  dialog_.answer.monitor_columns = true;
  EXPECT_TRUE(choose(headers, "km_kmd").monitor_columns);
  // The file first appears when a key is saved, so its absence shows that nothing was remembered.
  EXPECT_FALSE(std::filesystem::exists(file()));

  dialog_.answer = {};
  const KeyFieldsAnswer cancelled = choose(headers, "km_kmd");
  EXPECT_TRUE(cancelled.fields.empty());
  EXPECT_FALSE(cancelled.monitor_columns);
  EXPECT_FALSE(std::filesystem::exists(file()));

  // An array is no table of schemas, so reading it would show in the log. The unchanged content
  // and the empty log together show that the file was neither written nor read.
  write_file_atomic(file(), "[]");
  EXPECT_TRUE(choose({"", ""}, "km_kmd").fields.empty());
  EXPECT_EQ(dialog_.requests.size(), 2u) << "no common header: no dialog";
  EXPECT_EQ(read_file(file()), "[]");
  EXPECT_TRUE(log_.lines().empty()) << "nor is the file read";
}

TEST_F(KeyChoiceTest, WithoutProfileTheGenericRulesApply) {
  dialog_.answer.fields = {"Позиция"};
  choose({"Позиция", "", "Вес"}, "");
  ASSERT_EQ(dialog_.requests.size(), 1u);
  EXPECT_EQ(dialog_.requests[0].headers, (Headers{"Позиция", "Вес"}));
  EXPECT_EQ(dialog_.requests[0].profile_id, "generic");
  EXPECT_EQ(dialog_.requests[0].default_fields, Headers{"Позиция"});
  const ordered_json schemas = _load_matching_schemas(file());
  // An empty object has no first key to read, so the size is checked before begin() is used.
  ASSERT_EQ(schemas.size(), 1u);
  // The empty profile id is replaced before saving too, so the schema is filed under generic.
  EXPECT_TRUE(schemas.begin().key().starts_with("generic|"));
}

// ---- The key dialog's model --------------------------------------------------------------------------------

class KeyDialogModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

TEST_F(KeyDialogModelTest, OpeningStateAndPresets) {
  KeyDialogRequest request;
  request.headers = {"Вес", "", "Марка", "DP"};
  request.default_fields = {"Марка", "Нет"};
  request.saved_fields = {"Нет"};
  request.profile_id = "km_kmd";
  // "Нет" is not among the headers, so it drops out of both the ticks and the saved key.
  KeyDialogModel model(request);
  EXPECT_EQ(model.headers(), (Headers{"Вес", "Марка", "DP"}));
  EXPECT_EQ(model.current_key_fields(), Headers{"Марка"});
  EXPECT_TRUE(model.saved_fields().empty());
  // A preset keeps its own order, DP before "Марка", although the headers have them the other way
  // round.
  EXPECT_EQ(model.recommended_preset(), (Headers{"DP", "Марка"}));
  EXPECT_EQ(model.saved_preset(), (Headers{"DP", "Марка"})) << "no saved key among the headers: the recommended";
  EXPECT_EQ(model.title(), "Состав ключа — km_kmd");
  EXPECT_EQ(model.profile_chip_text(), "Профиль: km_kmd");
  EXPECT_EQ(model.header_count_chip_text(), "Общих колонок: 3");

  // Ticks come back in header order, whatever the order of ticking.
  model.set_selected("DP", true);
  model.set_selected("Вес", true);
  model.set_selected("Марка", false);
  model.set_selected("Нет такого", true);
  EXPECT_EQ(model.current_key_fields(), (Headers{"Вес", "DP"}));
  // Replaces the ticks instead of adding to them: DP, ticked above, is gone from the result.
  model.apply_key_set({"Марка", "Вес", "Нет"});
  EXPECT_EQ(model.confirm(), (Headers{"Вес", "Марка"}));
  model.apply_key_set({});
  // An empty selection gives no value at all, which a caller can tell apart from a confirmed key.
  EXPECT_EQ(model.confirm(), std::nullopt);
  EXPECT_EQ(key_confirm_warning().first, "Нет выбора");

  // The title takes the revision name if there is one, else the profile id as above, else "BOM" as
  // below.
  request.revision_name = "Rev01";
  EXPECT_EQ(KeyDialogModel(request).title(), "Состав ключа — Rev01");
  request = {};
  request.headers = {"", ""};
  const KeyDialogModel empty(request);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.title(), "Состав ключа — BOM");
  EXPECT_EQ(empty.profile_chip_text(), "Профиль: generic");
}

TEST_F(KeyDialogModelTest, PreviewOfTheTickedKey) {
  KeyDialogRequest request;
  request.headers = {"Марка", "DP"};
  request.default_fields = {"Марка"};
  request.profile_id = "km_kmd";
  KeyDialogModel model(request);
  const ItemList rev01{testing::fake_item({}, {{"Марка", "A"}, {"DP", "1"}}),
                       testing::fake_item({}, {{"Марка", "B"}, {"DP", "1"}})};
  const ItemList rev02{testing::fake_item({}, {{"Марка", "A"}, {"DP", "1"}})};
  // By "Марка" the two A rows pair up and B is left over: one group in common, one in Rev01 alone
  // and no duplicates, which gives green.
  const KeyPreview ticked = model.preview(rev01, rev02);
  EXPECT_EQ(ticked.selected_text, "Марка");
  EXPECT_EQ(ticked.verdict.level, "green");
  EXPECT_EQ(ticked.color, "#33d17a");
  EXPECT_EQ(ticked.stats_text,
            "Rev01: строк 2, ключей 2, дублей 0, пустых 0\nRev02: строк 1, ключей 1, дублей 0, пустых 0\n"
            "Совпадут групп: 1 | Только Rev01: 1 | Только Rev02: 0");

  model.apply_key_set({"DP"});
  EXPECT_EQ(model.preview(rev01, rev02).verdict.level, "yellow") << "two Rev01 rows share DP 1";

  model.apply_key_set({});
  // With nothing ticked and no rows the preview still returns a full result: a dash, a red verdict
  // and zero counts.
  const KeyPreview cleared = model.preview({}, {});
  EXPECT_EQ(cleared.selected_text, "—");
  EXPECT_EQ(cleared.verdict_text, "Ключ не выбран.\nНажмите «Рекомендованный» или выберите стабильные поля.");
  EXPECT_EQ(cleared.color, "#ff5a5f");
  EXPECT_TRUE(cleared.stats_text.starts_with("Rev01: строк 0,")) << cleared.stats_text;
}

TEST(KeyCheckboxCellTest, FirstColumnFillsFirst) {
  // Each cell is row, then column. Seven boxes split into four and three, so index 4 starts the
  // second column at row 0.
  const std::vector<KeyCheckboxCell> seven{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}};
  for (std::size_t i = 0; i < seven.size(); ++i) EXPECT_EQ(_place_checkbox(i, 7), seven[i]) << i;
  // Five boxes split into three and two: index 2 ends the first column and index 3 opens the
  // second. The first column takes the extra box of an odd count.
  EXPECT_EQ(_place_checkbox(2, 5), (KeyCheckboxCell{2, 0}));
  EXPECT_EQ(_place_checkbox(3, 5), (KeyCheckboxCell{0, 1}));
  EXPECT_EQ(_place_checkbox(0, 1), (KeyCheckboxCell{0, 0}));
}

}  // namespace
}  // namespace zelpan
