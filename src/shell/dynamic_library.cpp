#include "shell/dynamic_library.hpp"

#include <dlfcn.h>

namespace orlo::shell {

namespace {

// The loader's text for the last failure on this thread.
std::string last_loader_error() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

Result<DynamicLibrary> DynamicLibrary::open(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return Error("cannot load " + soname + ": " + last_loader_error(), ErrorKind::NotFound);
  return DynamicLibrary(handle, soname);
}

Result<void*> DynamicLibrary::lookup(const char* name) const {
  dlerror();  // a null address is an error only when the loader says so
  void* address = dlsym(handle_, name);
  if (address) return address;
  return Error(soname_ + " has no function " + name + ": " + last_loader_error(),
               ErrorKind::NotFound);
}

}  // namespace orlo::shell
