// The extension and host in real headless browsers, each in a throwaway
// profile, talking to a stand-in for Pim over the real socket.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <functional>

#include "HeadlessBrowser.h"
#include "PimEnd.h"
#include "bridge/BridgeInstaller.h"

using pim::BridgeInstaller;
using pim::test::json;
using pim::test::PimEnd;
using pim::test::RuntimeDir;

namespace {

struct Kind {
    const char* name;
    const char* binary;
    const char* product;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

class RealBrowserTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        binary_ = QStandardPaths::findExecutable(QString::fromUtf8(GetParam().binary));
        if (binary_.isEmpty()) {
            GTEST_SKIP() << GetParam().binary << " is not installed";
        }
    }

    bool firefox() const { return std::string(GetParam().name) == "Firefox"; }

    void startBrowser(const QString& url) {
        ASSERT_TRUE(browser_.start(binary_, runtime_, pages_.port(), url))
            << browser_.problem().toStdString();
    }

    void expectHostFrame(const json& host) {
        EXPECT_EQ(host["type"], "host");
        EXPECT_EQ(host["version"], 1);
        if (firefox()) {
            EXPECT_EQ(host["addon"], BridgeInstaller::addonId.toStdString());
            EXPECT_EQ(host["origin"],
                      BridgeInstaller::files({BridgeInstaller::Family::firefox, {}})[0].toStdString());
        } else {
            EXPECT_EQ(host["origin"],
                      "chrome-extension://" + BridgeInstaller::extensionId().toStdString() + "/");
        }
    }

    json greet() {
        const auto hello = pim_.request({{"type", "hello"}});
        EXPECT_TRUE(hello && (*hello)["ok"] == true) << (hello ? hello->dump() : "no reply");
        return hello.value_or(json());
    }

    // Reads the front window until `wanted` holds for it (bounded), returning the last reading.
    json frontUntil(const std::function<bool(const json&)>& wanted, int ms = 15000) {
        json last;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (const auto reply = pim_.request({{"type", "front"}}, 3000)) {
                last = *reply;
                if (last["ok"] == true && wanted(last["window"])) {
                    return last;
                }
            }
            QTest::qWait(100);
        }
        ADD_FAILURE() << "the front window never became as wanted; last reading " << last.dump();
        return last;
    }

    static json tabAt(const json& window, const std::string& url) {
        if (window.is_object()) {
            for (const json& tab : window["tabs"]) {
                // Only the active tab carries its address.
                if (tab.value("url", "") == url) {
                    return tab;
                }
            }
        }
        return nullptr;
    }

    // The window holds that tab active, at that address, with the page's title.
    static std::function<bool(const json&)> showing(const std::string& url) {
        return [url](const json& window) {
            const json tab = tabAt(window, url);
            return tab.is_object() && tab.value("active", false) &&
                   tab.value("title", "") ==
                       pim::test::PageServer::titleFor(QString::fromStdString(url)).toStdString();
        };
    }

    QString binary_;
    RuntimeDir runtime_;
    PimEnd pim_{runtime_.socketPath()};
    pim::test::PageServer pages_;
    pim::test::HeadlessBrowser browser_{firefox() ? pim::test::HeadlessBrowser::Kind::firefox
                                                  : pim::test::HeadlessBrowser::Kind::chromium};
};

TEST_P(RealBrowserTest, ReadsClosesAndOpensRealTabs) {
    const std::string first = "http://www.youtube.example/watch?v=pim";
    ASSERT_TRUE(pim_.listen());
    startBrowser(QString::fromStdString(first));
    const auto host = pim_.waitForHost(60000);
    ASSERT_TRUE(host) << "the extension never connected through the host";
    expectHostFrame(*host);
    const json hello = greet();
    EXPECT_EQ(hello["type"], "hello");
    EXPECT_NE(hello["product"].get<std::string>().find(GetParam().product), std::string::npos)
        << hello.dump();
    EXPECT_EQ(hello["extension"], "1.0.0");

    json front = frontUntil(showing(first));
    ASSERT_TRUE(front["window"].is_object());
    const json window = front["window"];
    const std::int64_t windowId = window["id"].get<std::int64_t>();
    EXPECT_GE(front["windowCount"].get<int>(), 1);
    EXPECT_EQ(window["incognito"], false);
    for (const char* key : {"left", "top", "width", "height"}) {
        EXPECT_TRUE(window[key].is_number_integer()) << key;
    }
    EXPECT_TRUE(tabAt(window, first)["index"].is_number_integer());

    struct Refusal {
        json request;
        const char* error;
    };
    const Refusal refusals[] = {
        {{{"type", "open"}, {"url", "javascript:alert(1)"}}, "refused"},
        {{{"type", "open"}, {"url", "file:///etc/passwd"}}, "refused"},
        {{{"type", "open"}, {"url", "data:text/html,hi"}}, "refused"},
        {{{"type", "open"}, {"url", "ftp://www.youtube.example/"}}, "refused"},
        {{{"type", "open"}, {"url", "not an address"}}, "refused"},
        {{{"type", "open"}}, "refused"},
        {{{"type", "close"}, {"window", windowId}}, "refused"},
        {{{"type", "window"}, {"window", "1"}}, "refused"},
        {{{"type", "eval"}, {"code", "1"}}, "unknown request"},
        {{{"type", "constructor"}}, "unknown request"},
        {{{"kind", "front"}}, "unknown request"},
    };
    for (const Refusal& r : refusals) {
        const auto reply = pim_.request(r.request);
        ASSERT_TRUE(reply) << r.request.dump();
        EXPECT_EQ((*reply)["ok"], false) << r.request.dump();
        EXPECT_EQ((*reply)["error"], r.error) << r.request.dump();
    }

    const std::string second = "http://news.ycombinator.example/item?id=2";
    const auto opened = pim_.request({{"type", "open"}, {"url", second}});
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)["ok"], true) << opened->dump();
    front = frontUntil(showing(second));
    EXPECT_EQ(front["window"]["id"], windowId) << "opened in a new window rather than the front one";
    const std::int64_t tabId = tabAt(front["window"], second)["id"].get<std::int64_t>();

    struct Close {
        std::int64_t window;
        std::int64_t tab;
        std::string url;
        const char* result;
    };
    const Close mismatches[] = {
        {windowId, tabId, "http://news.ycombinator.example/ITEM?id=2", "changed"},
        {windowId, tabId, "http://news.ycombinator.example/item?id=3", "changed"},
        {windowId + 1, tabId, second, "changed"},
        {windowId, 987654321, second, "changed"},
    };
    for (const Close& c : mismatches) {
        const auto reply =
            pim_.request({{"type", "close"}, {"window", c.window}, {"tab", c.tab}, {"url", c.url}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["result"], c.result) << c.url << " " << c.window << " " << c.tab;
    }
    auto stillThere = pim_.request({{"type", "window"}, {"window", windowId}});
    ASSERT_TRUE(stillThere);
    EXPECT_TRUE(tabAt((*stillThere)["window"], second).is_object()) << "a mismatched close closed the tab";

    const auto closed =
        pim_.request({{"type", "close"}, {"window", windowId}, {"tab", tabId}, {"url", second}});
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["result"], "requested");
    const auto after = pim_.request({{"type", "window"}, {"window", windowId}});
    ASSERT_TRUE(after);
    EXPECT_TRUE(tabAt((*after)["window"], second).is_null()) << after->dump();
    EXPECT_TRUE(tabAt((*after)["window"], first).is_object()) << "closed more than the one tab";

    const auto gone = pim_.request({{"type", "window"}, {"window", 987654321}});
    ASSERT_TRUE(gone);
    EXPECT_EQ((*gone)["ok"], true);
    EXPECT_TRUE((*gone)["window"].is_null());
}

TEST_P(RealBrowserTest, ATabThatMovedOnIsNotClosed) {
    const std::string moving = "http://www.reddit.example/moves/";
    const std::string moved = "http://www.reddit.example/moved/";
    ASSERT_TRUE(pim_.listen());
    startBrowser(QStringLiteral("http://www.youtube.example/"));
    ASSERT_TRUE(pim_.waitForHost(60000));
    greet();
    ASSERT_EQ((*pim_.request({{"type", "open"}, {"url", moving}}))["ok"], true);
    json front = frontUntil(
        [&](const json& w) { return tabAt(w, moving).is_object() || tabAt(w, moved).is_object(); });
    json tab = tabAt(front["window"], moving);
    if (tab.is_null()) {
        tab = tabAt(front["window"], moved);
    }
    ASSERT_TRUE(tab.is_object());
    const json windowId = front["window"]["id"];
    front = frontUntil([&](const json& w) { return tabAt(w, moved).is_object(); });
    EXPECT_EQ(tabAt(front["window"], moved)["id"], tab["id"]);

    const auto reply =
        pim_.request({{"type", "close"}, {"window", windowId}, {"tab", tab["id"]}, {"url", moving}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], "changed");
    const auto window = pim_.request({{"type", "window"}, {"window", windowId}});
    ASSERT_TRUE(window);
    EXPECT_TRUE(tabAt((*window)["window"], moved).is_object());
}

TEST_P(RealBrowserTest, FindsPimWhenItStartsLateOrRestartsAndLeavesWithTheBrowser) {
    const std::string page = "http://www.youtube.example/";
    startBrowser(QString::fromStdString(page));
    QTest::qWait(3000);  // the browser and its host run before Pim does
    ASSERT_TRUE(pim_.listen());
    const auto host = pim_.waitForHost(60000);
    ASSERT_TRUE(host);
    expectHostFrame(*host);
    greet();
    frontUntil(showing(page));

    for (int restart = 0; restart < 2; ++restart) {
        pim_.stop();
        QTest::qWait(500);
        ASSERT_TRUE(pim_.listen());
        const auto again = pim_.waitForHost(5000);
        ASSERT_TRUE(again) << "no reconnection within a few seconds after restart " << restart;
        expectHostFrame(*again);
        greet();
        frontUntil(showing(page), 5000);
    }

    // The browser goes: its host sees its input close and leaves the socket.
    browser_.killBrowserOnly();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pim_.connected(); }, 5000)) << "the host outlived its browser";
}

INSTANTIATE_TEST_SUITE_P(Browsers, RealBrowserTest,
                         ::testing::Values(Kind{"Chromium", "chromium", "Chromium"},
                                           Kind{"Firefox", "firefox-esr", "Firefox"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
