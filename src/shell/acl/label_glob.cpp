#include "shell/acl/label_glob.hpp"

#include <cstddef>

namespace orlo::shell {

// Greedy matching that backtracks only to the last "*": linear in practice, never recursive.
bool label_glob_matches(std::string_view glob, std::string_view label) {
  size_t g = 0, l = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      resume = l;
    } else if (g < glob.size() && (glob[g] == '?' || glob[g] == label[l])) {
      ++g;
      ++l;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

}  // namespace orlo::shell
