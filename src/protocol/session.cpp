/*
 * Compares the stored session's server with the current base URL as text.
 */
#include "protocol/session.h"

#include "protocol/base_url.h"
#include "records/text.h"

namespace quill {

bool session_on_other_server(const AccountConfig& account) {
  if (is_blank(account.token) || !account.server) return false;
  // Normalizing first keeps a trailing slash from making the same server look foreign.
  return normalize_server_text(*account.server) != current_base_url_or_built_in();
}

bool signed_in_here(const AccountConfig& account) {
  return !is_blank(account.token) && !session_on_other_server(account);
}

}  // namespace quill
