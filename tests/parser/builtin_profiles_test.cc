/*
 * Pins the built-in column profiles against literal expectations, so an edit to a table, its order
 * or its spelling shows up here. The tests read the profiles through get_builtin_profiles(),
 * get_all_profiles() and get_profile(), and through the factory functions that build a fresh
 * profile per call. Much of what is checked is identity: where two profile pointers are compared
 * the object itself must be shared, and where dereferenced profiles are compared only the content
 * must match. The rest covers the JSON round trip and exact Unicode text.
 */
#include "parser/builtin_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.h"

namespace zelpan {
namespace {

// Keeps the order of the given pointers, so comparing the result with a list checks the order of
// the columns as well as their names.
std::vector<std::string> names_of(const std::vector<const ColumnDef*>& columns) {
  std::vector<std::string> out;
  for (const ColumnDef* c : columns) out.push_back(c->name);
  return out;
}

// Pointer subtraction gives the position, which holds only if c points into p.columns itself and
// not into a copy. A null c gives columns.size(), which is one past the last index and so can't
// match an expected key position.
std::size_t index_of(const BOMProfile& p, const ColumnDef* c) {
  return c ? static_cast<std::size_t>(c - p.columns.data()) : p.columns.size();
}

TEST(BuiltinProfilesTest, TableHoldsTheEightProfilesInRegistrationOrder) {
  struct Row {
    const char* id;
    std::size_t columns, computed, blocks;
    const char* version;
    const char* author;
    const char* key_normalization;
    std::size_t key_index;  // position of the key column
    // Names in the order required_columns() returns them; {"mark", "quantity"} does not match the
    // same names reversed.
    std::vector<std::string> required;
    std::size_t weight_columns;
  };
  const Row rows[] = {
      {"km_kmd", 21, 7, 5, "1.0", "BOM Comparator", "strip_only", 0, {"mark", "quantity"}, 4},
      {"km_kmd_simple", 14, 4, 5, "1.0", "BOM Comparator", "strip_only", 1, {"drawing_number", "mark", "quantity"}, 4},
      {"kmd_mto_aveva", 15, 4, 4, "1.1", "BOM Comparator", "strip_only", 3, {"mark", "dp", "quantity"}, 2},
      {"hardware_bom", 13, 0, 3, "1.0", "", "upper", 2, {"kit", "item_name", "quantity", "weight_total"}, 3},
      {"grating_fasteners", 11, 0, 3, "1.0", "", "upper", 4, {"fastener_item_name", "quantity", "weight_total"}, 3},
      {"piping", 11, 0, 4, "1.0", "", "upper", 0, {"position", "dn", "quantity"}, 1},
      {"equipment", 10, 0, 3, "1.0", "", "upper", 0, {"tag_number", "quantity"}, 1},
      {"zhbk", 8, 0, 3, "1.0", "", "upper", 0, {"element_mark", "quantity"}, 2},
  };
  const std::vector<ProfilePtr> list = get_builtin_profiles();
  const ProfileMap map = get_all_profiles();
  // Fatal checks, because the loop indexes rows and map.items() with positions taken from list; a
  // size mismatch would read past the end.
  ASSERT_EQ(list.size(), std::size(rows));
  ASSERT_EQ(map.size(), std::size(rows));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.id);
    const BOMProfile& p = *list[i];
    EXPECT_EQ(p.profile_id, r.id);
    EXPECT_EQ(map.items()[i].first, r.id);
    // Compares pointers: the map and the list must hold the same object, not two equal profiles.
    EXPECT_EQ(map.items()[i].second, list[i]);
    EXPECT_EQ(p.columns.size(), r.columns);
    EXPECT_EQ(p.computed_fields.size(), r.computed);
    EXPECT_EQ(p.comparison_blocks.size(), r.blocks);
    EXPECT_EQ(p.version, r.version);
    EXPECT_EQ(p.author, r.author);
    EXPECT_EQ(p.key_normalization, r.key_normalization);
    EXPECT_EQ(index_of(p, p.key_column()), r.key_index);
    EXPECT_EQ(p.key_column()->role, "key");
    // One check for two rules: exactly one column has the role "key", and its name is the
    // profile's primary_key.
    EXPECT_EQ(names_of(p.columns_by_role("key")), std::vector<std::string>{p.primary_key});
    EXPECT_EQ(names_of(p.required_columns()), r.required);
    EXPECT_EQ(p.columns_by_role("weight").size(), r.weight_columns);
    // An empty JSON object differs from a JSON null, so a block whose rules were left null fails
    // here.
    for (const auto& b : p.comparison_blocks) EXPECT_EQ(b.risk_rules, ordered_json::object());
  }
  // The role counts in the table above cover only "key" and "weight"; the profiles without coating
  // or fire columns are checked by hand.
  EXPECT_TRUE(get_profile("km_kmd_simple")->columns_by_role("coating").empty());
  EXPECT_TRUE(get_profile("kmd_mto_aveva")->columns_by_role("coating").empty());
  EXPECT_TRUE(get_profile("kmd_mto_aveva")->columns_by_role("fire").empty());
}

TEST(BuiltinProfilesTest, EveryProfileSurvivesItsJsonForm) {
  for (const ProfilePtr& p : get_builtin_profiles()) {
    SCOPED_TRACE(p->profile_id);
    const std::string text = p->to_json();
    // Goes out to text and back in through the parser. The object comparison finds lost values;
    // the text comparison also finds a changed order of keys or a field that is written once and
    // left out the next time.
    const BOMProfile back = BOMProfile::from_dict(parse_json_text(text));
    EXPECT_EQ(back, *p);
    EXPECT_EQ(back.to_json(), text);
  }
}

TEST(BuiltinProfilesTest, TextsKeepTheirLookAlikeCharacters) {
  // Spelled with escapes so that a look-alike letter typed into the tables cannot pass unnoticed.
  const std::string em_dash = "\u2014";
  EXPECT_EQ(get_profile("km_kmd")->name, "\u041a\u041c/\u041a\u041c\u0414 " + em_dash + " " +
                                             "\u0421\u0442\u0430\u043b\u044c\u043d\u044b\u0435 "
                                             "\u043a\u043e\u043d\u0441\u0442\u0440\u0443\u043a\u0446\u0438\u0438");
  // "ВОМ" in Cyrillic letters.
  EXPECT_EQ(get_profile("km_kmd_simple")->name,
            "\u041a\u041c/\u041a\u041c\u0414 " + em_dash +
                " \u041f\u0440\u043e\u0441\u0442\u0430\u044f \u0412\u041e\u041c");
  EXPECT_NE(get_profile("zhbk")->name.find(" " + em_dash + " "), std::string::npos);
  // "KMD/MTO" is in Latin letters here, while the two names above use Cyrillic ones, so neither
  // spelling can stand in for the other.
  EXPECT_NE(get_profile("kmd_mto_aveva")->name.find("KMD/MTO " + em_dash + " "), std::string::npos);

  const BOMProfile& km = *get_profile("km_kmd");
  EXPECT_EQ(km.get_column("number")->search_keywords, std::vector<std::string>{"\u2116"});
  EXPECT_EQ(km.get_column("number")->fallback_col, 1);
  EXPECT_EQ(km.get_column("area_total_all")->search_keywords,
            (std::vector<std::string>{"s[\u043c2]", "\u043e\u0431\u0449\u0430\u044f"}));
  // substr counts bytes. Latin S and the space take one each, while a Cyrillic look-alike would
  // fill both bytes in UTF-8 and fail the comparison.
  EXPECT_EQ(km.get_column("area_total_all")->display_label.substr(0, 2), "S ");
  EXPECT_EQ(get_profile("kmd_mto_aveva")->get_column("length")->search_keywords,
            std::vector<std::string>{"lenght(mm)"});
  // Two spellings of one word, with U+0451 and with U+0435, then the Latin "v". The order is
  // compared too.
  EXPECT_EQ(get_profile("zhbk")->get_column("volume")->search_keywords,
            (std::vector<std::string>{"\u043e\u0431\u044a\u0451\u043c", "\u043e\u0431\u044a\u0435\u043c", "v"}));
  EXPECT_EQ(get_profile("hardware_bom")->get_column("quantity")->search_keywords,
            std::vector<std::string>{"\u043a\u043e\u043b\u0438\u0447\u0435\u0441\u0442\u0432\u043e +3%"});
}

TEST(BuiltinProfilesTest, ColumnObjectsAsWritten) {
  struct Case {
    const char* profile;
    const char* column;
    const char* json;
  };
  // The samples differ in which optional keys they carry: "required" only for mark, "sub_keyword"
  // for the two weights, "fallback_col" for the coating column. A key that is not set has to be
  // absent, since the whole text is compared.
  const Case cases[] = {
      {"km_kmd", "mark",
       R"j({"name":"mark","search_keywords":["марка"],"role":"key","required":true,"display_label":"Марка"})j"},
      {"km_kmd", "total_weight_total_all",
       R"j({"name":"total_weight_total_all","search_keywords":["вес","итого","сваркой"],"role":"weight",)j"
       R"j("sub_keyword":"всех","display_label":"Вес со сваркой, Всех","data_type":"float","unit":"кг"})j"},
      {"kmd_mto_aveva", "coating_system2_qty_mq",
       R"j({"name":"coating_system2_qty_mq","search_keywords":["coating system2 qty (mq)"],"role":"area",)j"
       R"j("display_label":"АКЗ площадь 2","data_type":"float","unit":"м²","fallback_col":44})j"},
      {"hardware_bom", "weight_1000",
       R"j({"name":"weight_1000","search_keywords":["чистое","количество"],"role":"weight",)j"
       R"j("sub_keyword":"вес 1000шт","display_label":"Вес 1000 шт","data_type":"float","unit":"кг"})j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // dump() without arguments writes no spaces or line breaks, so the expected strings must stay
    // compact and in the same key order.
    EXPECT_EQ(get_profile(c.profile)->get_column(c.column)->to_dict().dump(), c.json);
  }
  // Index 4 pins the position of the computed field as well as its content.
  EXPECT_EQ(get_profile("km_kmd")->computed_fields[4].to_dict().dump(),
            R"j({"name":"area_total","expression":"area_total_all",)j"
            R"j("display_label":"S общая, Всех (расч.)","unit":"м²"})j");
  EXPECT_EQ(get_profile("kmd_mto_aveva")->computed_fields[1].fallback_expression, "");
}

TEST(BuiltinProfilesTest, LookupsShareTheRegisteredObjects) {
  EXPECT_EQ(get_profile("km_kmd"), get_profile("km_kmd"));
  EXPECT_EQ(get_profile("km_kmd"), get_builtin_profiles().front());
  // The factory's name is not the id: this profile is registered as "zhbk", which is why
  // "reinforced_concrete" finds nothing below.
  EXPECT_EQ(get_profile("zhbk")->name, profile_reinforced_concrete().name);
  // Ids match exactly: other case, a leading space and an empty id give null, with no trimming or
  // folding.
  for (const char* id : {"reinforced_concrete", "KM_KMD", "", " km_kmd"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(get_profile(id), nullptr);
  }

  // Each call returns a separate map, so erasing from a leaves b and later calls at 8 entries. The
  // profiles inside stay shared, as the pointer comparison with get_profile("piping") shows.
  ProfileMap a = get_all_profiles();
  const ProfileMap b = get_all_profiles();
  a.erase("piping");
  EXPECT_EQ(a.size(), 7u);
  EXPECT_EQ(b.size(), 8u);
  EXPECT_EQ(get_all_profiles().size(), 8u);
  EXPECT_EQ(*b.find("piping"), get_profile("piping"));

  // Each factory call builds a fresh, equal profile.
  EXPECT_EQ(profile_km_kmd(), *get_profile("km_kmd"));
  EXPECT_EQ(profile_grating_fasteners(), profile_grating_fasteners());
  // Two profiles must agree on the column at index 8; moving or changing it in one table alone
  // breaks this.
  EXPECT_EQ(profile_grating_fasteners().columns[8], profile_hardware_bom().columns[8]);
}

}  // namespace
}  // namespace zelpan
