#include "api/http_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/server_records_json.h"
#include "config/history.h"
#include "config/json_value.h"

namespace quill {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = quill::json::kMaxDepth;
const char* const kNotJson = "The server's reply was not JSON.";

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// ---- Reading a reply -----------------------------------------------------------------------

TEST(ReadJsonReply, BodiesAndTheirValues) {
  const std::string deepest_allowed = nested_arrays(kMaxDepth);
  const std::string one_too_deep = nested_arrays(kMaxDepth + 1);
  // Brackets inside a text are no nesting.
  const std::string brackets_in_text = "[\"" + std::string(500, '[') + "\\\"{\"]";
  struct Case {
    std::string body;
    std::optional<json> value;  // none: the error below
    std::string error = {};
  };
  const std::vector<Case> cases{
      {"", json(nullptr)},
      {" \t\r\n ", json(nullptr)},
      {"\xc2\xa0", json(nullptr)},  // a no-break space is white space too
      {"ok", std::nullopt, kNotJson},
      {"{\"a\":1} {\"b\":2}", std::nullopt, kNotJson},
      {"{\"a\":", std::nullopt, kNotJson},
      {" {\"b\": [1, 2.5, \"x\"], \"a\": null} ", json::parse(R"({"a":null,"b":[1,2.5,"x"]})")},
      {"{\"k\": 1, \"k\": 2}", json::parse(R"({"k":2})")},  // the last of a repeated key
      {"\"caf\xc3\xa9\"", json("caf\xc3\xa9")},
      {"\xff", std::nullopt,
       "Could not read the server's reply: the reply is not valid UTF-8 text"},
      {"{\"name\": \"\xc3\x28\"}", std::nullopt,
       "Could not read the server's reply: the reply is not valid UTF-8 text"},
      {deepest_allowed, json::parse(deepest_allowed)},
      {one_too_deep, std::nullopt, kNotJson},
      {"{\"a\":" + one_too_deep + "}", std::nullopt, kNotJson},
      {brackets_in_text, json::parse(brackets_in_text)},
  };
  for (const Case& c : cases) {
    const auto reply = read_json_reply(c.body);
    const std::string shown = c.body.substr(0, 40);
    if (c.value) {
      ASSERT_TRUE(reply.ok()) << shown << ": " << reply.error().message;
      EXPECT_EQ(*reply, *c.value) << shown;
    } else {
      ASSERT_FALSE(reply.ok()) << shown;
      EXPECT_EQ(reply.error(), (ApiError{c.error, false})) << shown;
    }
  }
}

TEST(ReadJsonReply, RefusesAnOversizedBody) {
  std::string body = "[" + std::string(kMaxReplyBytes, ' ') + "]";
  const auto reply = read_json_reply(body);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message,
            "Could not read the server's reply: the reply is larger than 32 MiB");
}

// A reply nested far deeper than any record would once reach the record readers, which walk
// it recursively and run out of stack. It must be refused before any decoder sees it.
TEST(ReadJsonReply, DeeplyNestedReplyNeverReachesTheDecoders) {
  const std::size_t depth = 100'000;
  for (const std::string& body : {nested_arrays(depth), [&] {
                                    std::string s;
                                    for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
                                    return s + "1" + std::string(depth, '}');
                                  }()}) {
    const auto reply = read_json_reply(body);
    if (reply.ok()) {
      // What a request thread would do with the value.
      (void)decode_reply<Account>(*reply, "");
      (void)decode_reply<Leaderboard>(*reply, "user");
      (void)history_from_value(*reply);
      (void)goal_log_from_value(*reply);
    }
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), (ApiError{kNotJson, false}));
  }
}

// ---- Failed replies ------------------------------------------------------------------------

TEST(HttpErrorMessage, StatusAndBody) {
  const std::string html = "<html><body><h1>Not Found</h1></body></html>";
  struct Case {
    long status;
    std::string body;
    ApiError expected;
  };
  const std::vector<Case> cases{
      {401, R"({"error": "Session expired"})", {"Session expired", true}},
      {401, R"({"error": ""})", {"", true}},  // an empty text is still the server's text
      {401, "", {"You were signed out. Sign in again.", true}},
      {400, R"({"error": "Email taken", "code": 7})", {"Email taken", false}},
      {404, html, {"This server does not look like a Quillbloom backend.", false}},
      {413, "", {"That picture is too big.", false}},
      {429, "[]", {"The server is busy. Try again in a moment.", false}},
      {418, R"({"error": 5})", {"The server returned HTTP 418.", false}},
      {418, R"({"message": "teapot"})", {"The server returned HTTP 418.", false}},
      {418, R"(["error", "x"])", {"The server returned HTTP 418.", false}},
      {418, R"("error")", {"The server returned HTTP 418.", false}},
      {409, "\xff{\"error\": \"x\"}", {"The server returned HTTP 409.", false}},
      {500, "Internal Server Error", {"The server had a problem (HTTP 500).", false}},
      {503, R"({"error": null})", {"The server had a problem (HTTP 503).", false}},
      {599, "", {"The server had a problem (HTTP 599).", false}},
      {600, "", {"The server returned HTTP 600.", false}},
      {499, "", {"The server returned HTTP 499.", false}},
      {400, nested_arrays(kMaxDepth + 1), {"The server returned HTTP 400.", false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_error_message(c.status, c.body), c.expected) << c.status << " " << c.body;
  }
}

// ---- Request bodies ------------------------------------------------------------------------

TEST(CompactJson, KeysInAscendingByteOrderWithoutWhiteSpace) {
  json sign_up = json::object();
  sign_up["password"] = "pw";
  sign_up["email"] = "a@b.c";
  sign_up["display_name"] = "Ann";
  EXPECT_EQ(compact_json(sign_up), R"({"display_name":"Ann","email":"a@b.c","password":"pw"})");

  json sync = json::object();
  sync["history"] = json::object({{"2024-05-02", 3}, {"2024-05-01", 1}});
  sync["goals"] = json::array({json::object({{"z", true}, {"a", 1.5}})});
  EXPECT_EQ(compact_json(sync),
            R"({"goals":[{"a":1.5,"z":true}],"history":{"2024-05-01":1,"2024-05-02":3}})");

  // Byte order: capitals before small letters, and a multi-byte UTF-8 key after both.
  json keys = json::object({{"\xc3\xa9t\xc3\xa9", 1}, {"b", 2}, {"B", 3}, {"a b", 4}});
  EXPECT_EQ(compact_json(keys), "{\"B\":3,\"a b\":4,\"b\":2,\"\xc3\xa9t\xc3\xa9\":1}");

  // Text that is not UTF-8 is sent with U+FFFD rather than thrown over in a request thread.
  EXPECT_EQ(compact_json(json::object({{"bio", "a\xff"}})), "{\"bio\":\"a\xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace quill
