// The "chrome-extension" scheme of a profile: "chrome-extension://<id>/<path>" serves the file
// at that path inside the folder the profile's registry gives the id, and nothing outside it.
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace orlo::shell::gtk {

class ExtensionRegistry;

// The registry must outlive the context.
void register_extension_scheme(WebKitWebContext* context, const ExtensionRegistry* registry);

// The file a request path names inside the folder: none when it leaves the folder (also
// through links), is not a regular file, or names the folder itself.
std::optional<std::string> extension_file(const std::string& folder, const std::string& path);

}  // namespace orlo::shell::gtk
