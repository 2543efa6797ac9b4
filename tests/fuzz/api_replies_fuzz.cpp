// Every reply reader of the online client, fed the body of one reply: the JSON reply itself, the
// error text of a failed status, each record reply, the sign-in replies, the sync reply and the
// heart reply. None may crash; every failure carries a sentence; and what the client takes for
// JSON is JSON to the record files' strict parser too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/board_requests.h"
#include "api/http_client.h"
#include "api/sign_in.h"
#include "api/sync.h"
#include "fuzz_check.h"
#include "protocol/server_records_json.h"
#include "records/json_value.h"
#include "records/text.h"

namespace {

template <class Record>
void decode(const nlohmann::json& reply, std::string_view member) {
  const auto record = quill::decode_reply<Record>(reply, member);
  if (!record) FUZZ_CHECK(!record.error().message.empty() && !record.error().signed_out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the failed status whose error reading is tried on the rest.
  static constexpr long kStatuses[] = {400, 401, 403, 404, 409, 413, 429, 500, 503, 302};
  const long status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  const quill::ApiError error = quill::http_error_message(status, body);
  const auto reply = quill::read_json_reply(body);
  // Empty only where the server itself sent an empty "error" text.
  FUZZ_CHECK(!error.message.empty() ||
             (reply.ok() && reply->is_object() && reply->value("error", nlohmann::json()) == ""));
  FUZZ_CHECK(error.signed_out == (status == 401));

  if (!reply) {
    FUZZ_CHECK(!reply.error().message.empty());
    return 0;
  }
  const nlohmann::json& value = *reply;
  // A reply is read as strictly as a record file (a leading byte order mark aside).
  if (!quill::is_blank(body) && !body.starts_with("\xEF\xBB\xBF")) {
    FUZZ_CHECK(quill::json::parse(body).ok());
  }
  decode<quill::Leaderboard>(value, "");
  decode<quill::PlayerProfile>(value, "");
  decode<quill::Account>(value, "");
  decode<quill::Account>(value, "user");

  const quill::SignInResult session = quill::parse_session_reply(value);
  if (const auto* message = std::get_if<std::string>(&session)) FUZZ_CHECK(!message->empty());
  const auto lifetime = quill::sign_in_lifetime(value);
  FUZZ_CHECK(lifetime.count() >= 0 && lifetime.count() <= 86'400);

  const auto sync = quill::read_sync_reply(value);
  if (!sync) FUZZ_CHECK(!sync.error().message.empty());

  (void)quill::reply_hearts(value);
  (void)quill::reply_hearted(value);
  return 0;
}
