// The program's command hook: finds one of the thirteen commands by name and answers the call.
#pragma once

#include "shell/command.hpp"

namespace orlo {

// True when the name is one of the thirteen (an answer is sent or will be); false otherwise,
// with nothing sent (the shell answers "Command X not found").
bool dispatch_command(shell::CommandCall& call);

}  // namespace orlo
