#pragma once
// Decoding the server's records from parsed replies: exact keys, unknown members skipped, and
// every record also accepted as an array of its members in declaration order.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "protocol/api_error.h"
#include "protocol/server_records.h"
#include "records/record_reader.h"

namespace quill {

records::Status read_entry(const json::Value& v, Entry& out);
records::Status read_leaderboard(const json::Value& v, Leaderboard& out);
records::Status read_heart_sent(const json::Value& v, HeartSent& out);
records::Status read_heart_day(const json::Value& v, HeartDay& out);
records::Status read_player_profile(const json::Value& v, PlayerProfile& out);
records::Status read_providers(const json::Value& v, Providers& out);
records::Status read_account(const json::Value& v, Account& out);

// One record from a generic value, or the reader's description of the fault.
template <class Record>
Result<Record> decode_record(const nlohmann::json& value);

// The whole reply, or its member `member` when that is not empty (a missing member decodes as
// null, which no record accepts). A fault becomes "The server sent data the app could not
// read: ...".
template <class Record>
ApiResult<Record> decode_reply(const nlohmann::json& reply, std::string_view member);

}  // namespace quill
