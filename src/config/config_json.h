#pragma once
// config.json's text form.
#include <string>

#include "config/config.h"
#include "config/record_reader.h"

namespace quill {

records::Status read_config(const json::Value& v, Config& out);
records::Status read_account_config(const json::Value& v, AccountConfig& out);
// The pretty text, token written as given in `config.account.token`.
std::string config_to_text(const Config& config);

}  // namespace quill
