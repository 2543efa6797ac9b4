#pragma once
// A program state, a GUI context and the stand-in server on 127.0.0.1, for tests that run the
// dispatcher's real threads. The state is polled under its lock with a deadline; nothing sleeps
// to wait for a thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/dispatcher.h"
#include "core/shared_state.h"
#include "gui/context.h"
#include "records/session_token.h"
#include "support/repaint_counter.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/test_server.h"
#include "ui/window_link.h"

namespace quill::test {

using namespace std::chrono_literals;

// Short waits, so a fault shows as a failure rather than as a hung test.
inline const RequestTiming kTestTiming{5s, 20ms};

// Locks, checks, unlocks, waits a millisecond; false when the deadline passes first.
inline bool wait_until(const SharedState& shared, const std::function<bool(const AppState&)>& pred,
                       std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred(*shared.lock())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

inline AppState fresh_state(bool persist) {
  AppState state = new_app_state(Config{}, History{}, std::nullopt);
  state.persist = persist;
  state.config.device_id = "00000000000000aa";
  return state;
}

// A temporary HOME, the server, VANT_SERVER pointing at it (set before any thread of the
// program starts), and a state that is signed out.
class ClientTest : public ::testing::Test {
 protected:
  ~ClientTest() override {
    // Token writes still on their way to the keyring finish before HOME goes back.
    default_token_keeper().settle();
  }

  void sign_in_here(const std::string& token = "session-token") {
    auto state = shared.lock();
    state->config.account.token = token;
    state->config.account.server = server.base_url();
  }
  void dispatch(ApiRequest request) {
    dispatch_request(shared, window, std::move(request), kTestTiming);
  }

  TempHome home;
  TestServer server;
  ScopedEnv vant{"VANT_SERVER", server.base_url()};
  gui::Context ctx;
  RepaintCounter repaints{ctx};
  WindowLink window = ui::window_link(ctx);
  SharedState shared{fresh_state(/*persist=*/false)};
};

}  // namespace quill::test
