#pragma once
// config.json's text form.
#include <string>

#include "records/config.h"
#include "records/record_reader.h"

namespace quill {

records::Status read_config(const json::Value& v, Config& out);
records::Status read_account_config(const json::Value& v, AccountConfig& out);
// The pretty text, token written as given in `config.account.token`.
std::string config_to_text(const Config& config);

}  // namespace quill
