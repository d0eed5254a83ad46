// Reading the activity figures from a store whose focus history holds 10,000
// completed blocks: time per read of dayTotals and streak.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

#include "model/PimModel.h"
#include "platform/core/Defaults.h"

namespace {

using namespace pim;

constexpr int kRecords = 10000;

// A store loaded from a suite holding `kRecords` blocks, `perDay` a day on
// consecutive days ending today (so the streak runs back through all of them).
std::unique_ptr<PimModel> loadStore(int perDay) {
    const Instant now = Instant::now();
    const QDate today = QDateTime::currentDateTime().date();
    std::vector<FocusRecord> history;
    history.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const QDate day = today.addDays(-(i / perDay));
        const QDateTime at(day, QTime(8, 0).addSecs(60 * 30 * (i % perDay)));
        history.push_back({QUuid::createUuid(), std::min(Instant::fromDateTime(at), now), 25, std::nullopt});
    }
    const QString name = "pim.bench." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto defaults = Defaults::suite(name);
    defaults->setData(FocusRecord::listToJson(history), "focusHistory");
    auto model = std::make_unique<PimModel>(Defaults::suite(name));
    Defaults::removePersistentDomain(name);
    return model;
}

void BM_DayTotals(benchmark::State& state) {
    const auto model = loadStore(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->dayTotals());
    }
    state.counters["records"] = double(model->focusHistory().size());
}

void BM_Streak(benchmark::State& state) {
    const auto model = loadStore(int(state.range(0)));
    std::int64_t streak = 0;
    for (auto _ : state) {
        streak = model->streak();
        benchmark::DoNotOptimize(streak);
    }
    state.counters["streak_days"] = double(streak);
}

void BM_LoadStore(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadStore(8));
    }
}

// Blocks per day: 8 gives a 1,250-day streak, 40 a 250-day one.
BENCHMARK(BM_DayTotals)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Streak)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Keep the benchmark's throw-away suites out of the user's own configuration.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
