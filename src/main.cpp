#include "app/PimController.h"
#include "dashboard/DashboardFactory.h"
#include "model/PimModel.h"
#include "platform/BridgeServer.h"
#include "platform/Defaults.h"
#include "selfcheck/SelfTest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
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

// The desktop application: one model over the standard defaults, one
// controller, the dashboard's windows; runs until quit.
int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pim"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pim"));
    QApplication::setDesktopFileName(QStringLiteral("pim"));
    // Closing the dashboard only hides it; Pim keeps running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    pim::PimModel model(pim::Defaults::standard());
    pim::PimController controller(model);
    controller.setWindowFactory(pim::dashboardWindowFactory());
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &controller,
                     [&controller](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             controller.applicationDidBecomeActive();
                         }
                     });
    // The tab bridge: browsers' hosts connect here; a browser coming or going changes
    // what its settings row says.
    pim::BridgeServer bridge;
    bridge.listen();
    QObject::connect(&bridge, &pim::BridgeServer::browsersChanged, &controller,
                     [&controller] { controller.updateBrowserPermissions(); });
    QMetaObject::invokeMethod(
        &controller, [&controller] { controller.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (wantsSelfTest(argc, argv)) {
        return runSelfTest(argc, argv);
    }
    return runApplication(argc, argv);
}
