// Test entry point: a real QApplication on the offscreen platform, with every
// per-user folder redirected to a throw-away directory so that no test run can
// touch the user's own settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bridge/BridgeServer.h"
#include "platform/desktop/Workspace.h"

namespace {

// As in the application, the desktop's workspace asks the browsers on the tab bridge:
// here those of whichever server a test has listening.
pim::BrowserFallback listeningBridge() {
    pim::BrowserFallback fallback;
    fallback.focusedBrowser = []() -> std::optional<pim::RunningApplication> {
        pim::BridgeServer* bridge = pim::BridgeServer::active();
        return bridge ? bridge->focusedBrowser() : std::nullopt;
    };
    fallback.open = [](const QUrl& address, const QUrl& applicationURL) {
        pim::BridgeServer* bridge = pim::BridgeServer::active();
        return bridge && bridge->open(address, applicationURL);
    };
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    const QByteArray root = home.path().toUtf8();
    QDir().mkpath(home.path() + "/config");
    QDir().mkpath(home.path() + "/data");
    QDir().mkpath(home.path() + "/cache");
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("PIM_TEST_HOME", root);

    QApplication app(argc, argv);
    pim::Workspace::setBrowserFallback(listeningBridge());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
