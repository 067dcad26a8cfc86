#include "shell/gtk/profiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>

#include "shell/app.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/extension_runtime.hpp"
#include "shell/gtk/extension_scheme.hpp"
#include "shell/gtk/web_extension_files.hpp"
#include "shell/gtk/web_sandbox.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "shell/ui_language.hpp"

namespace orlo::shell::gtk {

namespace {

// A folder of the profile, made private before WebKit puts anything in it.
void make_private(const std::string& folder) {
  if (auto made = make_private_folder(folder); !made)
    log_line("[shell] cannot make the profile folder " + folder + " private: " + made.error().text);
}

WebKitWebsiteDataManager* make_data_manager(const WindowDescription& description) {
  if (description.incognito) return webkit_website_data_manager_new_ephemeral();
  // A folder left unset is WebKit's own choice under the XDG folders.
  const char* base = description.data_directory ? description.data_directory->c_str() : nullptr;
  const char* cache = description.cache_directory ? description.cache_directory->c_str() : nullptr;
  if (base) make_private(base);
  if (cache) make_private(cache);
  return webkit_website_data_manager_new("base-data-directory", base, "base-cache-directory", cache,
                                         nullptr);
}

// The cookie store is the user's alone. SQLite gives its journal the mode of the database, so
// a file that exists 0600 before WebKit opens it keeps both private.
void make_private_file(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || fchmod(fd, 0600) != 0)
    log_line("[shell] cannot make " + file + " private: " + g_strerror(errno));
  if (fd >= 0) close(fd);
}

void keep_cookies(WebKitWebContext* context, const WindowDescription& description) {
  if (description.incognito) return;
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
  const std::string folder = profile_folder(description);
  make_private(folder);
  // Without persistent storage WebKit keeps cookies in memory only and loses them at exit.
  const std::string file = folder + "/cookies.sqlite";
  make_private_file(file);
  webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

void apply_proxy(WebKitWebsiteDataManager* manager, const WindowDescription& description) {
  if (!description.proxy_url) return;
  WebKitNetworkProxySettings* proxy =
      webkit_network_proxy_settings_new(description.proxy_url->c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         proxy);
  webkit_network_proxy_settings_free(proxy);
}

// Spelling is checked in the languages the user writes in, with the dictionaries installed
// (the engine passes over languages it has none for).
void check_spelling(WebKitWebContext* context) {
  const std::vector<std::string> languages = user_languages(process_environment());
  std::vector<const gchar*> names;
  for (const std::string& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, names.data());
}

std::string profile_key(const WindowDescription& description) {
  if (description.incognito) return "private:" + description.data_directory.value_or("");
  return "folder:" + description.data_directory.value_or("");
}

}  // namespace

std::string profile_folder(const WindowDescription& description) {
  if (description.data_directory) return *description.data_directory;
  GOwned<gchar> path(g_build_filename(g_get_user_data_dir(), g_get_prgname(), nullptr));
  return path.get();
}

Profiles::Profiles() : sandbox_check_(std::async(std::launch::async, check_web_sandbox)) {}

Profiles::~Profiles() {
  // The schemes' handlers point at the runtimes: the contexts go first.
  contexts_.clear();
}

Result<WebKitWebContext*> Profiles::context_for(App& app, const WindowDescription& description) {
  const std::string key = profile_key(description);
  if (auto it = contexts_.find(key); it != contexts_.end()) {
    // The proxy belongs to the profile: the latest window's setting holds for all of them.
    WebKitWebContext* context = it->second.get();
    apply_proxy(webkit_web_context_get_website_data_manager(context), description);
    enable_extensions(app, context, description);
    return context;
  }

  auto extension = web_extension_directory();
  if (!extension) return Error("cannot set up the page channel: " + extension.error().text);

  GRef<WebKitWebsiteDataManager> manager = adopt_gref(make_data_manager(description));
  apply_proxy(manager.get(), description);
  GRef<WebKitWebContext> owned =
      adopt_gref(webkit_web_context_new_with_website_data_manager(manager.get()));
  WebKitWebContext* context = owned.get();
  if (sandbox_check_.valid()) {
    auto usable = sandbox_check_.get();
    sandbox_usable_ = usable.ok();
    if (!usable) log_line("[shell] web pages run without a sandbox: " + usable.error().text);
  }
  if (sandbox_usable_) sandbox_web_processes(context, *extension);
  webkit_web_context_set_web_extensions_directory(context, extension->c_str());
  keep_cookies(context, description);
  register_asset_scheme(context, &app.context().assets);
  watch_downloads(context);
  check_spelling(context);
  contexts_.emplace(key, std::move(owned));
  enable_extensions(app, context, description);
  return context;
}

void Profiles::enable_extensions(App& app, WebKitWebContext* context,
                                 const WindowDescription& description) {
  if (!description.browser_extensions_enabled || extensions_.contains(context)) return;
  // A private profile forgets its extensions with the process, as its other data.
  std::optional<std::string> folder;
  if (!description.incognito) folder = description.data_directory;
  auto runtime = std::make_unique<ExtensionRuntime>(app, context, folder);
  register_extension_scheme(context, runtime.get());
  extensions_.emplace(context, std::move(runtime));
}

ExtensionRuntime* Profiles::extensions_of(WebKitWebContext* context) const {
  auto it = extensions_.find(context);
  return it == extensions_.end() ? nullptr : it->second.get();
}

}  // namespace orlo::shell::gtk
