// One guard poll of PimController, as the ticker runs it once a second, against real
// headless Chromium on the tab bridge: the desktop's own workspace (the window system's
// answer stands in as the browser's process: headless Chromium has no window), the real
// consent store with the browser allowed, the compiled script, the socket server, the
// native messaging host and the extension. Prints the main thread's hold per poll and
// how much of it is waiting for the browser's answer, and the "fronttab" event inside it,
// each against its bound.
#include <sys/stat.h>

#include <QtCore/qtestsupport_core.h>
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "app/PimController.h"
#include "bridge/BridgeInstaller.h"
#include "bridge/BridgeServer.h"
#include "browser/BrowserControl.h"
#include "model/PimModel.h"
#include "platform/core/Defaults.h"
#include "platform/desktop/AutomationConsent.h"
#include "platform/desktop/Workspace.h"
#include "support/RealBrowser.h"
// The bench does not link the test support library; this piece is small enough to build in.
#include "support/RealBrowser.cpp"

namespace pim {

// The guard's poll, which the ticker otherwise starts.
struct GuardProbe {
    static void watch(PimController& c, Instant now) { c.watchBrowser(now); }
};

namespace {

using Clock = std::chrono::steady_clock;

using bench::milliseconds;
using bench::percentile;

const char* verdict(double value, double bound) {
    return value <= bound ? "within" : "OVER";
}

// This desktop's workspace, with the browser's process as the one whose window is in
// front: what the window system's answer leads to. Times the lookup.
class FrontBrowserWorkspace final : public Workspace {
  public:
    explicit FrontBrowserWorkspace(pid_t browser) : browser_(browser) {}

    std::vector<QUrl> applicationsToOpen(const QUrl& a) const override {
        return real().applicationsToOpen(a);
    }
    std::vector<QUrl> applicationDirectories() const override { return real().applicationDirectories(); }
    std::optional<RunningApplication> frontmostApplication() const override {
        const auto start = Clock::now();
        std::optional<RunningApplication> front = real().application(browser_);
        lookup += Clock::now() - start;
        return front;
    }
    std::vector<RunningApplication> runningApplications(const QString& id) const override {
        return real().runningApplications(id);
    }
    std::optional<RunningApplication> application(pid_t pid) const override {
        return real().application(pid);
    }
    void openApplication(const QUrl& url, bool activates, OpenCompletion done) override {
        real().openApplication(url, activates, std::move(done));
    }
    void openURLs(const std::vector<QUrl>& a, const QUrl& url, OpenCompletion done) override {
        real().openURLs(a, url, std::move(done));
    }
    QIcon icon(const QString& path) const override { return real().icon(path); }

    mutable Clock::duration lookup{};

  private:
    static Workspace& real() { return Workspace::shared(); }
    pid_t browser_;
};

int run(int argc, char** argv) {
    // The user's own settings stay out of reach: a throwaway home for the whole run.
    QTemporaryDir home;
    bench::useThrowawayHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (RealBrowser::executable(RealBrowser::Kind::chromium).isEmpty() ||
        BridgeInstaller::hostExecutable().isEmpty()) {
        std::printf("guard_poll: skipped (no Chromium or no pim-browser-host)\n");
        return 0;
    }
    QTemporaryDir root;
    const QString runtime = root.filePath("run");
    ::mkdir(QFile::encodeName(runtime).constData(), 0700);
    BridgeServer server;
    if (!server.listen(runtime + "/pim/bridge.sock")) {
        std::fprintf(stderr, "guard_poll: cannot listen\n");
        return 1;
    }
    LocalWebServer web;
    RealBrowser chromium(RealBrowser::Kind::chromium, runtime);
    chromium.start(QStringLiteral("http://news.example:%1/today").arg(web.port()));
    if (!QTest::qWaitFor([&] { return !server.connectedBrowsers().empty(); }, 60000)) {
        std::fprintf(stderr, "guard_poll: Chromium never connected\n%s\n", qPrintable(chromium.output()));
        return 1;
    }
    const RunningApplication connected = server.connectedBrowsers().front();
    const Browser browser{*connected.bundleIdentifier, connected.localizedName, *connected.bundleURL,
                          Browser::Automation::chromium};
    // The user allowed Pim to watch it, once.
    AutomationConsent::shared().setAsker([](const RunningApplication&) { return true; });
    if (BrowserControl::permission(browser, true) != BrowserPermission::granted) {
        std::fprintf(stderr, "guard_poll: no permission\n");
        return 1;
    }

    FrontBrowserWorkspace workspace(connected.processIdentifier);
    Clock::duration permissionTime{};
    ControllerServices services;
    services.workspace = &workspace;
    services.installedBrowsers = [&] { return std::vector{browser}; };
    services.permission = [&](const Browser& b, bool prompt) {
        const auto start = Clock::now();
        const BrowserPermission answer = BrowserControl::permission(b, prompt);
        permissionTime += Clock::now() - start;
        return answer;
    };
    services.playSound = [](const QString&) {};
    const QString suite = QStringLiteral("bench-guard-poll");
    PimModel model(Defaults::suite(suite));
    model.updatePreferences([&](Preferences& p) {
        p.welcomed = true;
        p.browserProtection = std::map<QString, bool>{{browser.id, true}};
    });
    PimController controller(model, services);
    controller.updateBrowserPermissions();
    model.setTaskDraft(QStringLiteral("Write the report"));
    model.toggleClock(Instant::now());
    // Until the page has loaded, a poll may find no tab.
    (void)QTest::qWaitFor(
        [&] {
            const bool read = BrowserControl(browser, workspace, services.permission).readTab().has_value();
            QTest::qWait(100);
            return read;
        },
        20000);

    // The first poll makes the browser's control and compiles its script, once.
    GuardProbe::watch(controller, Instant::now());

    constexpr int kPolls = 30;
    std::vector<double> holds, waits, own, events, lookups, permissions;
    for (int i = 0; i < kPolls; ++i) {
        // The ticker's spacing: the event loop runs in between, as it does between ticks.
        QTest::qWait(1000);
        workspace.lookup = {};
        permissionTime = {};
        const double waitedBefore = server.answerWaitSeconds();
        const auto start = Clock::now();
        GuardProbe::watch(controller, Instant::now());
        const double hold = milliseconds(Clock::now() - start);
        const double waited = (server.answerWaitSeconds() - waitedBefore) * 1000.0;
        const double lookup = milliseconds(workspace.lookup);
        const double permission = milliseconds(permissionTime);
        holds.push_back(hold);
        waits.push_back(waited);
        own.push_back(hold - waited);
        lookups.push_back(lookup);
        permissions.push_back(permission);
        // The event is what the poll spends in the script and the bridge.
        events.push_back(hold - lookup - permission);
    }
    const double holdMedian = percentile(holds, 0.5);
    const double holdLongest = percentile(holds, 1.0);
    const double eventP95 = percentile(events, 0.95);
    std::printf(
        "guard_poll: one poll a second over %d polls, main thread held: median %.2f ms (bound 1: %s), "
        "longest %.2f ms (bound 5: %s)\n",
        kPolls, holdMedian, verdict(holdMedian, 1.0), holdLongest, verdict(holdLongest, 5.0));
    std::printf(
        "guard_poll:   of it waiting for the browser's answer: median %.2f ms, p95 %.2f ms, longest %.2f ms; "
        "Pim's own work: median %.2f ms, p95 %.2f ms, longest %.2f ms\n",
        percentile(waits, 0.5), percentile(waits, 0.95), percentile(waits, 1.0), percentile(own, 0.5),
        percentile(own, 0.95), percentile(own, 1.0));
    std::printf(
        "guard_poll:   Pim's own parts: front application lookup median %.3f ms, longest %.3f ms; "
        "silent permission query median %.3f ms, longest %.3f ms\n",
        percentile(lookups, 0.5), percentile(lookups, 1.0), percentile(permissions, 0.5),
        percentile(permissions, 1.0));
    std::printf("guard_poll: fronttab event at one a second: median %.2f ms, p95 %.2f ms (bound 10: %s)\n",
                percentile(events, 0.5), eventP95, verdict(eventP95, 10.0));
    Defaults::removePersistentDomain(suite);
    return 0;
}

}  // namespace
}  // namespace pim

int main(int argc, char** argv) {
    return pim::run(argc, argv);
}
