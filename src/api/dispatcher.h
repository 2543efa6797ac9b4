#pragma once
// Hands each queued server job to a thread of its own after checking, under a short hold of the
// mutex, that it may run; or drops it, or records why it cannot run.
#include <chrono>
#include <optional>
#include <string>

#include "api/http_client.h"
#include "api/sign_in.h"
#include "api/window_link.h"
#include "core/shared_state.h"
#include "core/worker.h"
#include "protocol/api_request.h"

namespace quill {

// How long the request threads wait; the program uses the defaults, tests shorter ones.
struct RequestTiming {
  std::chrono::milliseconds timeout = kApiTimeout;
  std::chrono::milliseconds poll_interval = kSignInPollInterval;
};

struct SessionSnapshot {
  std::string base_url;
  std::string token;
};

// The base URL and the stored token, when the session may be used against the current server.
std::optional<SessionSnapshot> session_snapshot(const SharedState& shared);

// Called by the worker loop without the mutex held.
void dispatch_request(const SharedState& shared, WindowLink window, ApiRequest request,
                      const RequestTiming& timing = {});

// The worker loop's hooks of the online client: this dispatcher, and repaints through `window`;
// the update install is left to the caller.
WorkerHooks online_worker_hooks(WindowLink window, RequestTiming timing = {});

}  // namespace quill
