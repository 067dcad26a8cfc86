// libcurl, loaded when the first transfer needs it (a download, a notification icon) rather
// than with the program: most runs never fetch anything themselves.
#pragma once

#include <curl/curl.h>

#include <string>

#include "shell/result.hpp"

namespace orlo::shell {

// The library's functions the program calls, typed as curl.h declares them.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
};

// Loads the library of that soname and looks up every function of the table.
Result<CurlLibrary> load_curl_library(const std::string& soname);

// The process's libcurl: loaded by the first caller, on its thread (blocking it for the load),
// then kept; a failed load is answered again to every later caller. Never call it on the UI
// thread.
const Result<CurlLibrary>& curl_library();

}  // namespace orlo::shell
