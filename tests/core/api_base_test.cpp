/*
 * Checks, mostly through tables of cases, which server address the environment yields, whether a
 * stored session belongs to that server, how text is trimmed, and how API requests are numbered
 * and compared. The address and session tests share the process-wide VANT_SERVER variable: each
 * row sets it first and then calls the code, which has to pick up the new value on that call. A
 * ServerVariable object in each of those tests puts the earlier value back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/api_request.h"
#include "protocol/base_url.h"
#include "protocol/session.h"
#include "records/text.h"

namespace quill {
namespace {

// Sets or unsets VANT_SERVER for one test and restores it afterwards.
class ServerVariable {
 public:
  // Copies the text, because the pointer from getenv may not survive a later setenv. An empty old_
  // means the variable was not set, which differs from being set to "".
  ServerVariable() {
    if (const char* v = getenv("VANT_SERVER")) old_ = v;
  }
  // Runs when the test's scope ends, so a changed address does not leak into tests that run later
  // in the same process.
  ~ServerVariable() {
    if (old_) {
      setenv("VANT_SERVER", old_->c_str(), 1);
    } else {
      unsetenv("VANT_SERVER");
    }
  }
  // No value removes the variable, while "" sets it to an empty string; the address table covers
  // both. The final 1 makes setenv overwrite a value that is already there.
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv("VANT_SERVER", value->c_str(), 1);
    } else {
      unsetenv("VANT_SERVER");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(BaseUrl, FromTheEnvironment) {
  const std::string built_in = kBuiltInBaseUrl;
  const std::string bad = kBadServerText;
  struct Case {
    std::optional<std::string> value;
    std::string expected;  // the URL, or the error text
  };
  // Unset, blank and undecodable values fall back to the built-in address, but other unusable text
  // is an error. White space goes first, then the trailing slashes, so a path of "/api///" ends as
  // "/api". The scheme must be lower case and something must follow it, and slashes alone are an
  // error, not a blank value.
  const std::vector<Case> cases{
      {std::nullopt, built_in},
      {"", built_in},
      {"   ", built_in},
      {"\xff\xfe", built_in},  // not UTF-8
      {"  http://127.0.0.1:8080/api///  ", "http://127.0.0.1:8080/api"},
      {"https://example.test", "https://example.test"},
      {"http://", bad},
      {"HTTPS://example.test", bad},
      {"ftp://example.test", bad},
      {"example.test", bad},
      {"///", bad},
  };
  ServerVariable env;
  for (const Case& c : cases) {
    env.set(c.value);
    const auto url = api_base_url();
    // Compares the address on success and the error text on failure, so one expected column serves
    // both outcomes.
    EXPECT_EQ(url ? *url : url.error(), c.expected) << (c.value ? *c.value : "(unset)");
  }
}

TEST(Session, SignedInHereAndOnOtherServers) {
  struct Case {
    std::optional<std::string> env;
    std::string token;
    std::optional<std::string> server;
    bool other_server, here;
  };
  const std::string built_in = kBuiltInBaseUrl;
  // Both flags are false without a usable token; with one, exactly one of them is true. Stored and
  // configured addresses are compared after clean-up, so surrounding spaces and trailing slashes
  // do not make two servers differ.
  const std::vector<Case> cases{
      {std::nullopt, "", std::nullopt, false, false},
      {std::nullopt, " \t ", built_in, false, false},  // blank token: no session at all
      {std::nullopt, "tok", std::nullopt, false, true},
      {"http://localhost:9000", "tok", std::nullopt, false, true},  // no server: made here
      {std::nullopt, "tok", built_in, false, true},
      {std::nullopt, "tok", "  " + built_in + "//  ", false, true},
      {"http://localhost:9000", "tok", built_in, true, false},
      {"http://localhost:9000/", "tok", "http://localhost:9000", false, true},
      {"nonsense", "tok", built_in, false, true},  // invalid: compared with the built-in one
      {"nonsense", "tok", "http://localhost:9000", true, false},
  };
  ServerVariable env;
  for (const Case& c : cases) {
    env.set(c.env);
    AccountConfig account;
    account.token = c.token;
    account.server = c.server;
    EXPECT_EQ(session_on_other_server(account), c.other_server)
        << c.token << " @ " << c.server.value_or("-") << " env " << c.env.value_or("-");
    EXPECT_EQ(signed_in_here(account), c.here)
        << c.token << " @ " << c.server.value_or("-") << " env " << c.env.value_or("-");
  }
}

TEST(Trim, UnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space(" \t\n goal \r"), "goal");
  // These spaces take two or three bytes each in UTF-8, so trimming has to recognise whole
  // characters at both ends, not single bytes.
  EXPECT_EQ(trim_white_space("\u00a0\u3000goal\u2003"), "goal");
  EXPECT_EQ(trim_white_space("a b"), "a b");
  EXPECT_EQ(trim_white_space("\xe2\x80"), "\xe2\x80");  // broken sequence: not white space
  EXPECT_TRUE(is_blank(" \u2028 "));
  EXPECT_FALSE(is_blank("\u200b"));  // zero-width space is not white space
}

// index() is the position of the alternative in the variant. With 16 kinds the last index is 15,
// so adding a kind or moving one of these three breaks the test.
TEST(ApiRequest, KindsInOrder) {
  EXPECT_EQ(kApiRequestKinds, 16u);
  EXPECT_EQ(ApiRequest(request::Sync{}).index(), 0u);
  EXPECT_EQ(ApiRequest(request::UploadAvatar{}).index(), 10u);
  EXPECT_EQ(ApiRequest(request::SaveBio{}).index(), 15u);
}

TEST(ApiRequest, EqualityForTheQueue) {
  using namespace request;
  struct Case {
    ApiRequest a, b;
    bool equal;
  };
  // Requests of different kinds differ even with the same content, as SendHeart and FetchPlayer
  // for "p1" show. Text must match exactly, including case and trailing spaces. Picture paths are
  // looser: doubled slashes, an inner or final "." and a trailing slash do not count, but a
  // leading "./", a ".." step, letter case and absolute against relative do.
  const std::vector<Case> cases{
      {Sync{}, Sync{}, true},
      {Sync{}, SignOut{}, false},
      {RefreshAccount{}, RefreshAccount{}, true},
      {OAuthSignIn{OAuthProvider::Google}, OAuthSignIn{OAuthProvider::Google}, true},
      {OAuthSignIn{OAuthProvider::Google}, OAuthSignIn{OAuthProvider::Facebook}, false},
      {EmailSignUp{"a@b", "pw", "Ann"}, EmailSignUp{"a@b", "pw", "Ann"}, true},
      {EmailSignUp{"a@b", "pw", "Ann"}, EmailSignUp{"a@b", "pw", "ann"}, false},
      {EmailLogIn{"a@b", "pw"}, EmailLogIn{"a@b", "pw2"}, false},
      {SendHeart{"p1"}, SendHeart{"p1"}, true},
      {SendHeart{"p1"}, SendHeart{"p2"}, false},
      {SendHeart{"p1"}, FetchPlayer{"p1"}, false},
      {SaveBio{"hi "}, SaveBio{"hi"}, false},
      {LoadPicture{"/a.png"}, LoadPicture{"/a.png"}, true},
      {UploadAvatar{"/home/me/pic.png"}, UploadAvatar{"/home/me/pic.png"}, true},
      {UploadAvatar{"/home//me/pic.png"}, UploadAvatar{"/home/me/pic.png"}, true},
      {UploadAvatar{"/home/me/./pic.png"}, UploadAvatar{"/home/me/pic.png"}, true},
      {UploadAvatar{"/home/me/dir/"}, UploadAvatar{"/home/me/dir"}, true},
      {UploadAvatar{"/home/me/dir/."}, UploadAvatar{"/home/me/dir"}, true},
      {UploadAvatar{"./pic.png"}, UploadAvatar{"pic.png"}, false},
      {UploadAvatar{"/home/me/../me/pic.png"}, UploadAvatar{"/home/me/pic.png"}, false},
      {UploadAvatar{"/pic.png"}, UploadAvatar{"pic.png"}, false},
      {UploadAvatar{"/home/me/Pic.png"}, UploadAvatar{"/home/me/pic.png"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.index() << " vs " << c.b.index();
    // Swaps the operands so that a comparison that treats its two sides differently is caught.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

}  // namespace
}  // namespace quill
