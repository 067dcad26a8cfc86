#include "shell/gtk/profiles.hpp"

#include <webkit2/webkit2.h>

#include "shell/app.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/extension_registry.hpp"
#include "shell/gtk/extension_scheme.hpp"
#include "shell/gtk/web_extension_files.hpp"
#include "shell/log.hpp"

namespace orlo::shell::gtk {

namespace {

WebKitWebsiteDataManager* make_data_manager(const WindowDescription& description) {
  if (description.incognito) return webkit_website_data_manager_new_ephemeral();
  // A folder left unset is WebKit's own choice under the XDG folders.
  const char* base = description.data_directory ? description.data_directory->c_str() : nullptr;
  const char* cache = description.cache_directory ? description.cache_directory->c_str() : nullptr;
  return webkit_website_data_manager_new("base-data-directory", base, "base-cache-directory", cache,
                                         nullptr);
}

void keep_cookies(WebKitWebContext* context, const WindowDescription& description) {
  if (description.incognito) return;
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
  std::string folder;
  if (description.data_directory) {
    folder = *description.data_directory;
  } else {
    gchar* path = g_build_filename(g_get_user_data_dir(), g_get_prgname(), nullptr);
    folder = path;
    g_free(path);
  }
  g_mkdir_with_parents(folder.c_str(), 0700);
  // Without persistent storage WebKit keeps cookies in memory only and loses them at exit.
  const std::string file = folder + "/cookies.sqlite";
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

std::string profile_key(const WindowDescription& description) {
  if (description.incognito) return "private:" + description.data_directory.value_or("");
  return "folder:" + description.data_directory.value_or("");
}

}  // namespace

Profiles::Profiles() = default;

Profiles::~Profiles() {
  // The schemes' handlers point at the registries: the contexts go first.
  for (auto& [key, context] : contexts_) g_object_unref(context);
}

Result<WebKitWebContext*> Profiles::context_for(App& app, const WindowDescription& description) {
  const std::string key = profile_key(description);
  if (auto it = contexts_.find(key); it != contexts_.end()) {
    // The proxy belongs to the profile: the latest window's setting holds for all of them.
    apply_proxy(webkit_web_context_get_website_data_manager(it->second), description);
    enable_extensions(it->second, description);
    return it->second;
  }

  auto extension = web_extension_directory();
  if (!extension) return Error("cannot set up the page channel: " + extension.error().text);

  WebKitWebsiteDataManager* manager = make_data_manager(description);
  apply_proxy(manager, description);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_web_extensions_directory(context, extension->c_str());
  keep_cookies(context, description);
  register_asset_scheme(context, &app.context().assets);
  watch_downloads(context);
  contexts_.emplace(key, context);
  enable_extensions(context, description);
  return context;
}

void Profiles::enable_extensions(WebKitWebContext* context, const WindowDescription& description) {
  if (!description.browser_extensions_enabled || extensions_.contains(context)) return;
  // A private profile forgets its extensions with the process, as its other data.
  std::optional<std::string> folder;
  if (!description.incognito) folder = description.data_directory;
  auto registry = std::make_unique<ExtensionRegistry>(folder);
  register_extension_scheme(context, registry.get());
  extensions_.emplace(context, std::move(registry));
}

ExtensionRegistry* Profiles::extensions_of(WebKitWebContext* context) const {
  auto it = extensions_.find(context);
  return it == extensions_.end() ? nullptr : it->second.get();
}

}  // namespace orlo::shell::gtk
