#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "browser/Browser.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserPermission.h"

namespace pim {

class Application;
class Screens;
class Workspace;

// What the controller reaches outside itself. Every member left empty (or
// null) means this desktop's own: the shared workspace, screens and
// application, the browser catalogue, the consent layer and the system
// sounds. Tests replace the parts they watch.
struct ControllerServices {
    Workspace* workspace = nullptr;
    const Screens* screens = nullptr;
    Application* application = nullptr;
    // The installed browsers, as `Browser::installed()` lists them.
    std::function<std::vector<Browser>()> installedBrowsers;
    // A browser's Automation permission; `prompt` may ask the user and block.
    BrowserControl::PermissionQuery permission;
    // One control per browser; by default over `workspace` and `permission`.
    std::function<std::unique_ptr<BrowserControl>(const Browser&)> makeControl;
    // Plays a system sound by name ("Glass", "Tink", "Pop", "Purr").
    std::function<void(const QString&)> playSound;
    // Seconds on a clock that only moves forward, whatever is done to the
    // system clock; the guard's polls are spaced on it.
    std::function<double()> uptime;

    // The same services with every empty member filled in with this desktop's own.
    ControllerServices resolved() const;
};

}  // namespace pim
