// The "chrome-extension" scheme of a profile: "chrome-extension://<id>/<path>" serves the file
// at that path inside the folder of the extension with that id, and nothing outside it. The
// extension's own pages load all of its files; other documents only its web-accessible
// resources. Files are opened off the UI thread and read as a stream.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace orlo::shell::gtk {

class ExtensionRuntime;

// The runtime must outlive the context.
void register_extension_scheme(WebKitWebContext* context, const ExtensionRuntime* runtime);

}  // namespace orlo::shell::gtk
