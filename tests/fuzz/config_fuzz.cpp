// config.json: any text reads or is refused without a crash, and whatever is read is written
// to a text that reads back equal and is written again the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "record_round_trip.h"
#include "records/config_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quill::fuzz::check_round_trip(text, &quill::read_config, &quill::config_to_text);
  return 0;
}
