#include "core/value.h"

#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/variant.hpp>

#include <sstream>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/numbers.h"

namespace zelpan {
namespace {

TEST(ValueTest, TextFormFollowsTheSystemLayout) {
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {Value(12), "12"},
      {Value(-7), "-7"},
      {Value(12.0), "12.0"},
      {Value(100000.0), "100000.0"},
      {Value(1e16), "1e+16"},
      {Value(1.5e16), "1.5e+16"},
      {Value(9999999999999998.0), "9999999999999998.0"},
      {Value(1e-05), "1e-05"},
      {Value(0.0001), "0.0001"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value(-0.0), "-0.0"},
      {Value(2.5), "2.5"},
      {Value(123456.789), "123456.789"},
      {Value(1e300), "1e+300"},
      {Value(-2.5e-7), "-2.5e-07"},
      {Value(true), "True"},
      {Value(false), "False"},
      {Value("Марка"), "Марка"},
      {Value(DateTime{2024, 1, 31, 8, 5, 0, 0}), "2024-01-31 08:05:00"},
      {Value(), "None"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(c.value), c.text);
  }
}

TEST(ValueTest, LooseEqualityComparesNumbersByValue) {
  EXPECT_TRUE(values_equal(Value(1), Value(1.0)));
  EXPECT_TRUE(values_equal(Value(true), Value(1)));
  EXPECT_TRUE(values_equal(Value(), Value()));
  EXPECT_FALSE(values_equal(Value(), Value("")));
  EXPECT_FALSE(values_equal(Value("1"), Value(1)));
  EXPECT_FALSE(values_equal(Value(9007199254740993LL), Value(9007199254740992LL)));
  EXPECT_FALSE(Value(1) == Value(1.0));
}

TEST(ValueTest, BlankAndEmpty) {
  EXPECT_TRUE(is_blank(Value()));
  EXPECT_TRUE(is_blank(Value("")));
  EXPECT_TRUE(is_blank(Value(0)));
  EXPECT_TRUE(is_blank(Value(0.0)));
  EXPECT_TRUE(is_blank(Value(false)));
  EXPECT_FALSE(is_blank(Value(" ")));
  EXPECT_FALSE(is_blank(Value(DateTime{})));
  EXPECT_TRUE(is_empty_value(Value("")));
  EXPECT_FALSE(is_empty_value(Value(0)));
}

}  // namespace
}  // namespace zelpan

namespace zelpan {
namespace {

// Copies share a text; changing one copy's text never shows through another, on any thread.
TEST(ValueTest, CopiesShareTextsWithoutSharingChanges) {
  Value a("Балка двутавровая, длинное имя");
  Value b = a;
  EXPECT_EQ(&a.as_text(), &b.as_text());
  b.assign_text("Колонна");
  EXPECT_EQ(a.as_text(), "Балка двутавровая, длинное имя");
  EXPECT_EQ(b.as_text(), "Колонна");
  // A text no other value shares is rewritten in place.
  const std::string* place = &b.as_text();
  b.assign_text("Связь");
  EXPECT_EQ(&b.as_text(), place);
  // Assigning over a shared text, a number, a date and moving leave the others whole.
  Value c = a;
  c = Value(2.5);
  Value d = a;
  d = Value(DateTime{2024, 1, 31});
  Value e = std::move(d);
  EXPECT_TRUE(d.is_none());
  EXPECT_EQ(e, Value(DateTime{2024, 1, 31}));
  Value f = e;
  EXPECT_EQ(&f.as_datetime(), &e.as_datetime());
  EXPECT_EQ(a.as_text(), "Балка двутавровая, длинное имя");
  a = a;
  EXPECT_EQ(a.as_text(), "Балка двутавровая, длинное имя");
  EXPECT_THROW(a.as_int(), std::bad_variant_access);

  // Copies made and dropped on several threads at once.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&a] {
      for (int i = 0; i < 20000; ++i) {
        Value copy = a;
        copy.assign_text("x");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(a.as_text(), "Балка двутавровая, длинное имя");
}

// A value is written as the variant of its kinds was: its kind's index, then the content, so messages keep
// their form; a bad index fails the read.
TEST(ValueTest, WrittenAsAVariantOfItsKinds) {
  using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime>;
  const std::vector<std::pair<Value, Variant>> cases = {
      {Value(), Variant()},
      {Value(true), Variant(true)},
      {Value(-7), Variant(std::int64_t{-7})},
      {Value(1.5), Variant(1.5)},
      {Value("Марка"), Variant(std::string("Марка"))},
      {Value(""), Variant(std::string())},
      {Value(DateTime{2024, 1, 31, 8, 5, 0, 7}), Variant(DateTime{2024, 1, 31, 8, 5, 0, 7})},
  };
  for (const auto& [value, variant] : cases) {
    std::ostringstream ours;
    std::ostringstream theirs;
    {
      cereal::BinaryOutputArchive a(ours);
      a(value);
      cereal::BinaryOutputArchive b(theirs);
      b(variant);
    }
    EXPECT_EQ(ours.str(), theirs.str()) << to_text(value);
    // Read into a number, into a text of its own and into a text another value shares.
    Value shared("общий текст");
    for (Value back : {Value(42), Value("свой текст"), shared}) {
      std::istringstream in(theirs.str());
      cereal::BinaryInputArchive ar(in);
      ar(back);
      EXPECT_EQ(back, value);
    }
    EXPECT_EQ(shared.as_text(), "общий текст");
  }
  std::ostringstream bad;
  {
    cereal::BinaryOutputArchive ar(bad);
    ar(std::int32_t{6});
  }
  std::istringstream in(bad.str());
  cereal::BinaryInputArchive ar(in);
  Value back;
  EXPECT_ANY_THROW(ar(back));
}

}  // namespace
}  // namespace zelpan
