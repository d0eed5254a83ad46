#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace pim {

// Setting a browser up for the tab bridge when the user switches it on.
enum class BridgeSetup {
    none,              // not a browser the bridge serves; nothing written
    installed,         // files written now: a running browser sees them after one restart
    alreadyInstalled,  // everything was in place
    failed,            // files could not be written (or Pim's built pieces are missing)
};

// Installs the bridge for this user for the browser of the desktop entry at `desktopFile`
// (its id is `bundleIdentifier`); only bridge browsers are touched.
BridgeSetup installBridge(const QString& bundleIdentifier, const QUrl& desktopFile);

// Runs `then` on the main thread once a just-started bridge browser has connected (or
// after `milliseconds` without it); at once for other applications or without a bridge.
// With `running`, a program that it says is gone for a second ends the wait early.
void whenBridgeConnects(const QString& bundleIdentifier, const QUrl& desktopFile, std::function<void()> then,
                        int milliseconds = 15000, std::function<bool()> running = {});

}  // namespace pim
