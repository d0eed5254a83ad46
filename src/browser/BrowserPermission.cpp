#include "browser/BrowserPermission.h"

#include "browser/Browser.h"

namespace pim {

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

QString titleKey(BrowserPermission permission) {
    return QStringLiteral("browser-") + rawValue(permission);
}

BrowserPermission browserPermission(const Browser&, bool) {
    return BrowserPermission::unavailable;
}

BrowserPermission browserPermission(const Browser&, bool, const Workspace&, AutomationConsent&) {
    return BrowserPermission::unavailable;
}

}  // namespace pim
