/*
 * Resolves libcurl's functions from the shared library at run time instead of at link time. A
 * library or symbol that cannot be found becomes an error result rather than a load failure of the
 * program.
 */
#include "shell/curl_library.hpp"

#include "shell/dynamic_library.hpp"

namespace orlo::shell {

Result<CurlLibrary> load_curl_library(const std::string& soname) {
  const DynamicLibrary library = TRY(DynamicLibrary::open(soname));
  CurlLibrary curl{};
  // Each TRY returns on the first binding that fails, so no CurlLibrary with some pointers left
  // unbound is ever returned.
  TRY(library.bind(curl.global_init, "curl_global_init"));
  TRY(library.bind(curl.easy_strerror, "curl_easy_strerror"));
  TRY(library.bind(curl.easy_init, "curl_easy_init"));
  TRY(library.bind(curl.easy_cleanup, "curl_easy_cleanup"));
  TRY(library.bind(curl.easy_setopt, "curl_easy_setopt"));
  TRY(library.bind(curl.easy_getinfo, "curl_easy_getinfo"));
  TRY(library.bind(curl.easy_perform, "curl_easy_perform"));
  TRY(library.bind(curl.slist_append, "curl_slist_append"));
  TRY(library.bind(curl.slist_free_all, "curl_slist_free_all"));
  TRY(library.bind(curl.multi_init, "curl_multi_init"));
  TRY(library.bind(curl.multi_cleanup, "curl_multi_cleanup"));
  TRY(library.bind(curl.multi_add_handle, "curl_multi_add_handle"));
  TRY(library.bind(curl.multi_remove_handle, "curl_multi_remove_handle"));
  TRY(library.bind(curl.multi_perform, "curl_multi_perform"));
  TRY(library.bind(curl.multi_info_read, "curl_multi_info_read"));
  TRY(library.bind(curl.multi_poll, "curl_multi_poll"));
  TRY(library.bind(curl.multi_wakeup, "curl_multi_wakeup"));
  return curl;
}

const Result<CurlLibrary>& curl_library() {
  // The soname of the ABI the headers describe.
  static const Result<CurlLibrary> loaded = load_curl_library("libcurl.so.4");
  return loaded;
}

}  // namespace orlo::shell
