// At the start: what the whole-file writer of a killed process of the program left in the
// folders the program writes its state to.
#pragma once

#include <string>

namespace orlo::shell {
class App;
}

namespace orlo {

// Off the UI thread: removes the writer's temporaries of processes that no longer run from the
// folders the program writes whole files to: its data, local data and cache folders, the web
// profile's folder and each extension's storage folder in it.
void remove_leftover_writes(shell::App& app, const std::string& profile_folder);

}  // namespace orlo
