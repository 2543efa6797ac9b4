// goals.json: read or refused without a crash; what is read is written, read back equal and
// written again the same; the sync's generic form of it reads back equal too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/history.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quill::GoalLog;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = quill::records::read_document<GoalLog>(text, &quill::read_goal_log);
  if (!first) return 0;
  const std::string written = quill::goal_log_to_text(*first);
  const auto second = quill::records::read_document<GoalLog>(written, &quill::read_goal_log);
  FUZZ_CHECK(second.ok());
  FUZZ_CHECK(*second == *first);
  FUZZ_CHECK(quill::goal_log_to_text(*second) == written);
  const auto generic = quill::goal_log_from_value(quill::goal_log_to_value(*first));
  FUZZ_CHECK(generic.ok());
  FUZZ_CHECK(*generic == *first);
  return 0;
}
