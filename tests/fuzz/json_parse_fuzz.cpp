// The record files' JSON parser: never crashes, and whatever it accepts is nested no deeper
// than the limit that the quick depth count enforces before parsing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/json_value.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto depth = quill::json::nesting_depth(text);
  const auto doc = quill::json::parse(text);
  if (doc) {
    FUZZ_CHECK(depth <= static_cast<std::size_t>(quill::json::kMaxDepth));
    (void)quill::json::kind_name(*doc);
  } else {
    FUZZ_CHECK(!doc.error().empty());
  }
  return 0;
}
