/*
 * Finds out whether Pim may automate a browser and converts the answer between consent status,
 * enumeration and text. browserPermission first looks for a running process that is this browser,
 * then passes that process to the consent layer and maps the returned status with
 * browserPermissionForStatus. A browser without such a process is reported as closed and the
 * consent layer is not asked.
 */
#include "browser/BrowserPermission.h"

#include <algorithm>

#include "bridge/BridgeServer.h"
#include "browser/Browser.h"
#include "platform/desktop/AutomationConsent.h"
#include "platform/desktop/Workspace.h"

namespace pim {

// The texts serve as stored values and as the ending of title keys, so changing one affects both
// uses.
QString rawValue(BrowserPermission permission) {
    switch (permission) {
        case BrowserPermission::granted:
            return QStringLiteral("granted");
        case BrowserPermission::missing:
            return QStringLiteral("missing");
        case BrowserPermission::closed:
            return QStringLiteral("closed");
        case BrowserPermission::denied:
            return QStringLiteral("denied");
        case BrowserPermission::unavailable:
            return QStringLiteral("unavailable");
    }
    return QStringLiteral("unavailable");
}

// Compares against rawValue, so reading and writing cannot drift apart. A new case has to be added
// to this list too.
std::optional<BrowserPermission> browserPermissionFromRawValue(const QString& raw) {
    for (BrowserPermission permission :
         {BrowserPermission::granted, BrowserPermission::missing, BrowserPermission::closed,
          BrowserPermission::denied, BrowserPermission::unavailable}) {
        if (rawValue(permission) == raw) {
            return permission;
        }
    }
    return std::nullopt;
}

// For example, denied gives "browser-denied".
QString titleKey(BrowserPermission permission) {
    return QStringLiteral("browser-") + rawValue(permission);
}

// Process not found becomes closed, the same answer browserPermission gives when it finds no
// instance; this covers a browser that quits between the lookup and the question.
BrowserPermission browserPermissionForStatus(int status) {
    switch (status) {
        case AutomationConsent::kNoError:
            return BrowserPermission::granted;
        case AutomationConsent::kWouldRequireUserConsent:
            return BrowserPermission::missing;
        case AutomationConsent::kNotPermitted:
            return BrowserPermission::denied;
        case AutomationConsent::kProcessNotFound:
            return BrowserPermission::closed;
        default:
            return BrowserPermission::unavailable;
    }
}

BrowserPermission browserPermission(const Browser& browser, bool prompt) {
    return browserPermission(browser, prompt, Workspace::shared(), AutomationConsent::shared());
}

// The prompt flag plays no part in the search and is only handed on to the consent layer.
BrowserPermission browserPermission(const Browser& browser, bool prompt, const Workspace& workspace,
                                    AutomationConsent& consent) {
    // Only this very copy of the browser counts; another copy at another path is not it.
    auto isThisBrowser = [&](const RunningApplication& app) { return browser.matches(app); };
    // A browser on the tab bridge is known by its process already: no look through them all.
    if (const BridgeServer* bridge = BridgeServer::active()) {
        const std::vector<RunningApplication> known = bridge->knownBrowsers();
        const auto instance = std::find_if(known.begin(), known.end(), isThisBrowser);
        // Finding nothing here is not an answer yet: the browser may run without being known to
        // the bridge, so the search goes on in the workspace.
        if (instance != known.end()) {
            return browserPermissionForStatus(consent.determinePermission(*instance, prompt));
        }
    }
    // The identifier alone may fit several copies. If only a copy at another path is running, the
    // search finds no match and the result is closed.
    const std::vector<RunningApplication> instances = workspace.runningApplications(browser.id);
    const auto instance = std::find_if(instances.begin(), instances.end(), isThisBrowser);
    if (instance == instances.end()) {
        return BrowserPermission::closed;
    }
    return browserPermissionForStatus(consent.determinePermission(*instance, prompt));
}

}  // namespace pim
