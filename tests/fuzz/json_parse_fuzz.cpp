// The record files' JSON parser: never crashes; whatever it accepts is nested no deeper than the
// limit that the quick depth count enforces before parsing; and within that limit it accepts
// the same texts as the online client's JSON library.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "records/json_value.h"
#include "records/text.h"

namespace {

bool library_overflows(std::string_view text) {
  try {
    (void)nlohmann::json::parse(text);
  } catch (const nlohmann::json::out_of_range& e) {
    return e.id == 406;  // number overflow
  } catch (const nlohmann::json::exception&) {
  }
  return false;
}

}  // namespace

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
  // The library skips a byte order mark, which the record files never begin with, and takes a
  // NUL for the end of the text (the online client refuses a reply holding one).
  if (depth <= static_cast<std::size_t>(quill::json::kMaxDepth) && quill::is_valid_utf8(text) &&
      !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos) {
    if (nlohmann::json::accept(text)) {
      FUZZ_CHECK(doc.ok());
    } else if (doc.ok()) {
      // The one text the library refuses on purpose: a number beyond a double's range, which the
      // records read as an infinity where they take floats at all.
      FUZZ_CHECK(library_overflows(text));
    }
  }
  return 0;
}
