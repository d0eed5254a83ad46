// The controller with the tab bridge: switching a browser on sets the bridge up first.
#include <QFile>
#include <QTemporaryDir>

#include "app/guard_fixture.h"
#include "bridge/BridgeInstaller.h"

namespace pim::guardtest {
namespace {

// Runs the same request under four starting conditions. The restart notice appears only when the
// browser was already running, the bridge was newly installed and the browser could not be
// reached. Started afterwards or already equipped, an unreachable browser gives the missing notice
// instead. The bridge must be installed in every case, whatever the answer.
TEST_F(GuardTest, SwitchingABridgeBrowserOnInstallsTheBridgeFirst) {
    QTemporaryDir entries;
    const QString path = entries.filePath("chromium.desktop");
    {
        // The inner scope closes the file, so its content is on disk before the catalogue is
        // refreshed.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n");
    }
    const Browser bridged{"chromium", "Chromium", QUrl::fromLocalFile(path), Browser::Automation::chromium};
    const BridgeInstaller::Target target{BridgeInstaller::Family::chromium, QStringLiteral("chromium")};
    // The test's own process id serves as one that is certain to exist.
    const RunningApplication running{getpid(), bridged.id, bridged.url, bridged.name};
    catalogue.push_back(bridged);
    controller->updateBrowserPermissions();

    struct Case {
        const char* name;
        bool runs;
        bool installedBefore;
        BrowserPermission answer;
        const char* notice;
    };
    const Case cases[] = {
        {"running without the bridge", true, false, BrowserPermission::unavailable, "notice-browser-restart"},
        {"started for the question", false, false, BrowserPermission::unavailable, "notice-browser-missing"},
        {"running with the bridge already", true, true, BrowserPermission::unavailable,
         "notice-browser-missing"},
        {"running and reached", true, false, BrowserPermission::granted, "notice-browser-connected"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case installed; otherwise only the first case would start
        // without the bridge.
        for (const QString& file : BridgeInstaller::files(target)) {
            QFile::remove(file);
        }
        if (c.installedBefore) {
            ASSERT_NE(BridgeInstaller::install(target), BridgeInstaller::Result::failed) << c.name;
        }
        // Starts from a browser that is not running but can be launched, then adds it to the
        // running ones only where the case asks for it.
        std::erase(workspace.running, running);
        workspace.launchable = {running};
        if (c.runs) {
            workspace.running.push_back(running);
        }
        permissions[bridged.id] = c.answer;
        controller->setBrowserEnabled(bridged, true);
        // The request ends asynchronously, so the notice may be read only after the in-flight mark
        // is gone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model->browserRequestInFlight(); }, 5000)) << c.name;
        EXPECT_TRUE(BridgeInstaller::isInstalled(target)) << c.name;
        EXPECT_EQ(bannerKey(), c.notice) << c.name;
        EXPECT_EQ(bannerArguments(), QStringList{"Chromium"}) << c.name;
    }
}

}  // namespace
}  // namespace pim::guardtest
