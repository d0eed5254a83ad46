#include "app/PimController.h"
#include "bridge/BridgeServer.h"
#include "bridge/BridgeSetup.h"
#include "dashboard/DashboardFactory.h"
#include "model/PimModel.h"
#include "platform/core/Defaults.h"
#include "platform/desktop/AutomationConsent.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/WindowingPlatform.h"
#include "selfcheck/SelfTest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <cstdio>
#include <cstring>

namespace {

bool wantsSelfTest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--self-test") == 0) {
            return true;
        }
    }
    return false;
}

// Headless: a core application only, for the event loop; no window, menu or
// tray icon exists in this mode.
int runSelfTest(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QMetaObject::invokeMethod(
        &app,
        [&app] {
            const std::optional<QString> failure = pim::selfTest();
            if (failure) {
                const QByteArray line = "Error: " + failure->toUtf8() + "\n";
                std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
                std::fflush(stderr);
                app.exit(1);
                return;
            }
            app.exit(0);
        },
        Qt::QueuedConnection);
    return app.exec();
}

// Variables Qt reads as it starts, set for that only: they are dropped again so
// that programs Pim starts make their own choice.
struct StartupVariables {
    bool platform = false;
    bool plainImages = false;
};

StartupVariables setStartupVariables(int argc, char** argv) {
    StartupVariables set;
    // Asked for through the environment so Qt's own fallback still applies.
    const std::optional<QString> platform = pim::preferredPlatform(pim::SessionFacts::current(argc, argv));
    if (platform) {
        qputenv("QT_QPA_PLATFORM", platform->toUtf8());
        set.platform = true;
    }
    // The companion redraws a few small rectangles many times a second; with
    // shared-memory images every one of them waits for the X server to finish
    // with the last. Plain requests need no such round trip.
    set.plainImages = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (set.plainImages) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    return set;
}

void dropStartupVariables(const StartupVariables& set) {
    if (set.platform) {
        qunsetenv("QT_QPA_PLATFORM");
    }
    if (set.plainImages) {
        qunsetenv("QT_XCB_NO_MITSHM");
    }
}

void nameApplication() {
    QApplication::setApplicationName(QStringLiteral("Pim"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pim"));
    QApplication::setDesktopFileName(QStringLiteral("pim"));
    // Closing the dashboard only hides it; Pim keeps running, reached again
    // through the tray or, without one, another launch.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Bridge files that another build or install of Pim wrote name its host, key or
// extension version: those of the browsers switched on are brought up to date.
// After launching, which has read the installed browsers already (unless the
// welcome is not finished yet): no second look through the desktop entries.
void refreshEnabledBridges(const pim::PimModel& model) {
    const std::vector<pim::Browser> browsers =
        model.browsers().empty() ? pim::Browser::installed() : model.browsers();
    for (const pim::Browser& browser : browsers) {
        if (model.isBrowserEnabled(browser)) {
            pim::refreshBridge(browser.id, browser.url);
        }
    }
}

// The controller hears of Pim coming to the front and of another launch.
void connectController(QApplication& app, pim::PimController& controller, pim::SingleInstance* instance) {
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &controller,
                     [&controller](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             controller.applicationDidBecomeActive();
                         }
                     });
    if (instance) {
        QObject::connect(instance, &pim::SingleInstance::reopenRequested, &controller,
                         [&controller] { controller.applicationShouldHandleReopen(true); });
    }
}

// The tab bridge: browsers' hosts connect here; a browser coming or going changes
// what its settings row says.
void startBridge(pim::BridgeServer& bridge, pim::PimController& controller) {
    bridge.listen();
    QObject::connect(&bridge, &pim::BridgeServer::browsersChanged, &controller,
                     [&controller] { controller.updateBrowserPermissions(); });
    // Where the desktop cannot tell or do, a browser on the bridge can.
    pim::Workspace::setBrowserFallback(
        {[&bridge] { return bridge.isListening() ? bridge.focusedBrowser() : std::nullopt; },
         [&bridge](const QUrl& address, const QUrl& applicationURL) {
             return bridge.isListening() && bridge.open(address, applicationURL);
         }});
}

// The desktop application: one model over the standard defaults, one
// controller, the dashboard's windows; runs until quit.
int runApplication(int argc, char** argv) {
    const StartupVariables startup = setStartupVariables(argc, argv);
    QApplication app(argc, argv);
    dropStartupVariables(startup);
    // A second launch brings the running Pim forward instead of starting
    // another one that would save over its changes.
    pim::SingleInstance::Outcome outcome = pim::SingleInstance::Outcome::alone;
    const std::unique_ptr<pim::SingleInstance> instance = pim::SingleInstance::claim(outcome);
    if (outcome == pim::SingleInstance::Outcome::forwarded) {
        return 0;
    }
    nameApplication();

    pim::PimModel model(pim::Defaults::standard());
    model.keepCopyOfUnreadableData();
    // The consent dialog asks in Pim's current language.
    pim::AutomationConsent::shared().setTexts(
        [weak = QPointer<pim::PimModel>(&model)](const QString& key, const QStringList& arguments) {
            return weak ? weak->text(key, arguments) : key;
        });
    pim::PimController controller(model);
    controller.setWindowFactory(pim::dashboardWindowFactory());
    connectController(app, controller, instance.get());
    pim::BridgeServer bridge;
    startBridge(bridge, controller);
    // Launching finishes before the event loop runs: the dashboard comes up at
    // once, and what the loop starts for itself (the accessibility bridge and
    // its session bus) follows it, as for any window shown before the loop.
    controller.applicationDidFinishLaunching();
    refreshEnabledBridges(model);
    const int status = app.exec();
    pim::Workspace::setBrowserFallback({});
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (wantsSelfTest(argc, argv)) {
        return runSelfTest(argc, argv);
    }
    return runApplication(argc, argv);
}
