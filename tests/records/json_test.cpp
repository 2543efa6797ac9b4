/*
 * Checks the JSON layer under the record files: a strict parser, readers that turn parsed values
 * into numbers and records, a writer with a fixed layout, and SipHash. Text goes through
 * `json::parse` into a value tree that keeps repeated members and the written form of numbers, and
 * the record readers then apply their own rules to it. The readers return an optional error, so
 * `EXPECT_FALSE` on a read means that it succeeded. Floats are also sent through the writer's
 * formatter and back to show that nothing is lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "records/json_pretty.h"
#include "records/json_value.h"
#include "records/record_reader.h"
#include "records/siphash.h"

namespace quill {
namespace {

// Gives `depth` arrays one inside the other, so `nested(2)` is `[[]]`.
std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonParse, AcceptsAndRefusesDocuments) {
  // The last two cases fix the nesting limit from both sides: 128 levels are accepted and 129
  // refused. The raw tab is refused because control characters inside a string must be escaped.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {" \t\r\n{}\n ", true},
      {"[1, -0, 2.5e-3, true, false, null, \"a\\u00e9\\ud83d\\ude00\"]", true},
      {"", false},
      {"   ", false},
      {"{} x", false},
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"01", false},
      {"1.", false},
      {"\"tab\there\"", false},
      {"\"\\ud800\"", false},
      {"\"\\udc00\"", false},         // a low surrogate with no high one before it
      {"\"\\udc00\\ud800\"", false},  // the pair in the wrong order
      {"\"\\ud800\\u0041\"", false},  // a high surrogate followed by no low one
      {"\"\\ud800\\ud800\"", false},
      {"\"\\udbff\\udfff\"", true},  // U+10FFFF, the last pair
      {"\"\\x\"", false},
      {"{'a':1}", false},
      {"\xef\xbb\xbf{}", false},  // a byte-order mark is not whitespace
      {nested(128), true},
      {nested(129), false},
  };
  for (const auto& c : cases) EXPECT_EQ(json::parse(c.text).ok(), c.ok) << c.text;
}

TEST(JsonParse, KeepsRepeatedKeysAndNumberText) {
  auto v = json::parse(R"({"a": 1, "a": 2.50, "b": "x\ny"})");
  ASSERT_TRUE(v.ok());
  // Both `a` members survive parsing, so it is left to the readers whether a repeat is an error or
  // the last one wins.
  ASSERT_EQ(v->members.size(), 3u);
  // The number stays as written, trailing zero included, so a reader can still tell `25.0` from
  // `25`.
  EXPECT_EQ(v->members[1].second.text, "2.50");
  EXPECT_EQ(v->members[2].second.text, "x\ny");
}

TEST(JsonParse, RefusesInvalidUtf8) {
  // In order: a byte that never occurs in UTF-8, an overlong form of `/`, an encoded surrogate,
  // and a three-byte sequence cut short by the closing quote.
  for (std::string bad : {"\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xe2\x82\""}) {
    EXPECT_FALSE(json::parse(bad).ok());
  }
  EXPECT_TRUE(json::parse("\"Ros\xc3\xa9 \xf0\x9f\x8d\x85\"").ok());
}

TEST(RecordReader, U32AndF32Values) {
  // The written form decides, not the value: `25.0` and `2e1` are whole numbers but are refused.
  // 4294967295 is the largest u32, and one more is an error instead of wrapping to 0.
  struct Case {
    std::string text;
    bool ok;
    std::uint32_t value;
  } u32_cases[] = {{"0", true, 0},
                   {"4294967295", true, 4294967295u},
                   {"4294967296", false, 0},
                   {"-1", false, 0},
                   {"25.0", false, 0},
                   {"2e1", false, 0},
                   {"null", false, 0},
                   {"\"25\"", false, 0},
                   {"99999999999999999999999", false, 0}};
  for (const auto& c : u32_cases) {
    std::uint32_t out = 7;
    auto err = records::next_u32_value(*json::parse(c.text), out);
    EXPECT_EQ(!err, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.value);
    }
  }
  float f = 0;
  EXPECT_FALSE(records::read_f32(*json::parse("0.1"), f));
  EXPECT_EQ(f, 0.1f);
  EXPECT_FALSE(records::read_f32(*json::parse("3"), f));
  EXPECT_EQ(f, 3.0f);
  // 1e39 is beyond the float range (about 3.4e38) and becomes infinity without an error, unlike a
  // u32 that is too large.
  EXPECT_FALSE(records::read_f32(*json::parse("1e39"), f));
  EXPECT_TRUE(std::isinf(f));
  EXPECT_TRUE(records::read_f32(*json::parse("null"), f));
}

TEST(RecordReader, ObjectAndArrayForms) {
  // The defaults differ from the values read below, so a field that was left untouched can be
  // recognised.
  struct Rec {
    std::uint32_t a = 1;
    std::uint32_t b = 2;
  };
  auto read = [](const std::string& text, Rec& r, bool b_required) {
    // The order of this table is also the order of the elements in the array form: `a` first, then
    // `b`.
    const records::Field fields[] = {
        {"a", false, [&](const json::Value& v) { return records::next_u32_value(v, r.a); }},
        {"b", b_required, [&](const json::Value& v) { return records::next_u32_value(v, r.b); }},
    };
    return records::read_record(*json::parse(text), "struct Rec", fields);
  };
  Rec r;
  // An unknown field is skipped whole, whatever is nested in it.
  EXPECT_FALSE(read(R"({"b": 5, "zz": {"deep": [1, {"x": null}]}})", r, false));
  EXPECT_EQ(r.b, 5u);
  EXPECT_EQ(*read(R"({"a": 1, "a": 1})", r, false), "duplicate field `a`");
  EXPECT_EQ(*read(R"({"a": 1})", r, true), "missing field `b`");
  Rec s;
  // A short array fills the leading fields: `a` becomes 9, and the optional `b` keeps its default
  // 2. With `b` required, the same text is an error below.
  EXPECT_FALSE(read("[9]", s, false));
  EXPECT_EQ(s.a, 9u);
  EXPECT_EQ(s.b, 2u);
  EXPECT_EQ(*read("[9]", s, true), "invalid length 1, expected struct Rec with 2 elements");
  // Extra elements are refused, although unknown fields in an object are not.
  EXPECT_TRUE(read("[1, 2, 3]", s, false));
  EXPECT_EQ(*read("\"x\"", s, false), "invalid type: string, expected struct Rec");
}

TEST(PrettyWriter, WritesTheRecordLayout) {
  json::PrettyWriter w;
  w.begin_object();
  w.key("n");
  w.u32(25);
  w.key("list");
  w.begin_array();
  w.string("a");
  // Empty objects and arrays stay on one line as `{}` and `[]`, even inside an indented list.
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("f");
  w.f32(0.7f);
  w.key("none");
  w.null();
  w.end_object();
  EXPECT_EQ(w.text(),
            "{\n  \"n\": 25,\n  \"list\": [\n    \"a\",\n    {}\n  ],\n  \"empty\": [],\n"
            "  \"f\": 0.7,\n  \"none\": null\n}");
}

TEST(PrettyWriter, EscapesAndFloats) {
  EXPECT_EQ(json::quote("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f\xc3\xa9"),
            "\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa9\"");
  // Whole values keep a `.0`, so they still read as floats. JSON has no infinity or NaN, so both
  // are written as `null`, which `read_f32` refuses.
  struct Case {
    float f;
    const char* text;
  } cases[] = {{0.7f, "0.7"},
               {1.0f, "1.0"},
               {0.0f, "0.0"},
               {-2.5f, "-2.5"},
               {0.1f, "0.1"},
               {1e20f, "1e+20"},
               {16777216.0f, "16777216.0"},
               {std::numeric_limits<float>::infinity(), "null"},
               {std::nanf(""), "null"}};
  for (const auto& c : cases) EXPECT_EQ(json::format_f32(c.f), c.text);
  // Shortest form reads back as the same float.
  for (float f : {0.3f, 1.0f / 3.0f, 123456.789f, 1e-7f}) {
    float back = 0;
    ASSERT_FALSE(records::read_f32(*json::parse(json::format_f32(f)), back));
    EXPECT_EQ(back, f);
  }
}

TEST(SipHash, MatchesThePublishedVector) {
  // The reference 2-4 vector: key 00..0f, message 00..0e; 1-3 shares every step but the counts.
  unsigned char msg[15];
  for (int i = 0; i < 15; ++i) msg[i] = static_cast<unsigned char>(i);
  // The two halves are the key bytes 00 to 07 and 08 to 0f read as little-endian numbers.
  const std::uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  EXPECT_EQ(siphash(2, 4, k0, k1, msg, 15), 0xa129ca6149be45e5ull);
  // For 1-3 this shows just that its round counts give another result than 2-4, not that the value
  // itself is right.
  EXPECT_NE(siphash13(k0, k1, msg, 15), siphash(2, 4, k0, k1, msg, 15));
}

}  // namespace
}  // namespace quill
