// The extension and host in real headless browsers, each in a throwaway
// profile, talking to a stand-in for Pim over the real socket. Pages come from
// a local server that is also the browser's only proxy, so blocked-looking
// host names load from 127.0.0.1 and nothing reaches the network.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>

#include "PimEnd.h"
#include "platform/BridgeInstaller.h"

using pim::BridgeInstaller;
using pim::test::json;
using pim::test::PimEnd;
using pim::test::RuntimeDir;

namespace {

// Answers every request with a small page titled after its address. A page
// under /moves/ goes on to /moved/ by itself shortly after it loaded.
class PageServer {
  public:
    PageServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

    static QString titleFor(const QString& url) {
        const QUrl address(url);
        return QStringLiteral("Page %1%2").arg(address.host(), address.path());
    }

  private:
    static void answer(QTcpSocket* socket) {
        QByteArray& buffer = pending()[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        const QList<QByteArray> request = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending().remove(socket);
        if (request.size() < 2 || request[0] != "GET") {
            socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const QString url = QString::fromUtf8(request[1]);  // a proxy request carries the whole address
        QByteArray body = "<!doctype html><html><head><title>" + titleFor(url).toHtmlEscaped().toUtf8() +
                          "</title></head><body>Test page</body></html>";
        if (QUrl(url).path().startsWith(QStringLiteral("/moves/"))) {
            body.replace("<body>", "<body><script>setTimeout(() => location.replace('/moved/'), 1500)</script>");
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                      "Connection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    static QHash<QTcpSocket*, QByteArray>& pending() {
        static QHash<QTcpSocket*, QByteArray> buffers;
        return buffers;
    }

    QTcpServer server_;
};

struct Kind {
    const char* name;
    const char* binary;
    const char* product;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class RealBrowserTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        binary_ = QStandardPaths::findExecutable(QString::fromUtf8(GetParam().binary));
        if (binary_.isEmpty()) {
            GTEST_SKIP() << GetParam().binary << " is not installed";
        }
        ASSERT_TRUE(profile_.isValid());
    }

    void TearDown() override {
        if (browser_.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(browser_.processId()), SIGKILL);
            browser_.waitForFinished(10000);
        }
    }

    bool firefox() const { return std::string(GetParam().name) == "Firefox"; }

    void startBrowser(const QString& url) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const QString proxy = QStringLiteral("127.0.0.1:%1").arg(pages_.port());
        QStringList args;
        if (firefox()) {
            ASSERT_EQ(BridgeInstaller::install({BridgeInstaller::Family::firefox, {}}), BridgeInstaller::Result::installed);
            QDir().mkpath(profile_.path() + QStringLiteral("/extensions"));
            QFile pointer(profile_.path() + QStringLiteral("/extensions/") + BridgeInstaller::addonId);
            ASSERT_TRUE(pointer.open(QIODevice::WriteOnly));
            pointer.write(PIM_SOURCE_DIR "/browser-extension");
            pointer.close();
            // Signature checks off and the proxy are for this throwaway profile only.
            QFile prefs(profile_.path() + QStringLiteral("/user.js"));
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
            const std::pair<const char*, QString> settings[] = {
                {"xpinstall.signatures.required", "false"},
                {"extensions.autoDisableScopes", "0"},
                {"extensions.enabledScopes", "15"},
                {"network.proxy.type", "1"},
                {"network.proxy.http", "\"127.0.0.1\""},
                {"network.proxy.http_port", QString::number(pages_.port())},
                {"network.proxy.ssl", "\"127.0.0.1\""},
                {"network.proxy.ssl_port", QString::number(pages_.port())},
                {"network.proxy.no_proxies_on", "\"\""},
                {"network.proxy.allow_hijacking_localhost", "true"},
                {"dom.security.https_first", "false"},
                {"dom.security.https_first_schemeless", "false"},
                {"network.captive-portal-service.enabled", "false"},
                {"network.connectivity-service.enabled", "false"},
                {"browser.shell.checkDefaultBrowser", "false"},
                {"browser.startup.homepage_override.mstone", "\"ignore\""},
                {"browser.aboutwelcome.enabled", "false"},
                {"datareporting.policy.dataSubmissionEnabled", "false"},
                {"datareporting.policy.firstRunURL", "\"\""},
                {"toolkit.telemetry.reportingpolicy.firstRun", "false"},
                {"app.update.enabled", "false"},
                {"extensions.update.enabled", "false"},
                {"browser.safebrowsing.update.enabled", "false"},
                {"browser.safebrowsing.downloads.remote.enabled", "false"},
            };
            for (const auto& [key, value] : settings) {
                prefs.write(QStringLiteral("user_pref(\"%1\", %2);\n").arg(QLatin1String(key), value).toUtf8());
            }
            prefs.close();
            args = {QStringLiteral("-headless"), QStringLiteral("-no-remote"), QStringLiteral("-profile"),
                    profile_.path(), url};
        } else {
            // The installer's files in the profile folder: the browser installs the packed extension itself.
            ASSERT_EQ(BridgeInstaller::install({BridgeInstaller::Family::chromium, QStringLiteral("chromium")}),
                      BridgeInstaller::Result::installed);
            const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                    QStringLiteral("/chromium");
            args = {QStringLiteral("--headless=new"),
                    QStringLiteral("--no-sandbox"),
                    QStringLiteral("--user-data-dir=") + dataDir,
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--no-default-browser-check"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"),
                    QStringLiteral("--disable-sync"),
                    QStringLiteral("--disable-features=HttpsUpgrades,HttpsFirstBalancedModeAutoEnable"),
                    QStringLiteral("--proxy-server=http://") + proxy,
                    QStringLiteral("--proxy-bypass-list=<-loopback>"),
                    QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"),
                    url};
        }
        browser_.setProcessEnvironment(env);
        browser_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser_.setStandardOutputFile(QProcess::nullDevice());
        // Its own process group, so that the browser's helpers and the host go with it.
        browser_.setChildProcessModifier([] { ::setsid(); });
        browser_.start(binary_, args);
        ASSERT_TRUE(browser_.waitForStarted(10000));
    }

    void expectHostFrame(const json& host) {
        EXPECT_EQ(host["type"], "host");
        EXPECT_EQ(host["version"], 1);
        if (firefox()) {
            EXPECT_EQ(host["addon"], BridgeInstaller::addonId.toStdString());
            EXPECT_EQ(host["origin"], BridgeInstaller::files({BridgeInstaller::Family::firefox, {}})[0].toStdString());
        } else {
            EXPECT_EQ(host["origin"], "chrome-extension://" + BridgeInstaller::extensionId().toStdString() + "/");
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
                if (tab["url"] == url) {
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
            return tab.is_object() && tab["active"] == true &&
                   tab["title"] == PageServer::titleFor(QString::fromStdString(url)).toStdString();
        };
    }

    QString binary_;
    RuntimeDir runtime_;
    PimEnd pim_{runtime_.socketPath()};
    PageServer pages_;
    QTemporaryDir profile_;
    QProcess browser_;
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
    EXPECT_NE(hello["product"].get<std::string>().find(GetParam().product), std::string::npos) << hello.dump();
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
        const auto reply = pim_.request({{"type", "close"}, {"window", c.window}, {"tab", c.tab}, {"url", c.url}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["result"], c.result) << c.url << " " << c.window << " " << c.tab;
    }
    auto stillThere = pim_.request({{"type", "window"}, {"window", windowId}});
    ASSERT_TRUE(stillThere);
    EXPECT_TRUE(tabAt((*stillThere)["window"], second).is_object()) << "a mismatched close closed the tab";

    const auto closed = pim_.request({{"type", "close"}, {"window", windowId}, {"tab", tabId}, {"url", second}});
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
    json front = frontUntil([&](const json& w) { return tabAt(w, moving).is_object() || tabAt(w, moved).is_object(); });
    json tab = tabAt(front["window"], moving);
    if (tab.is_null()) {
        tab = tabAt(front["window"], moved);
    }
    ASSERT_TRUE(tab.is_object());
    const json windowId = front["window"]["id"];
    front = frontUntil([&](const json& w) { return tabAt(w, moved).is_object(); });
    EXPECT_EQ(tabAt(front["window"], moved)["id"], tab["id"]);

    const auto reply = pim_.request({{"type", "close"}, {"window", windowId}, {"tab", tab["id"]}, {"url", moving}});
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
    ::kill(static_cast<pid_t>(browser_.processId()), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pim_.connected(); }, 5000)) << "the host outlived its browser";
}

INSTANTIATE_TEST_SUITE_P(Browsers, RealBrowserTest,
                         ::testing::Values(Kind{"Chromium", "chromium", "Chromium"},
                                           Kind{"Firefox", "firefox-esr", "Firefox"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
