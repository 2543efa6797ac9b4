// The server's records: every decoder reads any JSON or refuses it without a crash, and a record
// read straight from the text decodes the same from the generic value the online client holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "protocol/server_records_json.h"

namespace {

template <class Record>
void check(const quill::json::Value& direct, const nlohmann::json& generic,
           quill::records::Status (*read)(const quill::json::Value&, Record&)) {
  Record record{};
  const bool read_ok = !read(direct, record).has_value();
  if (generic.is_discarded()) return;
  const auto decoded = quill::decode_record<Record>(generic);
  if (read_ok) {
    FUZZ_CHECK(decoded.ok());
    FUZZ_CHECK(*decoded == record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto direct = quill::json::parse(text);
  if (!direct) return 0;
  // The direct parse bounds the nesting already, so the generic parse cannot recurse too deep.
  const auto generic = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  check<quill::Entry>(*direct, generic, &quill::read_entry);
  check<quill::Leaderboard>(*direct, generic, &quill::read_leaderboard);
  check<quill::HeartSent>(*direct, generic, &quill::read_heart_sent);
  check<quill::HeartDay>(*direct, generic, &quill::read_heart_day);
  check<quill::PlayerProfile>(*direct, generic, &quill::read_player_profile);
  check<quill::Providers>(*direct, generic, &quill::read_providers);
  check<quill::Account>(*direct, generic, &quill::read_account);
  return 0;
}
