/*
 * Checks how the capture settings are read from environment variables, together with the number,
 * float and path helpers beneath that reading. Each test passes a lookup made from a map, so the
 * real environment plays no part. VANT_CAPTURE decides whether there is a config at all, while an
 * unusable optional value falls back to its default or stays absent without spoiling the rest. The
 * last test covers the choice of SVG output, which depends on both the path and the frame count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "capture/capture_config.h"

namespace quill {
namespace {

// The lambda holds its own copy of the map, so the lookup stays valid after this function returns.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(CaptureConfig, OnlyWithVantCapture) {
  EXPECT_FALSE(capture_config_from_env(env_of({{"VANT_PAGE", "stats"}})));
  auto c = capture_config_from_env(env_of({{"VANT_CAPTURE", ""}}));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->path, "");
  EXPECT_EQ(c->frames, 10u);
  EXPECT_EQ(c->frame, 0u);
  EXPECT_FALSE(c->page || c->theme || c->celebrate || c->confetti);

  auto raw = capture_config_from_env(
      env_of({{"VANT_CAPTURE", "/tmp/\xff.png"}, {"VANT_PAGE", "Timer\xff"}}));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->path, "/tmp/\xff.png");  // raw bytes
  EXPECT_FALSE(raw->page);                // not UTF-8: absent
}

// A count must fit 32 bits: 4294967295 is taken, while 4294967296 gives the default 10 and does
// not wrap to 0. One leading plus is allowed, and an explicit 0 is kept as 0.
TEST(CaptureConfig, FrameCounts) {
  struct Case {
    std::optional<std::string> value;
    std::uint32_t frames;
  } cases[] = {{std::nullopt, 10}, {"", 10},   {"-1", 10}, {"abc", 10}, {"4294967296", 10},
               {"+", 10},          {" 3", 10}, {"+3", 3},  {"0", 0},    {"4294967295", 4294967295u},
               {"++3", 10},        {"3.0", 10}};
  for (const auto& c : cases) {
    std::map<std::string, std::string> vars{{"VANT_CAPTURE", "x.png"}};
    if (c.value) vars["VANT_FRAMES"] = *c.value;
    EXPECT_EQ(capture_config_from_env(env_of(vars))->frames, c.frames)
        << c.value.value_or("(unset)");
  }
  EXPECT_EQ(parse_unsigned_decimal("18446744073709551615", UINT64_MAX), UINT64_MAX);
  // This is one past the 64-bit maximum, so overflow has to be noticed before the sum wraps round
  // to 0.
  EXPECT_FALSE(parse_unsigned_decimal("18446744073709551616", UINT64_MAX));
}

// The whole text must be a number: "1 " and "1e" are refused, not read as 1, and hexadecimal is
// not accepted.
TEST(CaptureConfig, FloatTexts) {
  struct Case {
    const char* text;
    std::optional<float> value;
  } cases[] = {{"0.5", 0.5f},         {"-3", -3.0f},         {"+2", 2.0f},
               {".5", 0.5f},          {"5.", 5.0f},          {"1e2", 100.0f},
               {"1E-1", 0.1f},        {"abc", std::nullopt}, {"", std::nullopt},
               {" 1", std::nullopt},  {"1 ", std::nullopt},  {"1e", std::nullopt},
               {"--1", std::nullopt}, {"0x10", std::nullopt}};
  for (const auto& c : cases) {
    auto v = parse_float_text(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(*v, *c.value) << c.text;
    }
  }
  EXPECT_TRUE(std::isinf(*parse_float_text("inf")));
  EXPECT_TRUE(std::isinf(*parse_float_text("-infinity")));
  // Too large for a float, whose maximum is about 3.4e38, yet it counts as infinity and not as a
  // failure. In the same way 1e-60 below becomes zero.
  EXPECT_TRUE(std::isinf(*parse_float_text("1e39")));
  EXPECT_EQ(*parse_float_text("1e-60"), 0.0f);
  EXPECT_TRUE(std::isnan(*parse_float_text("NaN")));
  auto c = capture_config_from_env(
      env_of({{"VANT_CAPTURE", "a.svg"}, {"VANT_CELEBRATE", "-3"}, {"VANT_CONFETTI", "0.5"}}));
  EXPECT_EQ(c->celebrate, -3.0f);
  EXPECT_EQ(c->confetti, 0.5f);
}

// Only the last path component counts, so the dot in "/tmp/a.b/c" gives nothing. A leading dot
// starts no extension, a trailing slash is ignored, and the case of the letters is kept.
TEST(CaptureConfig, Extensions) {
  struct Case {
    const char* path;
    std::optional<std::string> ext;
  } cases[] = {{"shot.png", "png"},         {"/tmp/a.b/shot.SVG", "SVG"},
               {"/tmp/.svg", std::nullopt}, {"/tmp/x.tar.gz", "gz"},
               {"noext", std::nullopt},     {"dir/..", std::nullopt},
               {"/tmp/a.svg/", "svg"},      {".hidden.svg", "svg"},
               {"", std::nullopt},          {"/tmp/a.b/c", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(path_extension(c.path), c.ext) << c.path;

  CaptureConfig svg;
  svg.path = "out.svg";
  svg.frames = 0;
  EXPECT_TRUE(capture_wants_svg(svg));
  // With frame still at 0 and frames at 2 the capture is not due yet; it becomes due once frame
  // reaches 2.
  svg.frames = 2;
  EXPECT_FALSE(capture_wants_svg(svg));
  svg.frame = 2;
  EXPECT_TRUE(capture_wants_svg(svg));
  CaptureConfig upper = svg;
  upper.path = "out.SVG";
  EXPECT_FALSE(capture_wants_svg(upper));
}

}  // namespace
}  // namespace quill
