#pragma once
// Every call to the program's own server: one JSON request, the reading of a reply, the turning
// of a failed reply into one sentence, a picture download and the profile picture upload. The
// calls block their thread for the whole exchange, keep no state, and are never made with the
// shared state locked.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/api_error.h"

namespace quill {

inline constexpr std::chrono::milliseconds kApiTimeout{20'000};
// Bytes of a picture that are read; the rest is not read and is no error.
inline constexpr std::size_t kMaxPictureBytes = 524'288;
// A JSON reply longer than this is refused unread: no real reply comes near it.
inline constexpr std::size_t kMaxReplyBytes = 32u << 20;

// One request with "Accept", "User-Agent" and, with a token, "Authorization" in that order; the
// body, when given, written compactly with object keys in ascending byte order. Redirects are
// not followed and TLS certificates are checked against the system's trust store.
ApiResult<nlohmann::json> api_request(const std::string& base_url, std::string_view method,
                                      std::string_view path,
                                      const std::optional<std::string>& token,
                                      const std::optional<nlohmann::json>& body,
                                      std::chrono::milliseconds timeout = kApiTimeout);

// The body of a reply whose status is below 400: null when blank, else one JSON document (nested
// no deeper than the record files may be).
ApiResult<nlohmann::json> read_json_reply(std::string_view body);

// The failure of a reply whose status is 400 or above: the server's own "error" text when the
// body carries one, else the status's sentence.
ApiError http_error_message(long status, std::string_view body);

// The bytes at base URL + path (at most kMaxPictureBytes), fetched without the session.
ApiResult<std::string> fetch_picture(const std::string& base_url, std::string_view path,
                                     std::chrono::milliseconds timeout = kApiTimeout);

// PUTs the PNG bytes as the account's new profile picture.
ApiResult<nlohmann::json> upload_avatar(const std::string& base_url, const std::string& token,
                                        std::string_view png,
                                        std::chrono::milliseconds timeout = kApiTimeout);

// A plain download of a full address with "User-Agent: {user_agent}" as the only added header;
// no session is sent, so redirects (at most five, http and https only) are followed. The error
// is the client's description of a transport failure, of an error status ("the server returned
// HTTP 404") or of a body longer than `max_bytes`.
ApiResult<std::string> http_get(const std::string& url, const std::string& user_agent,
                                std::chrono::milliseconds timeout, std::size_t max_bytes);

// The request body as it goes on the wire: compact, object keys in ascending byte order.
std::string compact_json(const nlohmann::json& value);

}  // namespace quill
