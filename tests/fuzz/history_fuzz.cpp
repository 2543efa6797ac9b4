// history.json: read or refused without a crash; what is read is written, read back equal and
// written again the same; the sync's generic form of it reads back equal too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "record_round_trip.h"
#include "records/history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first =
      quill::fuzz::check_round_trip(text, &quill::read_history, &quill::history_to_text);
  if (!first) return 0;
  const auto generic = quill::history_from_value(quill::history_to_value(*first));
  FUZZ_CHECK(generic.ok());
  FUZZ_CHECK(*generic == *first);
  return 0;
}
