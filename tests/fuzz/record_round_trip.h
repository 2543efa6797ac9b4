#pragma once
// The property every record file shares: any text reads or is refused without a crash, and
// whatever is read is written to a text that reads back equal and is written again the same.
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "records/record_reader.h"

namespace quill::fuzz {

// Returns the record read from `text`, checked through the round trip, or none when refused.
template <class Record, class Write>
std::optional<Record> check_round_trip(std::string_view text,
                                       records::Status (*read)(const json::Value&, Record&),
                                       Write write) {
  const auto first = records::read_document<Record>(text, read);
  if (!first) return std::nullopt;
  const std::string written = write(*first);
  const auto second = records::read_document<Record>(written, read);
  FUZZ_CHECK(second.ok());
  FUZZ_CHECK(*second == *first);
  FUZZ_CHECK(write(*second) == written);
  return *first;
}

}  // namespace quill::fuzz
