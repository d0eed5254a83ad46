#include "selfcheck/SelfTest.h"

#include <QCoreApplication>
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

}  // namespace

int main(int argc, char** argv) {
    if (wantsSelfTest(argc, argv)) {
        return runSelfTest(argc, argv);
    }
    std::fputs("pim: the desktop application is not built yet; only `pim --self-test` runs\n", stderr);
    return 1;
}
