/*
 * Recognises a browser from its desktop entry with a fixed table, and works out the folder where
 * it keeps its settings. Names must match exactly, including case.
 */
#include "bridge/BrowserFamily.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <array>

namespace pim {

namespace {

struct Known {
    QStringList desktopIds;
    QStringList programs;
    KnownBrowser browser;
};

// The ids stand without ".desktop", because knownBrowser() cuts that ending off before it
// compares. A new browser needs a row here and a larger array size.
const std::array<Known, 6>& knownBrowsers() {
    static const std::array<Known, 6> known{{
        {{"chromium", "chromium-browser"},
         {"chromium", "chromium-browser"},
         {BrowserFamily::chromium, "chromium"}},
        {{"google-chrome", "google-chrome-stable"},
         {"google-chrome", "google-chrome-stable"},
         {BrowserFamily::chromium, "google-chrome"}},
        {{"brave-browser"},
         {"brave-browser", "brave-browser-stable"},
         {BrowserFamily::chromium, "BraveSoftware/Brave-Browser"}},
        {{"microsoft-edge"},
         {"microsoft-edge", "microsoft-edge-stable"},
         {BrowserFamily::chromium, "microsoft-edge"}},
        {{"vivaldi-stable"}, {"vivaldi", "vivaldi-stable"}, {BrowserFamily::chromium, "vivaldi"}},
        {{"firefox", "firefox-esr"}, {"firefox", "firefox-esr"}, {BrowserFamily::firefox, ".mozilla"}},
    }};
    return known;
}

}  // namespace

std::optional<KnownBrowser> knownBrowser(const QString& desktopId, const QString& execProgram) {
    QString id = desktopId;
    if (id.endsWith(QStringLiteral(".desktop"))) {
        // The ending has 8 characters: "firefox.desktop" becomes "firefox".
        id.chop(8);
    }
    const QString program = execProgram.isEmpty() ? QString() : QFileInfo(execProgram).fileName();
    for (const Known& known : knownBrowsers()) {
        if (known.desktopIds.contains(id)) {
            return known.browser;
        }
    }
    // A separate pass, so that an id match in any row wins over a program match in an earlier one.
    // An unknown id with "/usr/bin/firefox-esr" is found here by the file name "firefox-esr".
    for (const Known& known : knownBrowsers()) {
        if (!program.isEmpty() && known.programs.contains(program)) {
            return known.browser;
        }
    }
    return std::nullopt;
}

QString browserConfigFolder(const KnownBrowser& browser) {
    if (browser.family == BrowserFamily::firefox) {
        return QDir::homePath() + u'/' + browser.configFolderName;
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory specification has relative values ignored, so they fall back to
    // ~/.config like an unset variable.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return QDir::cleanPath(config) + u'/' + browser.configFolderName;
}

}  // namespace pim
