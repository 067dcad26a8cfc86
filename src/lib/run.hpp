// The program's entry chain: main calls start_app, which calls run. None returns.
#pragma once

namespace orlo {

[[noreturn]] void start_app();
[[noreturn]] void run();

}  // namespace orlo
