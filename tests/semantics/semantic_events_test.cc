/*
 * Checks how one field change becomes an event with an id, label, block, priority, direction and
 * delta, and how events become short texts. A test either asks for the event directly or lets the
 * enrich functions store it on the change, after which the filter, the display text and the
 * summary read the stored event. A change without a stored event still works, though the summary
 * then sorts it differently. The last test sends enriched changes through a cereal archive and
 * back. The two semantics records below are shared by the tests, and one check depends on pointer
 * identity.
 */
#include "semantics/semantic_events.h"

#include <gtest/gtest.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/variant.hpp>
#include <cereal/types/vector.hpp>
#include <cmath>
#include <sstream>

#include "comparator/bom_comparator.h"
#include "support/field_change.h"
#include "support/field_semantics_dir.h"

namespace zelpan {
namespace {

using testing::field_change;

using semantic_events_internal::fmt_num;
using semantic_events_internal::norm;
using semantic_events_internal::num;

// Each call allocates a new record, so two calls with equal arguments give equal contents but
// different pointers. Checks on pointer identity need one record that is built once and reused.
FieldSemanticsPtr sem(std::string canonical, int block, std::string label, std::string unit, std::string group) {
  return std::make_shared<const FieldSemantics>(
      FieldSemantics{std::move(canonical), block, std::move(label), std::move(unit), std::move(group)});
}

// The label here differs from the "Масса" expected in the event tables, which shows that a known
// canonical name brings its own event label and the record's label is not used.
const FieldSemanticsPtr kWeightTotal = sem("weight_total", 2, "Вес ИТОГО со сваркой", "кг", "weight");
// With this record an empty, dash or "None" value counts as 0 instead of no number, and its unit
// makes numbers print as whole pieces.
const FieldSemanticsPtr kQuantity = sem("quantity", 1, "Кол-во", "шт", "quantity");

class SemanticEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

TEST_F(SemanticEventsTest, HelpersNormAndNum) {
  // norm lower-cases Cyrillic and Latin, turns ё into е and the no-break space into a plain one,
  // and trims the ends. The two spaces before X survive, so callers cannot rely on single spacing.
  EXPECT_EQ(norm(Value(" Ёлка\u00A0Вес  X ")), "елка вес  x");  // inner runs stay
  EXPECT_EQ(norm(Value()), "");
  EXPECT_EQ(norm(Value(0)), "");

  struct Case {
    Value value;
    std::optional<double> expected;
  };
  // Blanks and apostrophes group digits and a comma is the decimal sign, so "1 234,5" gives
  // 1234.5. "1,234.5" would then hold two decimal points and is refused. Text that does not give a
  // finite number, such as "1e999", also yields nothing, while true counts as 1.
  const Case cases[] = {
      {"1 234,5", 1234.5}, {"1234,5", 1234.5},  {"1'200", 1200.0},     {"1,234.5", std::nullopt},
      {" 7 ", 7.0},        {"\u00A01\u00A0000", 1000.0}, {"-2.5e1", -25.0}, {".5", 0.5},
      {"", std::nullopt},  {Value(), std::nullopt},      {"abc", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"1e999", std::nullopt},    {Value(true), 1.0}, {Value(3), 3.0},
      {Value(2.25), 2.25}, {"—", std::nullopt},          {"1_000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(num(c.value), c.expected) << to_text(c.value);
}

TEST_F(SemanticEventsTest, EventTable) {
  struct Case {
    const char* name;
    FieldChange change;
    const char* event_id;
    const char* label;
    // The block in the semantics wins, so weight_total with block 4 gives 4; a record with block
    // 0, like a change with no semantics, comes out as 1.
    int block;
    bool actionable;
    int priority;
    // "changed" goes with a missing delta; otherwise the delta's sign decides, with "same" for
    // differences inside the tolerance.
    const char* direction;
    std::optional<double> delta;
  };
  // The tolerance applies to the direction and not to the delta: 10 to 10.0005 is "same" yet still
  // reports about 0.0005, while 10 to 10.002 is an increase. Expected deltas are written as
  // subtractions so they carry the same rounding as the computed ones. The event id follows a
  // precedence: the reference group comes before tokens in the field name, and a token such as
  // GUID comes before the weight row, which still supplies the label.
  const Case cases[] = {
      {"weight up", field_change("Масса", 100, 102.5, kWeightTotal), "weight_change", "Масса", 2, true, 35, "increase", 2.5},
      {"within tolerance", field_change("Масса", 10, 10.0005, kWeightTotal), "weight_change", "Масса", 2, true, 35, "same",
       10.0005 - 10},
      {"just over tolerance", field_change("Масса", 10, 10.002, kWeightTotal), "weight_change", "Масса", 2, true, 35,
       "increase", 10.002 - 10},
      {"weight down", field_change("Масса", 10, 9, kWeightTotal), "weight_change", "Масса", 2, true, 35, "decrease", -1.0},
      {"empty piece count is 0", field_change("Кол-во", Value(), 3, kQuantity), "quantity_change", "Количество", 1, true,
       30, "increase", 3.0},
      {"dash piece count is 0", field_change("Кол-во", "—", 3, kQuantity), "quantity_change", "Количество", 1, true, 30,
       "increase", 3.0},
      {"None piece count is 0", field_change("Кол-во", " None ", 3, kQuantity), "quantity_change", "Количество", 1, true, 30,
       "increase", 3.0},
      {"no unit: empty is no number", field_change("Комментарий", Value(), 3), "field_change", "Комментарий", 1, true, 70,
       "changed", std::nullopt},
      {"grouped digits", field_change("Масса", "1 234,5", "1234,5", kWeightTotal), "weight_change", "Масса", 2, true, 35,
       "same", 0.0},
      {"ambiguous digits", field_change("Масса", "1,234.5", 5, kWeightTotal), "weight_change", "Масса", 2, true, 35,
       "changed", std::nullopt},
      {"meta token beats the row", field_change("GUID сборки", 1, 2, kWeightTotal), "meta_change", "Масса", 2, false, 90,
       "increase", 1.0},
      {"reference group beats tokens",
       field_change("GUID", 1, 1, sem("reference_structure", 0, "Справочные данные", "", "reference")),
       "reference_change", "Справочные данные", 1, false, 95, "same", 0.0},
      {"'rev' anywhere", field_change("Weight rev.2", 1, 2, kWeightTotal), "doc_revision", "Масса", 2, false, 10, "increase",
       1.0},
      {"notes as meta", field_change("Примечание", "a", "b", sem("notes", 1, "Примечание", "", "meta")), "meta_change",
       "Примечание", 1, false, 90, "changed", std::nullopt},
      {"notes with another group", field_change("Примечание", "a", "b", sem("notes", 1, "Примечание", "", "identity")),
       "note_change", "Примечание", 1, false, 80, "changed", std::nullopt},
      {"ident code has no row", field_change("Item code", "a", "b", sem("ident_code", 1, "Идентификатор", "", "meta")),
       "meta_change", "Идентификатор", 1, false, 90, "changed", std::nullopt},
      {"drawing token", field_change("Drawing no", "A-1", "A-2"), "drawing_number_change", "Drawing no", 1, false, 20,
       "changed", std::nullopt},
      {"unknown field", field_change("Комментарий", "x", "y"), "field_change", "Комментарий", 1, true, 70, "changed",
       std::nullopt},
      {"nothing at all", FieldChange{}, "field_change", "Поле", 1, true, 70, "changed", std::nullopt},
      {"custom block kept", field_change("Зона", "a", "b", sem("zone", 5, "Зона", "", "x")), "field_change", "Зона", 5, true,
       70, "changed", std::nullopt},
      {"semantic block beats the row's", field_change("Масса", 1, 1, sem("weight_total", 4, "W", "кг", "weight")),
       "weight_change", "Масса", 4, true, 35, "same", 0.0},
      {"resolved when missing", field_change("Вес брутто [кг]", 5, 4), "weight_change", "Масса нетто", 2, true, 35,
       "decrease", -1.0},
      {"resolved with values", field_change("Примечание", "S245", "S345"), "steel_grade_change", "Марка стали", 3, true, 30,
       "changed", std::nullopt},
  };
  for (const Case& c : cases) {
    const SemanticEvent ev = semantic_event_for_change(c.change);
    EXPECT_EQ(ev.event_id, c.event_id) << c.name;
    EXPECT_EQ(ev.label, c.label) << c.name;
    EXPECT_EQ(ev.block_id, c.block) << c.name;
    EXPECT_EQ(ev.actionable, c.actionable) << c.name;
    EXPECT_EQ(ev.priority, c.priority) << c.name;
    EXPECT_EQ(ev.direction, c.direction) << c.name;
    // This has to be an ASSERT, since the delta is dereferenced next. It ends the whole test, so
    // rows after a mismatch are not run.
    ASSERT_EQ(ev.delta.has_value(), c.delta.has_value()) << c.name;
    if (c.delta) {
      EXPECT_DOUBLE_EQ(*ev.delta, *c.delta) << c.name;
    }
    EXPECT_EQ(c.change.semantic_event, std::nullopt) << c.name << ": the change is only read";
  }
}

TEST_F(SemanticEventsTest, EventCarriesTheSemanticsFields) {
  const SemanticEvent ev = semantic_event_for_change(field_change("Масса", 100, 102.5, kWeightTotal));
  EXPECT_EQ(ev.canonical, "weight_total");
  EXPECT_EQ(ev.group, "weight");
  EXPECT_EQ(ev.unit, "кг");
  const SemanticEvent none = semantic_event_for_change(field_change("Комментарий", "x", "y"));
  EXPECT_EQ(none.canonical, "");
  EXPECT_EQ(none.group, "");
  EXPECT_EQ(none.unit, "");
}

TEST_F(SemanticEventsTest, EnrichStoresEventThenMissingSemantics) {
  // Existing semantics stay; a stale event is replaced.
  FieldChange with = field_change("Масса", 1, 2, kWeightTotal);
  with.semantic_event = SemanticEvent{};
  with.semantic_event->event_id = "stale";
  FieldChange& same = enrich_change(with);
  EXPECT_EQ(&same, &with);
  EXPECT_EQ(with.semantic, kWeightTotal);
  EXPECT_EQ(with.semantic_event->event_id, "weight_change");

  // Missing semantics are filled with what the event was computed from (the resolver's memoised object).
  FieldChange without = field_change("Материал", "S355", "S355J2");
  enrich_change(without, "km_kmd");
  ASSERT_TRUE(without.semantic);
  EXPECT_EQ(without.semantic->canonical, "steel_grade");
  // Compares pointers: the resolver hands back the same object for the same four arguments, so
  // equal contents in a new object would fail here.
  EXPECT_EQ(without.semantic, resolve_field_semantics("Материал", "km_kmd", "S355", "S355J2"));
  EXPECT_EQ(without.semantic_event->event_id, "steel_grade_change");

  // Semantics that resolve to none are stored as none.
  FieldChange unknown = field_change("Комментарий", "a", "b");
  enrich_change(unknown);
  EXPECT_EQ(unknown.semantic, nullptr);
  EXPECT_EQ(unknown.semantic_event->event_id, "field_change");

  // An empty record counts as no semantics.
  FieldChange empty = field_change("Масса", 1, 2, std::make_shared<const FieldSemantics>());
  // A record whose canonical name is empty is replaced through the resolver, even though the
  // pointer is not null.
  enrich_change(empty);
  EXPECT_EQ(empty.semantic->canonical, "weight_total");

  std::vector<FieldChange> none;
  EXPECT_TRUE(enrich_changes(none).empty());
  std::vector<FieldChange> list{field_change("Масса", 1, 2), field_change("Кол-во", 1, 2)};
  enrich_changes(list);
  EXPECT_EQ(list[0].semantic_event->event_id, "weight_change");
  EXPECT_EQ(list[1].semantic_event->event_id, "quantity_change");
}

TEST_F(SemanticEventsTest, ActionableChanges) {
  FieldChange stored_no = field_change("Масса", 1, 2, kWeightTotal);
  stored_no.semantic_event = SemanticEvent{};
  stored_no.semantic_event->actionable = false;  // the stored event is believed, not recomputed
  const FieldChange computed = field_change("Масса", 1, 2, kWeightTotal);
  const FieldChange revision = field_change("Ревизия чертежа", "A", "B");
  EXPECT_FALSE(is_actionable_change(stored_no));
  EXPECT_TRUE(is_actionable_change(computed));
  EXPECT_FALSE(is_actionable_change(revision));
  EXPECT_TRUE(is_actionable_change(FieldChange{}));

  const std::vector<FieldChange> list{field_change("Кол-во", 1, 2), revision, field_change("Масса", 1, 2), stored_no};
  // Filtering keeps the order of the input. The stored_no change is built exactly like computed,
  // which is actionable, so only its stored flag can explain its removal.
  const auto kept = actionable_changes(list);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].field, "Кол-во");
  EXPECT_EQ(kept[1].field, "Масса");
  EXPECT_TRUE(actionable_changes({}).empty());
}

// ---- Change texts -------------------------------------------------------------------------------------

TEST_F(SemanticEventsTest, NumberText) {
  struct Case {
    double value;
    const char* unit;
    const char* expected;
  };
  // Pieces are rounded to a whole number with halves going to the even neighbour, so 2.5 gives 2
  // and 3.5 gives 4. Other units keep at most three decimals and lose trailing zeros after the
  // point: 1234.5678 gives 1234.568, 0.0004 gives 0, and 100 stays 100.
  const Case cases[] = {
      {12.5, "кг", "12.5"}, {12, "кг", "12"},   {0.0004, "м²", "0"}, {10, "шт", "10"}, {2.5, "шт", "2"},
      {3.5, "шт", "4"},     {-2.5, "кг", "-2.5"}, {100, "", "100"},  {1.0005, "", "1"}, {1234.5678, "мм", "1234.568"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_num(c.value, c.unit), c.expected) << c.value << " " << c.unit;
}

TEST_F(SemanticEventsTest, ChangeTextTable) {
  const FieldSemanticsPtr length = sem("length", 3, "Длина главного элемента", "мм", "production");
  const FieldSemanticsPtr steel = sem("steel_grade", 3, "Марка стали", "", "production");
  // No event kind is known for "custom", so the record's own label is used, with its outer blanks
  // trimmed.
  FieldChange labelled = field_change("x", 1, 2, sem("custom", 3, " Свой ярлык ", "", "production"));
  struct Case {
    FieldChange change;
    bool with_values;
    const char* expected;
  };
  // The bracketed difference is left out when it lies within the tolerance, as in 120 to 120.0004,
  // or when a side is not a number. Text values are trimmed but keep their form, so 12.0 stays
  // "12.0". If both sides are empty only the label remains; a numeric 0 beside a text prints as
  // nothing, leaving the arrow at the end.
  const Case cases[] = {
      {field_change("Масса", 100, 102.5, kWeightTotal), true, "Масса: 100 → 102.5 кг (+2.5 кг)"},
      {field_change("Масса", 102.5, 100, kWeightTotal), true, "Масса: 102.5 → 100 кг (-2.5 кг)"},
      {field_change("Масса", 100, 102.5, kWeightTotal), false, "Масса"},
      {field_change("Кол-во", Value(), 10, kQuantity), true, "Количество: 0 → 10 шт (+10 шт)"},
      {field_change("Длина", 120, 120.0004, length), true, "Длина: 120 → 120 мм"},
      {field_change("Марка стали", "S245", "S345", steel), true, "Марка стали: S245 → S345"},
      {field_change("Марка стали", "", Value(), steel), true, "Марка стали"},
      {field_change("Марка стали", " C245 ", 12.0, steel), true, "Марка стали: C245 → 12.0"},
      {field_change("Марка стали", "S245", 0, steel), true, "Марка стали: S245 → "},
      {field_change("Комментарий", 1, 2), true, "Комментарий: 1 → 2 (+1)"},
      {labelled, false, "Свой ярлык"},
      {FieldChange{}, false, "Поле"},
  };
  for (const Case& c : cases) EXPECT_EQ(event_display(c.change, c.with_values), c.expected) << c.expected;
}

TEST_F(SemanticEventsTest, StoredEventDecidesTheText) {
  FieldChange c = field_change("Масса", 1, 2, kWeightTotal);
  enrich_change(c);
  c.semantic_event->label = "Из события";
  c.semantic_event->unit = "";
  EXPECT_EQ(event_display(c, true), "Из события: 1 → 2 (+1)");
}

// Taking the list by value lets a braced list be passed inline and leaves the caller's copy
// untouched while enrich_changes works in place.
std::vector<FieldChange> enriched(std::vector<FieldChange> list) {
  enrich_changes(list);
  return list;
}

TEST_F(SemanticEventsTest, SummaryTable) {
  const auto seven = enriched({
      field_change("Площадь покрытия", 1, 2, sem("painting_qty", 4, "S", "м²", "coating")),
      field_change("Масса", 1, 2),
      field_change("Тип покрытия", "A", "B"),
      field_change("Кол-во", 1, 2),
      field_change("Главный профиль", "I20", "I30"),
      field_change("Номер чертежа", "1", "2"),
      field_change("Ревизия чертежа", "A", "B"),
  });
  // Three changes but two labels: the limit and the "(+n)" counter work on distinct labels, so a
  // limit of 0 gives " (+2)" and not " (+3)".
  const auto masses = enriched({field_change("Масса", 1, 2), field_change("Вес нетто", 1, 2), field_change("Weight", 1, 2)});
  const auto service = enriched({field_change("Ревизия чертежа", "A", "B"), field_change("GUID", "a", "b")});
  // Without a stored event a change sorts as 70, though its own event (drawing revision) says 10.
  auto mixed = enriched({field_change("Вес сварки", 1, 2)});
  // Inserted after enriching, because enriched would store an event on it too. It goes in front so
  // that sorting has to move it behind the weld weight.
  mixed.insert(mixed.begin(), field_change("Ревизия чертежа", "A", "B"));

  struct Case {
    const char* name;
    std::vector<FieldChange> changes;
    bool actionable_only;
    std::size_t limit;
    bool with_values;
    std::string expected;
  };
  // The actionable filter runs before the limit is applied: of the seven changes the revision and
  // the drawing number drop out, five labels are left, and no counter follows.
  const Case cases[] = {
      {"nothing", {}, false, 6, false, ""},
      {"seven changes", seven, false, 6, false,
       "Документационная ревизия, Номер чертежа, Главный профиль, Количество, Масса, Тип покрытия (+1)"},
      {"exactly the limit", seven, false, 7, false,
       "Документационная ревизия, Номер чертежа, Главный профиль, Количество, Масса, Тип покрытия, "
       "Площадь покрытия"},
      {"limit 0", masses, false, 0, false, " (+2)"},
      {"equal priorities keep order, equal labels once", masses, false, 6, false, "Масса, Масса нетто"},
      {"actionable only", seven, true, 6, false, "Главный профиль, Количество, Масса, Тип покрытия, Площадь покрытия"},
      {"only service changes", service, true, 6, false, ""},
      {"unenriched sorts as 70", mixed, false, 6, false, "Вес сварки, Документационная ревизия"},
      {"with values", enriched({field_change("Кол-во", 1, 3), field_change("Масса", 100, 102.5)}), false, 6, true,
       "Количество: 1 → 3 шт (+2 шт), Масса: 100 → 102.5 кг (+2.5 кг)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summarize_events(c.changes, c.actionable_only, c.limit, c.with_values), c.expected) << c.name;
  }
}

// The comparison hands changes to the window process as plain data: they survive a binary archive, and
// semantics shared by two changes stay one object.
TEST_F(SemanticEventsTest, FieldChangesSurviveTheWorkerArchive) {
  auto list = enriched({field_change("Масса", 100, 102.5), field_change("масса", "1", Value())});
  list[0].diff = 2.5;
  std::stringstream ss;
  {
    // The scope ends the output archive before reading starts, since a cereal archive is only sure
    // to have written everything once it is destroyed.
    cereal::BinaryOutputArchive out(ss);
    out(list);
  }
  std::vector<FieldChange> back;
  {
    cereal::BinaryInputArchive in(ss);
    in(back);
  }
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].field, "Масса");
  EXPECT_TRUE(values_equal(back[0].new_value, Value(102.5)));
  EXPECT_TRUE(values_equal(back[0].diff, Value(2.5)));
  EXPECT_EQ(*back[0].semantic, *list[0].semantic);
  EXPECT_EQ(back[0].semantic_event, list[0].semantic_event);
  EXPECT_TRUE(back[1].new_value.is_none());
  // cereal writes a shared pointer's object once per archive and later refers to it by id, so both
  // changes must go through one archive to keep this sharing.
  EXPECT_EQ(back[0].semantic, back[1].semantic);  // one shared record, as before
}

}  // namespace
}  // namespace zelpan
