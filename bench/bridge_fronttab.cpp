// One "fronttab" event through the tab bridge against real headless Chromium: the
// compiled Chromium-family script, Pim's socket server, the native messaging host and
// the extension. Prints the median and 95th percentile of the event, and the longest
// time one guard poll (the event plus the silent permission query) holds the main thread,
// and what the process table costs: the permission query alone and the lookup that names
// the application of the window in front (here the browser's own process).
#include <sys/stat.h>

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "bridge/BridgeInstaller.h"
#include "bridge/BridgeServer.h"
#include "browser/BrowserControl.h"
#include "platform/desktop/Workspace.h"
#include "support/FakeWorkspace.h"
#include "support/RealBrowser.h"
// The bench does not link the test support library; these pieces are small enough to build in.
#include "support/FakeWorkspace.cpp"
#include "support/RealBrowser.cpp"

namespace {

using pim::bench::milliseconds;
using pim::bench::percentile;

}  // namespace

int main(int argc, char** argv) {
    // The user's own settings stay out of reach: a throwaway home for the whole run.
    QTemporaryDir home;
    pim::bench::useThrowawayHome(home);
    QCoreApplication app(argc, argv);
    if (pim::RealBrowser::executable(pim::RealBrowser::Kind::chromium).isEmpty() ||
        pim::BridgeInstaller::hostExecutable().isEmpty()) {
        std::printf("bridge_fronttab: skipped (no Chromium or no pim-browser-host)\n");
        return 0;
    }
    QTemporaryDir root;
    const QString runtime = root.filePath("run");
    ::mkdir(QFile::encodeName(runtime).constData(), 0700);
    pim::BridgeServer server;
    if (!server.listen(runtime + "/pim/bridge.sock")) {
        std::fprintf(stderr, "bridge_fronttab: cannot listen\n");
        return 1;
    }
    pim::LocalWebServer web;
    pim::RealBrowser chromium(pim::RealBrowser::Kind::chromium, runtime);
    const auto launched = std::chrono::steady_clock::now();
    chromium.start(QStringLiteral("http://video.example:%1/watch").arg(web.port()));
    if (!QTest::qWaitFor([&] { return !server.connectedBrowsers().empty(); }, 60000)) {
        std::fprintf(stderr, "bridge_fronttab: Chromium never connected\n%s\n",
                     qPrintable(chromium.output()));
        return 1;
    }
    const double connectMs = milliseconds(std::chrono::steady_clock::now() - launched);
    const pim::RunningApplication connected = server.connectedBrowsers().front();
    const pim::Browser browser{*connected.bundleIdentifier, connected.localizedName, *connected.bundleURL,
                               pim::Browser::Automation::chromium};
    pim::FakeWorkspace workspace;
    workspace.frontmost = connected;
    pim::BrowserControl control(browser, workspace,
                                [](const pim::Browser&, bool) { return pim::BrowserPermission::granted; });
    if (!QTest::qWaitFor([&] { return control.readTab().has_value(); }, 20000)) {
        std::fprintf(stderr, "bridge_fronttab: no tab read\n");
        return 1;
    }

    constexpr int kRuns = 300;
    std::vector<double> events;
    std::vector<double> polls;
    std::vector<double> permissions;
    std::vector<double> frontmost;
    int failures = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<pim::BrowserTab> tab = control.readTab();
        const auto read = std::chrono::steady_clock::now();
        // The rest of what one poll does on the main thread: the silent permission query.
        (void)pim::BrowserControl::permission(browser, false);
        const auto end = std::chrono::steady_clock::now();
        (void)pim::Workspace::shared().application(connected.processIdentifier);
        const auto looked = std::chrono::steady_clock::now();
        failures += tab ? 0 : 1;
        events.push_back(milliseconds(read - start));
        polls.push_back(milliseconds(end - start));
        permissions.push_back(milliseconds(end - read));
        frontmost.push_back(milliseconds(looked - end));
        // Between polls the event loop runs, as it does between ticks.
        QCoreApplication::processEvents();
    }
    std::printf("bridge_fronttab: Chromium connected %.0f ms after launch\n", connectMs);
    std::printf(
        "bridge_fronttab: fronttab event over %d runs: median %.2f ms, p95 %.2f ms, max %.2f ms, "
        "%d without a tab\n",
        kRuns, percentile(events, 0.5), percentile(events, 0.95), percentile(events, 1.0), failures);
    std::printf(
        "bridge_fronttab: main thread held per poll (event + permission query): median %.2f ms, "
        "longest %.2f ms\n",
        percentile(polls, 0.5), percentile(polls, 1.0));
    std::printf(
        "bridge_fronttab: silent permission query: median %.2f ms, longest %.2f ms; frontmost "
        "application lookup: median %.2f ms, longest %.2f ms\n",
        percentile(permissions, 0.5), percentile(permissions, 1.0), percentile(frontmost, 0.5),
        percentile(frontmost, 1.0));
    return 0;
}
