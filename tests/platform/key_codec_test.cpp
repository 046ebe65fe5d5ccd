#include "platform/keyed/key_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "platform/keyed/record_sql.h"

namespace {

using namespace plat::key_codec;

int sign(int v) { return (v > 0) - (v < 0); }

int byte_order(const std::string& a, const std::string& b) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c) return sign(c);
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The key order of two texts of one width: byte by byte over the full
// width, blank-padded, a..z taken as A..Z.
int text_order(std::string a, std::string b, std::size_t width) {
  for (std::string* s : {&a, &b}) {
    s->resize(width, ' ');
    for (char& c : *s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return sign(std::memcmp(a.data(), b.data(), width));
}

std::string encoded(const std::string& text, std::size_t width) {
  std::string padded = text;
  padded.resize(width, ' ');
  std::string out;
  append_string(out, padded.data(), width);
  return out;
}

// Bytes chosen around every boundary of the encoding: below the blank, the
// blank, just above it, letters of both cases, and the high half.
const char kAlphabet[] = {'\0', '\x01', '\x1f', ' ', '!', 'A', 'a', 'Z', 'z', '[', '_', '\x7f', '\x80', '\xff'};

// Pairs of texts of at most width bytes, for each of which check(a, b) runs.
template <class Check>
void for_random_pairs(std::size_t width, Check check) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string a, b;
    for (std::string* s : {&a, &b}) {
      std::size_t n = rng() % (width + 1);
      for (std::size_t j = 0; j < n; ++j) *s += kAlphabet[rng() % sizeof kAlphabet];
    }
    // Share a prefix often, so that the later bytes decide.
    if (rng() % 2 && !a.empty()) b = a.substr(0, rng() % a.size()) + b;
    b.resize(std::min(b.size(), width));
    check(a, b);
  }
}

TEST(KeyCodec, TextsKeepTheirFullWidthOrderWithLettersFolded) {
  for (std::size_t width : {1u, 2u, 5u, 15u})
    for_random_pairs(width, [&](const std::string& a, const std::string& b) {
      ASSERT_EQ(byte_order(encoded(a, width), encoded(b, width)), text_order(a, b, width))
          << "width " << width << " a='" << a << "' b='" << b << "'";
    });
}

// The indexes' collation gives the same order to the texts as stored, with
// or without their padding.
TEST(KeyCodec, TheIndexCollationKeepsTheSameOrder) {
  using plat::record_sql::compare_padded;
  auto order = [](const std::string& a, const std::string& b) {
    return sign(compare_padded(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())));
  };
  for (std::size_t width : {1u, 2u, 5u, 15u})
    for_random_pairs(width, [&](const std::string& a, const std::string& b) {
      std::string padded = a;
      padded.resize(width, ' ');
      ASSERT_EQ(order(a, b), text_order(a, b, width)) << "width " << width << " a='" << a << "' b='" << b << "'";
      ASSERT_EQ(order(padded, b), text_order(a, b, width)) << "padded a='" << a << "' b='" << b << "'";
    });
  // Longer texts that differ only in case over whole stretches of eight.
  const std::pair<std::string, std::string> long_pairs[] = {
      {"abcdefghX", "ABCDEFGHY"},         {"ABCDEFGHIJKLMNO", "abcdefghijklmno"},
      {"abcdefgh12345678Z", "ABCDEFGH12345678a"}, {"ABCDEFGHIJ", std::string("ABCDEFGHIJ\x01", 11)},
      {"abcdefghijklmnop", "ABCDEFGHIJKLMNOP "}, {"ABCDEFGH", "abcdefgh!"},
  };
  for (const auto& [a, b] : long_pairs) {
    EXPECT_EQ(order(a, b), text_order(a, b, 20)) << a << " vs " << b;
    EXPECT_EQ(order(b, a), text_order(b, a, 20)) << b << " vs " << a;
  }
}

TEST(KeyCodec, TextCases) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"AB", "AB!", -1},    // the shorter sorts first, its blank below '!'
      {"AB", "AB\x01", 1},  // but after a byte below the blank
      {"abc", "ABC", 0},    // letters compare without case
      {"ABC", "ABC  ", 0},  // trailing blanks are the padding
      {"A B", "AB", -1},    // an inner blank is a byte like any other
      {"A  B", "A B", -1},
      {"[", "a", 1},        // '[' sorts after the letters, as upper case puts it
  };
  for (const Case& c : cases)
    EXPECT_EQ(byte_order(encoded(c.a, 8), encoded(c.b, 8)), c.order) << c.a << " vs " << c.b;
}

TEST(KeyCodec, TheLowestAndHighestTextsBoundEveryOther) {
  std::string low(6, '\0'), high(6, '\xff');
  for (char c : kAlphabet) {
    std::string t(3, c);
    EXPECT_LE(byte_order(encoded(low, 6), encoded(t, 6)), 0);
    EXPECT_GE(byte_order(encoded(high, 6), encoded(t, 6)), 0);
  }
}

TEST(KeyCodec, NumbersSortAsNumbers) {
  // Around each change of length, on both sides of zero.
  const int64_t wholes[] = {INT64_MIN, INT32_MIN, -65537, -65536, -257, -256, -255, -2, -1, 0, 1,
                            255, 256, 65535, 65536, 70000, 8640001, INT32_MAX, INT64_MAX};
  for (int64_t a : wholes)
    for (int64_t b : wholes) {
      std::string ea, eb;
      append_integer(ea, a);
      append_integer(eb, b);
      EXPECT_EQ(byte_order(ea, eb), (a > b) - (a < b)) << a << " " << b;
    }
  std::string date;
  append_integer(date, 70000);
  EXPECT_EQ(date.size(), 4u);
  const double reals[] = {-1e300, -4294967296.5, -1, -0.0, 0.0, 1e-300, 1, 4294967296.0, 9007199254740992.0};
  for (double a : reals)
    for (double b : reals) {
      std::string ea, eb;
      append_real(ea, a);
      append_real(eb, b);
      EXPECT_EQ(byte_order(ea, eb), (a > b) - (a < b)) << a << " " << b;
    }
}

// The form that stands in for a key value in equality tests is equal for
// two records exactly when their key values are, over every field type.
TEST(KeyCodec, AKeysIdentityIsEqualExactlyWhenItsValueIs) {
#pragma pack(push, 1)
  struct Rec {
    char name[6];
    int32_t when;
    int16_t group;
    uint8_t tag;
    double total;
  };
#pragma pack(pop)
  const plat::FileDef def{"T",
                          sizeof(Rec),
                          {{"NAME", offsetof(Rec, name), plat::FieldType::String, 6},
                           {"WHEN_", offsetof(Rec, when), plat::FieldType::Long, 4},
                           {"GRP", offsetof(Rec, group), plat::FieldType::Short, 2},
                           {"TAG", offsetof(Rec, tag), plat::FieldType::Byte, 1},
                           {"TOTAL", offsetof(Rec, total), plat::FieldType::Real, 8}},
                          {{"K", {0, 1, 2, 3, 4}, true}}};
  const char* names[] = {"ab    ", "AB    ", "aB    ", "AB\0   ", "AC    ", "ab   x"};
  const double totals[] = {0.0, -0.0, 1.5};
  std::vector<Rec> recs;
  for (const char* n : names)
    for (double t : totals)
      for (int16_t g : {int16_t{1}, int16_t{-1}}) {
        Rec r{};
        std::memcpy(r.name, n, 6);
        r.when = g > 0 ? 7 : 70000;
        r.group = g;
        r.tag = static_cast<uint8_t>(g > 0 ? 0 : 255);
        r.total = t;
        recs.push_back(r);
      }
  auto bytes = [](const Rec& r) { return reinterpret_cast<const unsigned char*>(&r); };
  for (const Rec& a : recs)
    for (const Rec& b : recs) {
      std::string va, vb, ia, ib;
      plat::record_sql::key_value(va, def, 0, bytes(a), 0);
      plat::record_sql::key_value(vb, def, 0, bytes(b), 0);
      plat::record_sql::key_identity(ia, def, 0, bytes(a));
      plat::record_sql::key_identity(ib, def, 0, bytes(b));
      EXPECT_EQ(ia == ib, va == vb) << std::string(a.name, 6) << " " << a.total << " vs "
                                    << std::string(b.name, 6) << " " << b.total;
    }
}

// The key function that the indexes hold makes, from the stored columns
// (texts without their padding), the bytes that the program makes from the
// record: the searches bind the one against the index of the other.
TEST(KeyCodec, TheIndexesKeyFunctionMakesTheProgramsBytes) {
#pragma pack(push, 1)
  struct Rec {
    char name[5];
    int32_t when;
    int16_t group;
    uint8_t tag;
  };
#pragma pack(pop)
  const plat::FileDef def{"T",
                          sizeof(Rec),
                          {{"NAME", offsetof(Rec, name), plat::FieldType::String, 5},
                           {"WHEN_", offsetof(Rec, when), plat::FieldType::Long, 4},
                           {"GRP", offsetof(Rec, group), plat::FieldType::Short, 2},
                           {"TAG", offsetof(Rec, tag), plat::FieldType::Byte, 1}},
                          {{"K", {0, 1, 2, 3}, true}}};
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(plat::record_sql::register_key_order(db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT padded_key(?1, ?2, ?3, ?4)", -1, &st, nullptr), SQLITE_OK);
  std::mt19937 rng(11);
  const int32_t whens[] = {INT32_MIN, -1, 0, 70000, INT32_MAX};
  for_random_pairs(5, [&](const std::string& a, const std::string&) {
    Rec r{};
    std::memset(r.name, ' ', sizeof r.name);
    std::memcpy(r.name, a.data(), a.size());
    r.when = whens[rng() % 5];
    r.group = static_cast<int16_t>(rng());
    r.tag = static_cast<uint8_t>(rng());
    std::string stored = a;  // as the column holds it
    while (!stored.empty() && stored.back() == ' ') stored.pop_back();
    sqlite3_bind_text(st, 1, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, r.when);
    sqlite3_bind_int64(st, 3, r.group);
    sqlite3_bind_int64(st, 4, r.tag);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    std::string made(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    sqlite3_reset(st);
    std::string program;
    plat::record_sql::key_value(program, def, 0, reinterpret_cast<const unsigned char*>(&r), 0);
    ASSERT_EQ(made, program) << "name '" << a << "' when " << r.when;
  });
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
