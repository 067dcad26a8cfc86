// What a second start of the program does in the running one.
#pragma once

#include <string>
#include <vector>

#include "app/state.hpp"
#include "shell/app.hpp"

namespace orlo {

void on_second_instance(const MainWindowShown& main_window_shown, bool multi_window,
                        shell::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace orlo
