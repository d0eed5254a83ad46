/*
 * Fills the gaps in a set of services on a copy, leaving the original and the members already set
 * untouched. The order counts: the workspace comes first and the permission query before the
 * control factory, because later defaults are built from them.
 */
#include "app/ControllerServices.h"

#include <chrono>

#include "platform/desktop/SystemSound.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screens.h"

namespace pim {

ControllerServices ControllerServices::resolved() const {
    ControllerServices services = *this;
    if (!services.workspace) {
        services.workspace = &Workspace::shared();
    }
    if (!services.screens) {
        services.screens = &Screens::shared();
    }
    if (!services.application) {
        services.application = &Application::shared();
    }
    if (!services.installedBrowsers) {
        // Copied out as a plain pointer: the lambda outlives this function's local `services`, so
        // capturing that by reference would dangle.
        Workspace* workspace = services.workspace;
        services.installedBrowsers = [workspace] { return Browser::installed(*workspace); };
    }
    if (!services.permission) {
        services.permission = [](const Browser& browser, bool prompt) {
            return BrowserControl::permission(browser, prompt);
        };
    }
    if (!services.makeControl) {
        Workspace* workspace = services.workspace;
        // Taken after the step above, so a replaced permission query also governs the default
        // controls.
        BrowserControl::PermissionQuery permission = services.permission;
        services.makeControl = [workspace, permission](const Browser& browser) {
            return std::make_unique<BrowserControl>(browser, *workspace, permission);
        };
    }
    if (!services.playSound) {
        services.playSound = [](const QString& name) { SystemSound::play(name); };
    }
    if (!services.uptime) {
        services.uptime = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
    return services;
}

}  // namespace pim
