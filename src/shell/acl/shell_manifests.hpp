// The permission manifests of the shell and its service plug-ins.
#pragma once

#include "shell/acl/manifest.hpp"

namespace orlo::shell {

// The shell's manifests, keyed "core:window", "core:webview", "core:path", "notification" and
// "shell". Only the permissions this program's capability grants are modelled: every
// permission it names and the two default sets it names ("core:path:default",
// "notification:default"). The other permissions and sets of these components, and the
// components the program grants nothing from (app, event, image, menu, resources, tray, the
// "core" set itself, global-shortcut, http, oauth, opener, window-state), are left out; naming
// one of them in a capability fails to resolve.
ManifestSet shell_manifests();

}  // namespace orlo::shell
