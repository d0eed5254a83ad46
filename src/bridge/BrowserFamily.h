#pragma once

#include <QString>
#include <optional>

namespace pim {

// The kinds of browser Pim's tab bridge can serve.
enum class BrowserFamily { chromium, firefox };

// A browser the bridge knows by its desktop entry.
struct KnownBrowser {
    BrowserFamily family;
    // Where the browser keeps its settings: under the XDG configuration folder for the
    // Chromium family ("chromium", "BraveSoftware/Brave-Browser"), under the home
    // folder for Firefox (".mozilla").
    QString configFolderName;

    bool operator==(const KnownBrowser&) const = default;
};

// The browser a desktop entry starts, recognised by its desktop file id (with or
// without ".desktop") or by the file name of its Exec program; none for others.
std::optional<KnownBrowser> knownBrowser(const QString& desktopId, const QString& execProgram);

inline std::optional<BrowserFamily> browserFamily(const QString& desktopId, const QString& execProgram) {
    const std::optional<KnownBrowser> known = knownBrowser(desktopId, execProgram);
    return known ? std::optional<BrowserFamily>(known->family) : std::nullopt;
}

// The browser's settings folder for this user: $XDG_CONFIG_HOME (or ~/.config)
// joined with the name for the Chromium family, ~/<name> for Firefox.
QString browserConfigFolder(const KnownBrowser& browser);

}  // namespace pim
