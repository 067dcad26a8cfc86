// Shared libraries opened while the program runs, for features the first page never needs:
// linked into the executable, the dynamic loader would map and relocate them (and their own
// dependencies) before main() on every start.
#pragma once

#include <string>

#include "shell/result.hpp"

namespace orlo::shell {

class DynamicLibrary {
 public:
  // Opens the library by its soname and binds all its symbols at once, so that the cost stays
  // on the calling thread. Never closed: the functions taken from it last as long as the
  // process. The error names the library and carries the loader's text.
  static Result<DynamicLibrary> open(const std::string& soname);

  // Looks the function up into `slot`, typed as the declaration the caller compiled against
  // (a variadic function too: the pointer has its exact type). The error names the function.
  template <class F>
  Status bind(F*& slot, const char* name) const {
    auto address = lookup(name);
    if (!address) return address.error();
    slot = reinterpret_cast<F*>(*address);
    return ok();
  }

  const std::string& soname() const { return soname_; }

 private:
  DynamicLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
  Result<void*> lookup(const char* name) const;

  void* handle_;
  std::string soname_;
};

}  // namespace orlo::shell
