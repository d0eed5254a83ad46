#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace pim {

// Setting a browser up for the tab bridge when the user switches it on.
enum class BridgeSetup {
    none,              // not a browser the bridge serves; nothing written
    installed,         // files written now: a running browser sees them after one restart
    alreadyInstalled,  // everything was in place
    refused,           // a link or something else than a plain file stands where a file goes
    failed,            // files could not be written (or Pim's built pieces are missing)
};

// Installs the bridge for this user for the browser of the desktop entry at `desktopFile`
// (its id is `bundleIdentifier`); only bridge browsers are touched.
BridgeSetup installBridge(const QString& bundleIdentifier, const QUrl& desktopFile);

// installBridge() for a browser whose bridge Pim set up before, by this or another build or
// install: brings stale files (another host, extension id or version) up to date. `none` when
// the browser has no bridge files of Pim's.
BridgeSetup refreshBridge(const QString& bundleIdentifier, const QUrl& desktopFile);

// The text key that says why the last set-up of this browser in this process left
// its files alone; none when it wrote them or was not asked.
std::optional<QString> bridgeSetupProblem(const QString& bundleIdentifier);

// Runs `then` on the main thread once a just-started bridge browser has connected (or
// after `milliseconds` without it); at once for other applications or without a bridge.
// With `running`, a program that it says is gone for a second ends the wait early.
void whenBridgeConnects(const QString& bundleIdentifier, const QUrl& desktopFile, std::function<void()> then,
                        int milliseconds = 15000, std::function<bool()> running = {});

}  // namespace pim
