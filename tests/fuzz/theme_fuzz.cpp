// The custom themes as config.json keeps them: read or refused without a crash; what is read is
// written, read back equal and written again the same.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "records/theme_json.h"

namespace {

using Themes = std::vector<quill::Theme>;

std::string themes_text(const Themes& themes) {
  quill::json::PrettyWriter w;
  quill::serialize_custom_themes(w, themes);
  return w.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = quill::records::read_document<Themes>(text, &quill::read_custom_themes);
  if (!first) return 0;
  const std::string written = themes_text(*first);
  const auto second = quill::records::read_document<Themes>(written, &quill::read_custom_themes);
  FUZZ_CHECK(second.ok());
  FUZZ_CHECK(second->size() == first->size());
  FUZZ_CHECK(quill::themes_equal(*second, *first));
  FUZZ_CHECK(themes_text(*second) == written);
  return 0;
}
