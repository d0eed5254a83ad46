// How fast the browser catalogue reads a folder of application bundles:
// 500 bundles, 50 of them browsers (10 with a scripting definition).
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "browser/Browser.h"

namespace {

constexpr int kBundles = 500;
constexpr int kBrowsers = 50;

const char kDefinition[] =
    "<dictionary><suite>\n"
    "  <class name=\"window\"><element type=\"tab\"/><property name=\"id\"/><property name=\"bounds\"/>\n"
    "    <property name=\"active tab\"/><property name=\"active tab index\"/><property "
    "name=\"mode\"/></class>\n"
    "  <class name=\"tab\"><property name=\"id\"/><property name=\"URL\"/><responds-to "
    "command=\"close\"/></class>\n"
    "</suite></dictionary>\n";

// Each string appended belongs to the array from then on, so the caller owns one thing, the
// returned array, and hands it on in turn.
plist_t strings(std::initializer_list<const char*> values) {
    plist_t array = plist_new_array();
    for (const char* value : values) {
        plist_array_append_item(array, plist_new_string(value));
    }
    return array;
}

// Builds the shape [ { key: value } ], which both the URL types and the document types of an
// Info.plist use. It takes over `value`, so one plist_free on the root dictionary releases the
// whole tree.
plist_t oneEntry(const char* key, plist_t value) {
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, key, value);
    plist_t array = plist_new_array();
    plist_array_append_item(array, entry);
    return array;
}

// Creates the parent folders first, since QFile does not. A failed or short write ends the
// process, because a partly written tree would change the number of browsers BM_DiscoverFolder
// expects.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Half in XML, half binary; browsers spread through sub-folders like a real Applications folder.
void generate(const QString& root) {
    for (int i = 0; i < kBundles; ++i) {
        // 500 / 50 = 10, so indices 0, 10, ... 490 are the 50 browsers. The next line's step is 5
        // * 500 / 50 = 50, so 0, 50, ... 450 are the ten with a scripting definition.
        const bool browser = i % (kBundles / kBrowsers) == 0;
        const bool scriptable = browser && i % (5 * kBundles / kBrowsers) == 0;
        const QString folder = i % 3 == 0 ? root + QString("/Group %1").arg(i % 7) : root;
        const QString bundle = folder + QString("/App %1.app").arg(i);
        plist_t info = plist_new_dict();
        plist_dict_set_item(info, "CFBundleIdentifier",
                            plist_new_string(qPrintable(QString("com.example.app%1").arg(i))));
        plist_dict_set_item(info, "CFBundleDisplayName",
                            plist_new_string(qPrintable(QString("App %1").arg(i))));
        plist_dict_set_item(
            info, "CFBundleURLTypes",
            oneEntry("CFBundleURLSchemes", browser ? strings({"http", "https"}) : strings({"app"})));
        if (browser) {
            plist_dict_set_item(info, "CFBundleDocumentTypes",
                                oneEntry("LSItemContentTypes", strings({"public.html"})));
        }
        if (scriptable) {
            plist_dict_set_item(info, "OSAScriptingDefinition", plist_new_string("App.sdef"));
            write(bundle + "/Contents/Resources/App.sdef", kDefinition);
        }
        write(bundle + "/Contents/MacOS/app", "#!/bin/sh\n");
        char* bytes = nullptr;
        uint32_t length = 0;
        // Browser indices are multiples of ten and therefore even, so the browsers' files are XML
        // and the binary ones belong to the other bundles.
        if (i % 2 == 0) {
            plist_to_xml(info, &bytes, &length);
        } else {
            plist_to_bin(info, &bytes, &length);
        }
        write(bundle + "/Contents/Info.plist", QByteArray(bytes, length));
        // The QByteArray above took its own copy; the buffer libplist allocated is still ours to
        // free.
        std::free(bytes);
        plist_free(info);
    }
}

void BM_DiscoverFolder(benchmark::State& state) {
    QTemporaryDir root;
    // Runs once, outside the timed loop, so only discovery is measured.
    generate(root.path());
    const std::vector<QUrl> folders{QUrl::fromLocalFile(root.path())};
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<pim::Browser> browsers = pim::Browser::discover({}, folders);
        found = browsers.size();
        benchmark::DoNotOptimize(browsers.data());
    }
    if (found != kBrowsers) {
        state.SkipWithError("unexpected number of browsers");
    }
    // The rate is the constant times the iterations over the elapsed time: 500 bundles in 10 ms an
    // iteration gives 50,000 a second.
    state.counters["bundles_per_second"] =
        benchmark::Counter(double(kBundles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["browsers"] = double(found);
}

BENCHMARK(BM_DiscoverFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
