/*
 * Builds the constant descriptions of eight kinds of bill-of-materials sheet and serves them from
 * one table. Small row helpers turn positional arguments into records, and each profile factory
 * fills a BOMProfile with them: the words that recognise the header, the key, the columns, the
 * derived values and the comparison blocks. The parts of a profile are tied together by plain
 * strings, since keys and formulas name columns by their text, so a column cannot be renamed
 * alone. The first look-up runs the factories and stores the results under their ids. Later
 * look-ups only hand out shared pointers to those same read-only profiles.
 */
#include "parser/builtin_profiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace zelpan {

namespace {

// The profiles are written as tables: one call per row, arguments in the order of the record's fields.
// Keywords are lower-case fragments of header texts and are matched letter for letter, so the traps are
// kept on purpose: "№" is U+2116, the "s" of "s[м2]" is Latin, "lenght(mm)" is misspelt as in the files.

using std::nullopt;
using Words = std::vector<std::string>;
using Groups = std::vector<Words>;

// Arguments go by position, and role, display_label, data_type and unit are all strings, so two
// swapped values still compile; check a new row against this order. The strings are taken by value
// and moved on, so a row's temporaries are not copied again. Pass nullopt for sub_keyword when the
// heading has no second-row text to tell it apart, and for fallback_col when the column has no
// fixed number.
ColumnDef col(std::string name, Words search_keywords, std::optional<std::string> sub_keyword, std::string role,
              bool required, std::string display_label, std::string data_type, std::string unit,
              std::optional<std::int64_t> fallback_col) {
  ColumnDef c;
  c.name = std::move(name);
  c.search_keywords = std::move(search_keywords);
  c.sub_keyword = std::move(sub_keyword);
  c.role = std::move(role);
  c.required = required;
  c.display_label = std::move(display_label);
  c.data_type = std::move(data_type);
  c.unit = std::move(unit);
  c.fallback_col = fallback_col;
  return c;
}

// Both formulas are stored as text and nothing is evaluated here, so a misspelt column name
// compiles. Names inside them must match the column names of the same profile. The fallback comes
// second, before the label, which is easy to mix up because all five arguments are strings.
ComputedField computed(std::string name, std::string expression, std::string fallback_expression,
                       std::string display_label, std::string unit) {
  ComputedField f;
  f.name = std::move(name);
  f.expression = std::move(expression);
  f.fallback_expression = std::move(fallback_expression);
  f.display_label = std::move(display_label);
  f.unit = std::move(unit);
  return f;
}

// The nesting of field_patterns carries meaning: {{"вес", "нетто"}} is one pattern of two words,
// while {{"вес"}, {"нетто"}} is two patterns of one word each.
ComparisonBlock block(std::int64_t block_id, std::string block_name, Groups field_patterns) {
  ComparisonBlock b;
  b.block_id = block_id;
  b.block_name = std::move(block_name);
  b.field_patterns = std::move(field_patterns);
  return b;
}

// The required words are one flat list, while any_of_keywords is a list of word groups, so the two
// take different brace depths. In the profiles below has_sub_row is true exactly where some column
// has a sub_keyword (km_kmd, hardware_bom, grating_fasteners); keep the two in step when a column
// gains or loses one.
HeaderDetect header(Words required_keywords, Groups any_of_keywords, bool has_sub_row) {
  HeaderDetect h;
  h.required_keywords = std::move(required_keywords);
  h.any_of_keywords = std::move(any_of_keywords);
  h.has_sub_row = has_sub_row;
  return h;
}

// Shared by piping, equipment and zhbk.
ColumnDef quantity_column() {
  // The column is required, unlike the weight below. km_kmd spells out an identical row of its
  // own, so an edit here does not reach it.
  return col("quantity", {"кол-во", "количество"}, nullopt, "quantity", true, "Кол-во", "float", "шт", nullopt);
}
ColumnDef weight_column() {
  // Optional, so a sheet without weights still fits the three profiles.
  return col("weight", {"масса", "вес"}, nullopt, "weight", false, "Масса", "float", "кг", nullopt);
}

// Shared by hardware_bom and grating_fasteners: the "+3%" quantity and weight.
ColumnDef plus3_quantity_column() {
  // The heading "количество +3%" stands over both a count and a weight, so this row and the next
  // have the same search keyword and differ only by the sub keyword: "кол-во" here, "вес всех"
  // there. Dropping either sub keyword would leave both rows describing one heading.
  return col("quantity", {"количество +3%"}, "кол-во", "quantity", true, "Кол-во +3%", "float", "шт", nullopt);
}
ColumnDef plus3_weight_column() {
  // The search word really is the quantity heading, because the weight sits beneath it in the
  // second header row. Unlike weight_column, this one is required.
  return col("weight_total", {"количество +3%"}, "вес всех", "weight", true, "Вес +3%", "float", "кг", nullopt);
}

}  // namespace

// The fullest of the steel profiles: its weights and areas are spread over a two-row header, where
// the upper row names the measure and the lower one says whether the figure is for one piece ("1
// шт") or for all ("всех").
BOMProfile profile_km_kmd() {
  BOMProfile p;
  // This id becomes the key in the table and the text that get_profile looks for, so it has to
  // differ from the ids of the other factories.
  p.profile_id = "km_kmd";
  p.name = "КМ/КМД — Стальные конструкции";
  p.description = "Ведомость металлоконструкций: марки, DP, габариты, профили, вес нетто/со сваркой, АКЗ, ОГЗ.";
  p.version = "1.0";
  p.author = "BOM Comparator";
  // The six groups are two spellings of the quantity heading times three partners ("dp", "масса",
  // "вес"): 2 x 3 = 6. A further spelling of the quantity would need three more groups.
  p.header_detect = header({"марка"},
                           {{"кол-во", "dp"},
                            {"количество", "dp"},
                            {"кол-во", "масса"},
                            {"количество", "масса"},
                            {"кол-во", "вес"},
                            {"количество", "вес"}},
                           true);
  // Must be the name of a column in the list below, and that column is the one with the role
  // "key". The same pairing holds in the other profiles, so change the name and the key together.
  p.primary_key = "mark";
  // The three profiles keyed on "mark" use this value and the five others use "upper", so marks
  // are normalised by one rule whichever steel list they come from.
  p.key_normalization = "strip_only";
  // Weight columns come in pairs with equal search keywords: {"вес", "нетто"} serves both
  // weight_total_1 and weight_total_all, and only "1 шт" or "всех" separates them. Of these
  // columns just "number" has a fallback column number. Stems such as "габарит" and "огнестойк"
  // stop before the ending so that inflected headings still contain them.
  p.columns = {
      col("mark", {"марка"}, nullopt, "key", true, "Марка", "str", "", nullopt),
      col("dp", {"dp"}, nullopt, "identity", false, "DP", "str", "", nullopt),
      col("quantity", {"кол-во", "количество"}, nullopt, "quantity", true, "Кол-во", "float", "шт", nullopt),
      col("number", {"№"}, nullopt, "identity", false, "№ п/п", "str", "", 1),
      col("axis", {"ряд/ось", "ось"}, nullopt, "identity", false, "Ряд/Ось", "str", "", nullopt),
      col("element_name", {"название"}, nullopt, "identity", false, "Название элемента", "str", "", nullopt),
      col("sheet_number", {"номер", "листа"}, nullopt, "identity", false, "Номер листа", "str", "", nullopt),
      col("drawing_number", {"номер", "чертежа"}, nullopt, "identity", false, "Номер чертежа", "str", "", nullopt),
      col("revision", {"ревизия"}, nullopt, "identity", false, "Ревизия", "str", "", nullopt),
      col("dimensions", {"габарит"}, nullopt, "dimension", false, "Габариты", "str", "", nullopt),
      col("main_profile", {"главный", "профиль"}, nullopt, "dimension", false, "Главный профиль", "str", "", nullopt),
      col("weight_total_1", {"вес", "нетто"}, "1 шт", "weight", false, "Вес нетто, 1 шт", "float", "кг", nullopt),
      col("weight_total_all", {"вес", "нетто"}, "всех", "weight", false, "Вес нетто, Всех", "float", "кг", nullopt),
      col("total_weight_total_1", {"вес", "итого", "сваркой"}, "1 шт", "weight", false, "Вес со сваркой, 1 шт",
          "float", "кг", nullopt),
      col("total_weight_total_all", {"вес", "итого", "сваркой"}, "всех", "weight", false, "Вес со сваркой, Всех",
          "float", "кг", nullopt),
      col("coating_type", {"тип", "лкп"}, nullopt, "coating", false, "Тип ЛКП", "str", "", nullopt),
      col("ral_color", {"ral"}, nullopt, "coating", false, "RAL", "str", "", nullopt),
      col("fire_limit", {"огнестойк"}, nullopt, "fire", false, "Огнестойкость", "str", "", nullopt),
      col("area_total_all", {"s[м2]", "общая"}, "всех", "area", false, "S общая, Всех", "float", "м²", nullopt),
      col("akz_area_total_all", {"s[м2]", "акз"}, "всех", "area", false, "S АКЗ, Всех", "float", "м²", nullopt),
      col("primer_area_total_all", {"грунт"}, "всех", "area", false, "S грунт, Всех", "float", "м²", nullopt),
  };
  // For weights, the first formula takes the column the sheet gives and the second derives the
  // same figure from its partner. With quantity 4 and a net weight of 100 for all, one piece is
  // 100 / 4 = 25; starting from 25 per piece, the total is 25 * 4 = 100. Areas have no per-piece
  // column to derive from, so they only pass on the total.
  p.computed_fields = {
      computed("weight_per_item", "weight_total_1", "weight_total_all / quantity", "Вес нетто, 1 шт (расч.)", "кг"),
      computed("weight_total", "weight_total_all", "weight_total_1 * quantity", "Вес нетто, всех (расч.)", "кг"),
      computed("total_weight_per_item", "total_weight_total_1", "total_weight_total_all / quantity",
               "Вес со сваркой, 1 шт (расч.)", "кг"),
      computed("total_weight_total", "total_weight_total_all", "total_weight_total_1 * quantity",
               "Вес со сваркой, Всех (расч.)", "кг"),
      computed("area_total", "area_total_all", "", "S общая, Всех (расч.)", "м²"),
      computed("akz_area_total", "akz_area_total_all", "", "S АКЗ, Всех (расч.)", "м²"),
      computed("primer_area_total", "primer_area_total_all", "", "S грунт, Всех (расч.)", "м²"),
  };
  // A pattern need not belong to a column: "длина" and "bxhxl" occur in no row above, yet are
  // assigned to block 3. Block 2 asks for a second word beside "вес", which keeps the per-metre
  // headings "вес 1п/м" and "вес 1 п/м" out of it and in block 3. Those two differ only by a space
  // and both are needed, because matching is literal.
  p.comparison_blocks = {
      block(1, "Документация / Идентификация",
            {{"марка"}, {"dp"}, {"ось"}, {"номер", "чертежа"}, {"номер", "листа"}, {"ревизия"}, {"кол-во"},
             {"количество"}}),
      block(2, "Масса", {{"вес", "нетто"}, {"вес", "итого"}, {"вес", "сваркой"}}),
      block(3, "Конструктив / Передел",
            {{"габарит"}, {"профиль"}, {"длина"}, {"bxhxl"}, {"вес 1п/м"}, {"вес 1 п/м"}, {"фактич"}, {"лист", "эл"}}),
      block(4, "Покрытие / АКЗ", {{"тип", "лкп"}, {"ral"}, {"акз"}, {"s[м2]"}, {"грунт"}}),
      block(5, "Огнезащита",
            {{"предел", "огнестойкости"}, {"огз"}, {"огн"}, {"r15"}, {"r30"}, {"r45"}, {"r60"}, {"r90"}, {"r120"}}),
  };
  return p;
}

// The one-row counterpart of km_kmd. It reuses that profile's column names for marks and weights,
// so the weight formulas read the same in both, although the headings they come from differ.
BOMProfile profile_km_kmd_simple() {
  BOMProfile p;
  p.profile_id = "km_kmd_simple";
  p.name = "КМ/КМД — Простая ВОМ";
  p.description =
      "Простая ведомость отправочных марок: чертёж, марка, наименование, количество, масса марки/всех, профиль, "
      "ОГЗ и габариты.";
  p.version = "1.0";
  p.author = "BOM Comparator";
  // Six required words make this much stricter than km_kmd, which requires "марка" alone. The
  // groups are two spellings of the quantity times three pairs: "масса" with "профиль", "вес" with
  // "профиль", and "масса" with "огз".
  p.header_detect = header({"чертеж", "марка", "наименование", "длина", "высота", "ширина"},
                           {{"кол-во", "масса", "профиль"},
                            {"количество", "масса", "профиль"},
                            {"кол-во", "вес", "профиль"},
                            {"количество", "вес", "профиль"},
                            {"кол-во", "масса", "огз"},
                            {"количество", "масса", "огз"}},
                           false);
  p.primary_key = "mark";
  p.key_normalization = "strip_only";
  // The sheet has one mass per mark and one for all, so the net and the welded columns are
  // described by the same keywords: {"масса", "марки"} for one piece, {"масса", "всех"} for the
  // total. With no sub row, the distinguishing word has to be among the search keywords instead of
  // in sub_keyword.
  p.columns = {
      col("drawing_number", {"чертеж"}, nullopt, "identity", true, "Номер чертежа", "str", "", nullopt),
      col("mark", {"марка"}, nullopt, "key", true, "Марка", "str", "", nullopt),
      col("element_name", {"наименование"}, nullopt, "identity", false, "Название элемента", "str", "", nullopt),
      col("quantity", {"кол-во"}, nullopt, "quantity", true, "Кол-во", "float", "шт", nullopt),
      col("weight_total_1", {"масса", "марки"}, nullopt, "weight", false, "Вес / шт", "float", "кг", nullopt),
      col("weight_total_all", {"масса", "всех"}, nullopt, "weight", false, "Вес / все", "float", "кг", nullopt),
      col("total_weight_total_1", {"масса", "марки"}, nullopt, "weight", false, "Вес со сваркой / шт", "float", "кг",
          nullopt),
      col("total_weight_total_all", {"масса", "всех"}, nullopt, "weight", false, "Вес со сваркой / все", "float",
          "кг", nullopt),
      col("main_profile", {"профиль"}, nullopt, "dimension", false, "Главный профиль", "str", "", nullopt),
      col("fire_limit", {"огз"}, nullopt, "fire", false, "ОГЗ", "str", "", nullopt),
      col("length", {"длина"}, nullopt, "dimension", false, "Длина", "float", "мм", nullopt),
      col("height", {"высота"}, nullopt, "dimension", false, "Высота", "float", "мм", nullopt),
      col("width", {"ширина"}, nullopt, "dimension", false, "Ширина", "float", "мм", nullopt),
      col("akz_area_total_all", {"акз"}, nullopt, "area", false, "S АКЗ, Всех", "float", "м²", nullopt),
  };
  // Each weight can be had from its partner through quantity: 12.5 per mark and 4 marks give 12.5
  // * 4 = 50, and 50 / 4 gives 12.5 back.
  p.computed_fields = {
      computed("weight_per_item", "weight_total_1", "weight_total_all / quantity", "Вес / шт", "кг"),
      computed("weight_total", "weight_total_all", "weight_total_1 * quantity", "Вес / все", "кг"),
      computed("total_weight_per_item", "total_weight_total_1", "total_weight_total_all / quantity",
               "Вес со сваркой / шт", "кг"),
      computed("total_weight_total", "total_weight_total_all", "total_weight_total_1 * quantity",
               "Вес со сваркой / все", "кг"),
  };
  // Ids and names repeat those of km_kmd, so a given block number means the same subject in both
  // lists. Keep them aligned when a block is added or renumbered.
  p.comparison_blocks = {
      block(1, "Документация / Идентификация",
            {{"марка"}, {"чертеж"}, {"наименование"}, {"кол-во"}, {"количество"}}),
      block(2, "Масса", {{"масса"}, {"вес"}}),
      block(3, "Конструктив / Передел", {{"профиль"}, {"длина"}, {"высота"}, {"ширина"}}),
      block(4, "Покрытие / АКЗ", {{"акз"}}),
      block(5, "Огнезащита", {{"огз"}}),
  };
  return p;
}

BOMProfile profile_kmd_mto_aveva() {
  BOMProfile p;
  p.profile_id = "kmd_mto_aveva";
  p.name = "KMD/MTO — позиционная англоязычная форма";
  p.description =
      "Позиционная MTO/Shop Drawing ведомость: Mark, Position, qty, Weight(kg), Shop Drawing Name, Revision, "
      "coating/painting qty.";
  p.version = "1.1";
  p.author = "BOM Comparator";
  // The four groups hold one fragment each. "номер чертежа" is a single fragment including its
  // space, unlike the pair {"номер", "чертежа"} in km_kmd, whose words are separate.
  p.header_detect =
      header({"mark", "position"}, {{"qty"}, {"weight(kg)"}, {"shop drawing name"}, {"номер чертежа"}}, false);
  p.primary_key = "mark";
  p.key_normalization = "strip_only";
  // The last argument is the column's fixed number in the form. Numbers run 1 to 8, then 11 to 13,
  // then 44 to 46; the gaps are sheet columns with no entry here, so do not close them up. Both
  // weight rows share heading and number 11, because the form gives a single weight that serves as
  // net and as welded. If the form's layout changes, these numbers have to move with it.
  p.columns = {
      col("number", {"№"}, nullopt, "identity", false, "№", "str", "", 1),
      col("drawing_number", {"shop drawing name"}, nullopt, "identity", false, "Номер чертежа", "str", "", 2),
      col("revision", {"shop drawing revision number"}, nullopt, "identity", false, "Ревизия", "str", "", 3),
      col("mark", {"mark"}, nullopt, "key", true, "Марка", "str", "", 4),
      col("dp", {"position"}, nullopt, "identity", true, "DP/Position", "str", "", 5),
      col("quantity", {"qty"}, nullopt, "quantity", true, "Кол-во", "float", "шт", 6),
      col("element_name", {"material description detail"}, nullopt, "identity", false, "Элемент", "str", "", 7),
      col("length", {"lenght(mm)"}, nullopt, "dimension", false, "Длина", "float", "мм", 8),
      col("total_weight_total_1", {"weight(kg)"}, nullopt, "weight", false, "Вес со сваркой, 1 шт", "float", "кг",
          11),
      col("weight_total_1", {"weight(kg)"}, nullopt, "weight", false, "Вес нетто, 1 шт", "float", "кг", 11),
      col("coating_system1_qty_mq", {"coating system1 qty (mq)"}, nullopt, "area", false, "АКЗ площадь 1", "float",
          "м²", 12),
      col("painting_qty_mq", {"painting qty (mq)"}, nullopt, "area", false, "Площадь окраски", "float", "м²", 13),
      col("coating_system2_qty_mq", {"coating system2 qty (mq)"}, nullopt, "area", false, "АКЗ площадь 2", "float",
          "м²", 44),
      col("sp_drawing_name", {"sp drawing name"}, nullopt, "identity", false, "SP Drawing Name", "str", "", 45),
      col("sp_drawing_revision", {"sp drawing revision number"}, nullopt, "identity", false, "SP Drawing Revision",
          "str", "", 46),
  };
  // The form has no column for the weight of all pieces, so the totals are products in the first
  // formula and not, as in km_kmd, a fallback. A weight of 12.5 with quantity 4 gives 50. Net and
  // welded results agree, since both start from the same sheet column.
  p.computed_fields = {
      computed("weight_per_item", "weight_total_1", "", "Вес нетто, 1 шт (расч.)", "кг"),
      computed("weight_total", "weight_total_1 * quantity", "", "Вес нетто, всех (расч.)", "кг"),
      computed("total_weight_per_item", "total_weight_total_1", "", "Вес со сваркой, 1 шт (расч.)", "кг"),
      computed("total_weight_total", "total_weight_total_1 * quantity", "", "Вес со сваркой, всех (расч.)", "кг"),
  };
  // Blocks 1 to 4 carry the same subjects as in the other two steel profiles; there is no block 5
  // because the form has no fire-protection column. "length" stands beside the misspelt
  // "lenght(mm)" because neither text contains the other.
  p.comparison_blocks = {
      block(1, "Документация / Идентификация",
            {{"mark"}, {"position"}, {"shop drawing name"}, {"shop drawing revision number"}, {"sp drawing name"},
             {"sp drawing revision number"}, {"abs", "draw"}, {"abs", "rev"}}),
      block(2, "Масса", {{"weight(kg)"}, {"weight"}}),
      block(3, "Конструктив / Передел", {{"material description detail"}, {"lenght(mm)"}, {"length"}}),
      block(4, "Покрытие / АКЗ",
            {{"painting qty"}, {"coating system1 qty"}, {"coating system2 qty"}, {"painting system"},
             {"coating system"}}),
  };
  return p;
}

BOMProfile profile_hardware_bom() {
  BOMProfile p;
  p.profile_id = "hardware_bom";
  p.name = "Метизы";
  p.description = "Ведомость метизов: комплект, наименование, стандарт, +3% количество и вес.";
  p.version = "1.0";
  // "стандарт" is what separates this list from the grating one: "комплект" is also a fragment of
  // that profile's "комплекта", so it could not do so alone.
  p.header_detect = header({"комплект", "стандарт"}, {{"наименование"}, {"диаметр"}, {"длина"}}, true);
  p.primary_key = "item_name";
  // One item name can recur in several kits, standards or strength classes, so the name alone does
  // not identify a row. Each entry must be the name of a column below.
  p.secondary_keys = {"kit", "standard", "strength_class"};
  p.key_normalization = "upper";
  // Three columns sit under the heading {"чистое", "количество"} and are told apart by the sub
  // keyword alone. weight_1000 is the weight of a thousand pieces, not of one: at 50 kg per 1000,
  // 200 pieces weigh 10 kg. The +3% figures are read from the sheet, not worked out here, and they
  // are the required ones, while the clean quantity is optional.
  p.columns = {
      col("number", {"№"}, nullopt, "identity", false, "№", "str", "", nullopt),
      col("kit", {"комплект"}, nullopt, "identity", true, "Комплект", "str", "", nullopt),
      col("item_name", {"наименование"}, nullopt, "key", true, "Наименование", "str", "", nullopt),
      col("standard", {"стандарт"}, nullopt, "identity", false, "Стандарт", "str", "", nullopt),
      col("strength_class", {"класс", "прочности"}, nullopt, "identity", false, "Класс прочности", "str", "", nullopt),
      col("qty_clean", {"чистое", "количество"}, "кол-во", "quantity", false, "Чистое кол-во", "float", "шт", nullopt),
      col("weight_1000", {"чистое", "количество"}, "вес 1000шт", "weight", false, "Вес 1000 шт", "float", "кг",
          nullopt),
      col("weight_clean_total", {"чистое", "количество"}, "вес всех", "weight", false, "Чистый вес всех", "float",
          "кг", nullopt),
      plus3_quantity_column(),
      plus3_weight_column(),
      col("package_thickness", {"толщина", "пакета"}, nullopt, "dimension", false, "Толщина пакета", "str", "",
          nullopt),
      col("coating_type", {"покрытие"}, nullopt, "coating", false, "Покрытие", "str", "", nullopt),
      col("note", {"примечание"}, nullopt, "info", false, "Примечание", "str", "", nullopt),
  };
  // The fragment "количество" occurs in both the clean and the +3% headings, so one pattern covers
  // the two groups of columns.
  p.comparison_blocks = {
      block(1, "Идентификация", {{"комплект"}, {"наименование"}, {"стандарт"}, {"класс", "прочности"}}),
      block(2, "Количество / Масса", {{"количество"}, {"вес"}}),
      block(3, "Покрытие / Прочее", {{"покрытие"}, {"примечание"}, {"толщина", "пакета"}}),
  };
  return p;
}

BOMProfile profile_grating_fasteners() {
  BOMProfile p;
  p.profile_id = "grating_fasteners";
  p.name = "Крепёж решётчатого настила";
  p.description = "Комплекты и состав крепежа настила, приоритет по +3% количеству и весу.";
  p.version = "1.0";
  p.header_detect = header({"наименование", "комплекта"}, {{"состав", "крепежа"}, {"покрытие"}}, true);
  // The row is identified by the fastener, not by the kit; kit_name is the secondary key because
  // the same fastener can belong to several kits.
  p.primary_key = "fastener_item_name";
  p.secondary_keys = {"kit_name"};
  p.key_normalization = "upper";
  // Two levels share this table. The kit_qty_ columns count whole kits and have no sub keyword;
  // the item columns describe one fastener within a kit and need the sub keyword to choose among
  // count, weight of one piece and weight of all. Unlike weight_1000 in hardware_bom,
  // item_weight_each is per single piece, so the two must not be compared without dividing by
  // 1000.
  p.columns = {
      col("number", {"№"}, nullopt, "identity", false, "№", "str", "", nullopt),
      col("kit_name", {"наименование", "комплекта"}, nullopt, "identity", false, "Комплект", "str", "", nullopt),
      col("kit_qty_clean", {"чистое"}, nullopt, "quantity", false, "Чистое кол-во комплекта", "float", "шт", nullopt),
      col("kit_qty_plus3", {"количество +3%"}, nullopt, "quantity", false, "Кол-во комплекта +3%", "float", "шт",
          nullopt),
      col("fastener_item_name", {"состав", "крепежа"}, nullopt, "key", true, "Состав крепежа", "str", "", nullopt),
      col("item_qty_clean", {"чистое", "количество"}, "кол-во", "quantity", false, "Чистое кол-во", "float", "шт",
          nullopt),
      col("item_weight_each", {"чистое", "количество"}, "вес 1 шт", "weight", false, "Вес 1 шт", "float", "кг",
          nullopt),
      col("item_weight_clean_total", {"чистое", "количество"}, "вес всех", "weight", false, "Чистый вес всех",
          "float", "кг", nullopt),
      plus3_quantity_column(),
      plus3_weight_column(),
      col("coating_type", {"покрытие"}, nullopt, "coating", false, "Покрытие", "str", "", nullopt),
  };
  p.comparison_blocks = {
      block(1, "Идентификация", {{"комплекта"}, {"состав", "крепежа"}}),
      block(2, "Количество / Масса", {{"количество"}, {"вес"}}),
      block(3, "Покрытие", {{"покрытие"}}),
  };
  return p;
}

BOMProfile profile_piping() {
  BOMProfile p;
  p.profile_id = "piping";
  p.name = "Трубопроводы";
  p.description = "Ведомость трубопроводных элементов: позиция, DN, PN, материал, длина.";
  p.version = "1.0";
  p.header_detect = header({"позиция"}, {{"dn"}, {"диаметр"}, {"ду"}}, false);
  p.primary_key = "position";
  p.key_normalization = "upper";
  // Keyword lists such as "dn", "ду", "диаметр" gather Latin, Cyrillic and spelt-out names of one
  // measure. Length is in metres here, whereas the steel profiles that have a length column use
  // millimetres. "изоляци" is cut before its ending so that it fits both "изоляция" and
  // "изоляции".
  p.columns = {
      col("position", {"позиция"}, nullopt, "key", true, "Позиция", "str", "", nullopt),
      col("line_number", {"номер", "линии"}, nullopt, "identity", false, "Номер линии", "str", "", nullopt),
      col("dn", {"dn", "ду", "диаметр"}, nullopt, "dimension", true, "DN", "str", "", nullopt),
      col("pn", {"pn", "ру", "давление"}, nullopt, "dimension", false, "PN", "str", "", nullopt),
      col("material", {"материал", "сталь"}, nullopt, "identity", false, "Материал", "str", "", nullopt),
      col("description", {"описание", "наименование"}, nullopt, "identity", false, "Наименование", "str", "",
          nullopt),
      quantity_column(),
      col("length", {"длина"}, nullopt, "dimension", false, "Длина", "float", "м", nullopt),
      weight_column(),
      col("insulation_type", {"тип", "изоляци"}, nullopt, "coating", false, "Тип изоляции", "str", "", nullopt),
      col("insulation_thickness", {"толщина", "изоляци"}, nullopt, "coating", false, "Толщина изоляции", "float",
          "мм", nullopt),
  };
  // Length is grouped with mass here, not with the construction data as in the steel profiles.
  p.comparison_blocks = {
      block(1, "Идентификация", {{"позиция"}, {"номер", "линии"}, {"материал"}, {"описание"}}),
      block(2, "Масса / Длина", {{"масса"}, {"вес"}, {"длина"}}),
      block(3, "Конструктив", {{"dn"}, {"ду"}, {"pn"}, {"ру"}, {"диаметр"}, {"давление"}}),
      block(4, "Изоляция", {{"изоляци"}}),
  };
  return p;
}

BOMProfile profile_equipment() {
  BOMProfile p;
  p.profile_id = "equipment";
  p.name = "Оборудование";
  p.description = "Ведомость оборудования: tag number, тип, мощность, масса.";
  p.version = "1.0";
  p.header_detect = header({"tag"}, {{"наименование"}, {"описание"}, {"тип"}}, false);
  p.primary_key = "tag_number";
  p.key_normalization = "upper";
  // Voltage is kept as text while power is a number: a value such as 220/380 is not one number and
  // would be lost as a float.
  p.columns = {
      col("tag_number", {"tag", "тег"}, nullopt, "key", true, "Tag Number", "str", "", nullopt),
      col("equipment_name", {"наименование", "название"}, nullopt, "identity", false, "Наименование", "str", "",
          nullopt),
      col("equipment_type", {"тип"}, nullopt, "identity", false, "Тип оборудования", "str", "", nullopt),
      col("manufacturer", {"производитель", "завод"}, nullopt, "identity", false, "Производитель", "str", "", nullopt),
      col("model", {"модель"}, nullopt, "identity", false, "Модель", "str", "", nullopt),
      quantity_column(),
      weight_column(),
      col("power", {"мощность"}, nullopt, "dimension", false, "Мощность", "float", "кВт", nullopt),
      col("voltage", {"напряжение"}, nullopt, "dimension", false, "Напряжение", "str", "", nullopt),
      col("location", {"расположение", "помещение", "зона"}, nullopt, "identity", false, "Расположение", "str", "",
          nullopt),
  };
  // "габарит", "давление" and "температура" have no column above; they place such headings in a
  // block when a sheet has them.
  p.comparison_blocks = {
      block(1, "Идентификация", {{"tag"}, {"наименование"}, {"тип"}, {"производитель"}, {"модель"}}),
      block(2, "Масса / Габариты", {{"масса"}, {"вес"}, {"габарит"}}),
      block(3, "Технические характеристики", {{"мощность"}, {"напряжение"}, {"давление"}, {"температура"}}),
  };
  return p;
}

// The id is "zhbk", unlike the function's name, so get_profile("zhbk") finds this profile and
// get_profile("reinforced_concrete") returns null.
BOMProfile profile_reinforced_concrete() {
  BOMProfile p;
  p.profile_id = "zhbk";
  p.name = "ЖБК — Железобетонные конструкции";
  p.description = "Ведомость ЖБК: тип элемента, класс бетона, армирование, масса.";
  p.version = "1.0";
  p.header_detect = header({"элемент"}, {{"бетон"}, {"класс"}, {"армир"}}, false);
  p.primary_key = "element_mark";
  p.key_normalization = "upper";
  // "элемент" appears in both the mark and the type heading, so the second word, "марка" or "тип",
  // decides between them. rebar_total has the role "weight" too, but it is the reinforcement used,
  // separate from the element's own mass in weight_column.
  p.columns = {
      col("element_mark", {"марка", "элемент"}, nullopt, "key", true, "Марка элемента", "str", "", nullopt),
      col("element_type", {"тип", "элемент"}, nullopt, "identity", false, "Тип элемента", "str", "", nullopt),
      col("concrete_class", {"класс", "бетон"}, nullopt, "dimension", false, "Класс бетона", "str", "", nullopt),
      // "объём" with "ё", "объем" with "е", and the Latin letter "v".
      col("volume", {"объём", "объем", "v"}, nullopt, "dimension", false, "Объём бетона", "float", "м³", nullopt),
      col("rebar_total", {"армат", "расход"}, nullopt, "weight", false, "Расход арматуры", "float", "кг", nullopt),
      quantity_column(),
      weight_column(),
      col("dimensions", {"габарит", "размер"}, nullopt, "dimension", false, "Габариты", "str", "", nullopt),
  };
  // Reinforcement is compared as construction data in block 3, although its column has the weight
  // role.
  p.comparison_blocks = {
      block(1, "Идентификация", {{"марка"}, {"тип"}, {"элемент"}}),
      block(2, "Масса / Объём", {{"масса"}, {"вес"}, {"объём"}, {"объем"}}),
      block(3, "Конструктив", {{"класс", "бетон"}, {"армат"}, {"габарит"}, {"размер"}}),
  };
  return p;
}

namespace {

// Filled once, by the first caller, before any look-up can read it (a function-local static), and never
// changed afterwards.
const ProfileMap& builtin_table() {
  // The language lets one thread run this initialiser while others wait, which is why later reads
  // need no lock. If a factory throws, the table counts as not built and the next caller tries
  // again.
  static const ProfileMap table = [] {
    using Factory = BOMProfile (*)();
    // The array order becomes the table order, so append or move entries with care. A new profile
    // is invisible to the look-ups until its factory is listed here.
    constexpr Factory kFactories[] = {
        profile_km_kmd,       profile_km_kmd_simple, profile_kmd_mto_aveva, profile_hardware_bom,
        profile_grating_fasteners, profile_piping,  profile_equipment,     profile_reinforced_concrete,
    };
    ProfileMap map;
    for (Factory factory : kFactories) {
      // Sharing a const profile lets callers keep it as long as they like without being able to
      // change it for others.
      auto profile = std::make_shared<const BOMProfile>(factory());
      // The id is copied out first because the next line moves the pointer away. Reading
      // profile->profile_id within that same call could happen after the move, as argument order
      // is not fixed, and would then go through a null pointer.
      const std::string id = profile->profile_id;
      map.set(id, std::move(profile));
    }
    return map;
  }();
  return table;
}

}  // namespace

// Returning by value copies the map's ids and pointers; the profiles themselves are shared with
// the table, not duplicated.
ProfileMap get_all_profiles() { return builtin_table(); }

ProfilePtr get_profile(std::string_view profile_id) {
  // The table's keys are std::string, so the view is copied into one for the search. The pointer
  // found stays valid because the table is never altered after it is built.
  const ProfilePtr* p = builtin_table().find(std::string(profile_id));
  // Returns a shared pointer of the caller's own, or null for an unknown id, so check the result
  // before use: "piping" is found, "Piping" is not.
  return p ? *p : nullptr;
}

std::vector<ProfilePtr> get_builtin_profiles() {
  std::vector<ProfilePtr> out;
  // Each push_back copies a pointer and so adds an owner; the table keeps its own.
  for (const auto& [id, profile] : builtin_table()) out.push_back(profile);
  return out;
}

}  // namespace zelpan
