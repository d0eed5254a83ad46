// One "fronttab" reading through the compiled Chromium-family script against an
// in-memory browser: the engine's own cost per guard poll.
#include <benchmark/benchmark.h>

#include <QUrl>

#include "browser/BrowserControl.h"
#include "osa/ScriptableApplication.h"
#include "support/FakeScriptableBrowser.h"
// The bench does not link the test support library; the fake browser is small enough to build in.
#include "support/FakeScriptableBrowser.cpp"

namespace {

void BM_FrontTab(benchmark::State& state) {
    const pim::Browser browser{QStringLiteral("test.bench.Chromium"), QStringLiteral("Bench Chromium"),
                               QUrl::fromLocalFile(QStringLiteral("/Applications/Bench Chromium.app")),
                               pim::Browser::Automation::chromium};
    auto fake = std::make_shared<pim::FakeScriptableBrowser>(pim::FakeScriptableBrowser::Family::chromium,
                                                             browser.id);
    for (int w = 0; w < 3; ++w) {
        pim::FakeScriptableBrowser::Window window{
            .id = 100 + w, .tabs = {}, .active = 4, .bounds = {0, 25, 1440, 900}};
        for (int t = 0; t < 12; ++t) {
            window.tabs.push_back(
                {1000 * w + t, QStringLiteral("https://site%1.example/page?q=%2").arg(t).arg(w)});
        }
        fake->windows.push_back(window);
    }
    pim::osa::ApplicationRegistration registration(browser.id, fake);
    pim::BrowserControl control(browser);
    if (!control.readTab()) {  // compiles the script
        state.SkipWithError("no tab read");
        return;
    }
    for (auto _ : state) {
        std::optional<pim::BrowserTab> tab = control.readTab();
        benchmark::DoNotOptimize(tab);
        fake->log.clear();
    }
    // Seconds per call, printed with its SI prefix (for example "11.4us").
    state.counters["per_call"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FrontTab)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
