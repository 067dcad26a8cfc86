// The command gate: which page may call which command.
// (Placeholder interface; the permission tables fill it in.)
#pragma once

#include <string_view>

#include "shell/command.hpp"
#include "shell/result.hpp"

namespace orlo::shell {

class CommandAuthority {
 public:
  // Ok when an entry admits a call of `command_key` from that origin in the web view labelled
  // `webview_label`; otherwise the error "Command X not allowed by ACL".
  Status check(std::string_view command_key, const CallOrigin& origin,
               std::string_view webview_label) const;
};

}  // namespace orlo::shell
