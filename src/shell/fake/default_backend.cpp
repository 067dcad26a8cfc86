#include "shell/fake/fake_backend.hpp"

namespace orlo::shell {
// Tests link the fake backend: the program's run sequence then builds on it.
std::unique_ptr<Backend> make_default_backend() { return std::make_unique<fake::FakeBackend>(); }
}  // namespace orlo::shell
