// Laying out text without the galley cache: short Latin labels, a wrapped Latin paragraph (the
// everyday cost, which the right-to-left support must not raise by much), and the same shapes of
// text in Arabic and Hebrew for comparison.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/builtin_fonts.h"
#include "gui/font_definitions.h"
#include "gui/font_face.h"
#include "gui/text_layout.h"

namespace {

using namespace quill::gui;

using Chain = std::vector<std::shared_ptr<const FontFace>>;

const Chain& chain() {
  static const Chain c = [] {
    Chain out{FontFace::load(FontData::from_static(builtin_font_bytes(BuiltinFont::Light)))};
    // The system's face with Arabic and Hebrew, as the fallback lookup finds it.
    if (auto data =
            FontData::map_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 64u << 20)) {
      if (auto face = FontFace::load(*data)) out.push_back(face);
    }
    return out;
  }();
  return c;
}

void lay_out(benchmark::State& state, const std::vector<std::string>& texts, float wrap) {
  const FaceChainLookup lookup = [](const FontFamily&) -> const Chain& { return chain(); };
  std::size_t chars = 0;
  for (auto _ : state) {
    for (const auto& t : texts) {
      Galley g = layout_text(LayoutJob::simple(t, FontId::proportional(14), Color32::kWhite, wrap),
                             lookup);
      benchmark::DoNotOptimize(g.rows.data());
      chars += t.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(chars));
}

const std::vector<std::string> kLatinLabels = {
    "Focus",     "Short Break", "Long Break",   "Rounds", "Leaderboard",
    "Sync Now",  "Sign In",     "Ada Lovelace", "25:00",  "Deep work on the report",
    "1,024 min", "Options"};
const std::vector<std::string> kLatinParagraph = {
    "Wrote the quarterly report, answered the mail that waited since Monday, and read two chapters "
    "of the book on compilers; tomorrow the slides, then a walk before the long meeting at four."};
const std::vector<std::string> kArabicLabels = {"سارة",          "مريم",    "تركيز",
                                                "استراحة قصيرة", "سارة 42", "عمل عميق على التقرير"};
const std::vector<std::string> kHebrewParagraph = {
    "כתבתי את הדוח הרבעוני, עניתי על הדואר שחיכה מיום שני, וקראתי שני פרקים מהספר על מהדרים; מחר "
    "השקפים, ואחר כך הליכה לפני הפגישה הארוכה בארבע."};

void BM_LatinLabels(benchmark::State& s) {
  lay_out(s, kLatinLabels, 1e9f);
}
void BM_LatinParagraphWrapped(benchmark::State& s) {
  lay_out(s, kLatinParagraph, 280);
}
void BM_ArabicLabels(benchmark::State& s) {
  lay_out(s, kArabicLabels, 1e9f);
}
void BM_HebrewParagraphWrapped(benchmark::State& s) {
  lay_out(s, kHebrewParagraph, 280);
}

BENCHMARK(BM_LatinLabels);
BENCHMARK(BM_LatinParagraphWrapped);
BENCHMARK(BM_ArabicLabels);
BENCHMARK(BM_HebrewParagraphWrapped);

}  // namespace

BENCHMARK_MAIN();
