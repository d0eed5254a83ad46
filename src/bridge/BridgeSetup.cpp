/*
 * Decides whether a desktop entry belongs to a browser the bridge serves, has BridgeInstaller
 * write or refresh its files, and waits for a started browser to connect. installBridge() and
 * refreshBridge() share setUp(), which also records refusals in a map that bridgeSetupProblem()
 * reads back. whenBridgeConnects() polls the active server from a timer, so the main thread stays
 * free during the wait.
 */
#include "bridge/BridgeSetup.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "bridge/BridgeInstaller.h"
#include "bridge/BridgeServer.h"
#include "bridge/BrowserFamily.h"
#include "platform/desktop/DesktopEntry.h"

namespace pim {

namespace {

std::optional<KnownBrowser> bridgeBrowser(const QString& bundleIdentifier, const QUrl& desktopFile) {
    if (!desktopFile.isLocalFile() || !desktopFile.toLocalFile().endsWith(QStringLiteral(".desktop"))) {
        return std::nullopt;
    }
    const std::optional<DesktopEntry> entry = DesktopEntry::load(desktopFile.toLocalFile());
    if (!entry) {
        return std::nullopt;
    }
    // An Exec line that is empty or cannot be parsed gives an empty program name. The browser can
    // then be recognised by its identifier alone.
    const std::optional<QStringList> exec = entry->execArguments();
    return knownBrowser(bundleIdentifier, exec && !exec->isEmpty() ? exec->front() : QString());
}

// Per browser, why its last set-up left the files alone (main thread only).
std::map<QString, QString>& setUpProblems() {
    static std::map<QString, QString> problems;
    return problems;
}

BridgeSetup setUp(const QString& bundleIdentifier, const QUrl& desktopFile, bool onlyRefresh) {
    const std::optional<KnownBrowser> known = bridgeBrowser(bundleIdentifier, desktopFile);
    if (!known) {
        return BridgeSetup::none;
    }
    BridgeInstaller::Target target;
    target.family = known->family == BrowserFamily::firefox ? BridgeInstaller::Family::firefox
                                                            : BridgeInstaller::Family::chromium;
    target.configFolder = known->configFolderName;
    const std::optional<BridgeInstaller::Result> result =
        onlyRefresh ? BridgeInstaller::refresh(target) : BridgeInstaller::install(target);
    // A refusal is remembered and any other result clears it, `failed` included. An empty result,
    // when there was nothing to refresh, leaves an earlier refusal in place.
    if (result == BridgeInstaller::Result::refused) {
        setUpProblems()[bundleIdentifier] = QStringLiteral("browser-bridge-refused");
    } else if (result) {
        setUpProblems().erase(bundleIdentifier);
    }
    if (!result) {
        return BridgeSetup::none;
    }
    switch (*result) {
        case BridgeInstaller::Result::installed:
            return BridgeSetup::installed;
        case BridgeInstaller::Result::alreadyInstalled:
            return BridgeSetup::alreadyInstalled;
        case BridgeInstaller::Result::refused:
            return BridgeSetup::refused;
        case BridgeInstaller::Result::failed:
            break;
    }
    return BridgeSetup::failed;
}

}  // namespace

BridgeSetup installBridge(const QString& bundleIdentifier, const QUrl& desktopFile) {
    return setUp(bundleIdentifier, desktopFile, false);
}

BridgeSetup refreshBridge(const QString& bundleIdentifier, const QUrl& desktopFile) {
    return setUp(bundleIdentifier, desktopFile, true);
}

std::optional<QString> bridgeSetupProblem(const QString& bundleIdentifier) {
    const auto found = setUpProblems().find(bundleIdentifier);
    if (found == setUpProblems().end()) {
        return std::nullopt;
    }
    return found->second;
}

void whenBridgeConnects(const QString& bundleIdentifier, const QUrl& desktopFile, std::function<void()> then,
                        int milliseconds, std::function<bool()> running) {
    BridgeServer* server = BridgeServer::active();
    // In these cases `then` runs before this function returns, so the caller must be ready for it
    // by the time of the call.
    if (!server || server->isConnected(bundleIdentifier) || !bridgeBrowser(bundleIdentifier, desktopFile)) {
        then();
        return;
    }
    // A browser just started needs a moment before its extension reaches Pim.
    constexpr int kTick = 200;
    // A launcher script hands over to the browser's binary: gone for a moment is not gone yet.
    constexpr int kGoneTicks = 1000 / kTick;
    // The server is the timer's parent, so the timer does not outlive it.
    auto* timer = new QTimer(server);
    const QDeadlineTimer deadline(milliseconds);
    QObject::connect(
        timer, &QTimer::timeout,
        [timer, deadline, bundleIdentifier, then = std::move(then), running = std::move(running), gone = 0,
         weak = QPointer<BridgeServer>(server)]() mutable {
            // Counts ticks in a row without the program; a single tick with it running starts
            // again from zero. The limit is 1000 / 200 = 5 ticks, about a second. Without
            // `running` the count stays at zero and only a connection or the deadline ends the
            // wait.
            gone = running && !running() ? gone + 1 : 0;
            if (weak && !weak->isConnected(bundleIdentifier) && !deadline.hasExpired() && gone < kGoneTicks) {
                return;
            }
            // Stopped before `then` runs, so that an event loop inside `then` cannot fire the
            // timer again. Deletion is deferred because this code is running from the timer's own
            // signal.
            timer->stop();
            timer->deleteLater();
            then();
        });
    timer->start(kTick);
}

}  // namespace pim
