#pragma once
// Whether the stored session may be used against the current server.
#include "records/config.h"

namespace quill {

// The account holds a token (not blank) made on a server other than the current base URL
// (the built-in one when VANT_SERVER is invalid). A session without a recorded server is never
// on another server.
bool session_on_other_server(const AccountConfig& account);
// The token is not blank and belongs to the current server.
bool signed_in_here(const AccountConfig& account);

}  // namespace quill
