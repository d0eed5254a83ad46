#pragma once

// What the bridge benchmarks share: a throwaway home, and the figures they print.
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace pim::bench {

// The user's own settings stay out of reach: `home` stands in for the whole run.
inline void useThrowawayHome(const QTemporaryDir& home) {
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
}

inline double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The value at fraction `p` (0 to 1) of the sorted values, nearest rank.
inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace pim::bench
