// The tab bridge's socket server: where it listens, whom it lets in, what it refuses.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "bridge/BridgeServer.h"
#include "bridge/BridgeSetup.h"
#include "bridge/wire/Frame.h"
#include "osa/ScriptableApplication.h"
#include "support/BridgeTestPeer.h"

namespace pim {
namespace {

QByteArray local(const QString& path) {
    return QFile::encodeName(path);
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(local(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, local(path).constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class BridgeServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        runtime = root.filePath("run");
        ASSERT_EQ(::mkdir(local(runtime).constData(), 0700), 0);
        socketPath = runtime + "/pim/bridge.sock";
        server.setResolver([](pid_t) {
            return RunningApplication{getpid(), QStringLiteral("org.chromium.Chromium"),
                                      QUrl::fromLocalFile("/usr/share/applications/chromium.desktop"),
                                      QStringLiteral("Chromium")};
        });
    }

    bool peerWorks() {
        BridgeTestPeer peer(socketPath.toStdString());
        return peer.connect() &&
               QTest::qWaitFor([&] { return server.isConnected("org.chromium.Chromium"); }, 5000);
    }

    QTemporaryDir root;
    QString runtime;
    QString socketPath;
    BridgeServer server;
};

TEST_F(BridgeServerTest, ListensInAFolderOfThisUserAlone) {
    ASSERT_TRUE(server.listen(socketPath));
    EXPECT_EQ(modeOf(runtime + "/pim"), mode_t(0700));
    EXPECT_EQ(modeOf(socketPath), mode_t(0600));
    EXPECT_TRUE(peerWorks());
    server.close();
    EXPECT_FALSE(QFile::exists(socketPath)) << "its own socket goes with it";
}

TEST_F(BridgeServerTest, RefusesAFolderOthersCouldReach) {
    const QString privateFolder = root.filePath("elsewhere");
    ASSERT_EQ(::mkdir(local(privateFolder).constData(), 0700), 0);
    const std::pair<const char*, std::function<void(const QString&)>> cases[] = {
        {"open to the group and others", [](const QString& f) { ::mkdir(local(f).constData(), 0755); }},
        {"a link to another folder",
         [&](const QString& f) {
             ASSERT_EQ(::symlink(local(privateFolder).constData(), local(f).constData()), 0);
         }},
        {"a plain file",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    int n = 0;
    for (const auto& [name, make] : cases) {
        const QString folder = root.filePath(QStringLiteral("case%1").arg(++n));
        make(folder);
        EXPECT_FALSE(server.listen(folder + "/bridge.sock")) << name;
        EXPECT_FALSE(QFile::exists(privateFolder + "/bridge.sock")) << name;
    }
    if (::getuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const QString theirs = root.filePath("theirs");
        ASSERT_EQ(::mkdir(local(theirs).constData(), 0700), 0);
        ASSERT_EQ(::chown(local(theirs).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_FALSE(server.listen(theirs + "/bridge.sock")) << "a folder of another user";
    }
    EXPECT_FALSE(server.listen(QString()));
    EXPECT_FALSE(server.listen(runtime + "/pim/" + QString(120, 'x'))) << "too long for a socket address";
}

TEST_F(BridgeServerTest, KeepsALiveSocketAndReplacesADeadOne) {
    ASSERT_TRUE(server.listen(socketPath));
    BridgeServer second;
    EXPECT_FALSE(second.listen(socketPath)) << "another Pim listens there";
    EXPECT_TRUE(peerWorks()) << "the first one still serves";

    // A socket file left behind by a Pim that died: nobody listens, so it is replaced.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QString deadPath = runtime + "/pim/dead.sock";
    std::strncpy(address.sun_path, local(deadPath).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    BridgeServer third;
    third.setResolver([](pid_t) { return std::optional<RunningApplication>(); });
    EXPECT_TRUE(third.listen(deadPath));
    EXPECT_GE(connectTo(deadPath), 0);
}

// What a peer sends that cannot be read fails the one request it answered, at once;
// the connection stays and the next reading works.
TEST_F(BridgeServerTest, UnreadableFramesFailOneRequestNotTheConnection) {
    ASSERT_TRUE(server.listen(socketPath));
    BridgeTestPeer peer(socketPath.toStdString());
    peer.windows = {BridgeTestPeer::Window{.id = 5, .tabs = {{9, "https://news.example/", "News"}}}};
    ASSERT_TRUE(peer.connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.isConnected("org.chromium.Chromium"); }, 5000));
    const auto browser = osa::ApplicationRegistry::shared().find("org.chromium.Chromium");
    ASSERT_TRUE(browser);
    using Step = osa::SpecifierStep;
    auto windowID = [&] {
        return browser->handle({osa::Command::Verb::get,
                                {"org.chromium.Chromium",
                                 {{Step::Form::index, "window", osa::Descriptor::integer(1)},
                                  {Step::Form::property, "id", {}}}}},
                               10.0);
    };
    auto framed = [](const std::string& payload) {
        std::string frame;
        bridge::appendFrame(frame, payload);
        return frame;
    };
    std::string oversized(4, '\0');
    const std::uint32_t overCap = std::uint32_t(bridge::kMaxFrame + 1);
    std::memcpy(oversized.data(), &overCap, 4);
    oversized += std::string(overCap, ' ');
    using Reply = std::function<std::string(const nlohmann::json& request)>;
    auto always = [](std::string bytes) { return Reply([bytes](const nlohmann::json&) { return bytes; }); };
    const std::pair<const char*, Reply> cases[] = {
        {"an answer nested 500,000 levels deep",
         [&](const nlohmann::json& request) {
             return framed(R"({"id":)" + request["id"].dump() + R"(,"ok":true,"window":)" +
                           std::string(500'000, '[') + std::string(500'000, ']') + "}");
         }},
        {"an array nested 500,000 levels deep",
         always(framed(std::string(500'000, '[') + std::string(500'000, ']')))},
        {"over the frame cap", always(oversized)},
        {"not JSON", always(framed("garb"))},
        {"a JSON array", always(framed("[]"))},
        {"the host's word that it dropped one", always(framed(R"({"type":"oversized"})"))},
    };
    for (const auto& [name, reply] : cases) {
        {
            std::lock_guard lock(peer.mutex);
            peer.rawReply = reply;
        }
        QElapsedTimer clock;
        clock.start();
        const osa::Answer failed = windowID();
        EXPECT_TRUE(std::holds_alternative<osa::ScriptError>(failed)) << name;
        EXPECT_LT(clock.elapsed(), 5000) << name << ": failed at once, not after the time-out";
        {
            std::lock_guard lock(peer.mutex);
            peer.rawReply = nullptr;
        }
        const osa::Answer answer = windowID();
        ASSERT_TRUE(std::holds_alternative<osa::Descriptor>(answer)) << name << ": the connection went";
        EXPECT_EQ(std::get<osa::Descriptor>(answer).int32Value(), 5) << name;
        EXPECT_TRUE(server.isConnected("org.chromium.Chromium")) << name;
    }
}

// Text that is not well-formed reads as U+FFFD (Firefox writes a lone surrogate as the
// escape \ud800); a reading holding it is a reading like any other.
TEST_F(BridgeServerTest, IllFormedTextArrivesAsReplacementCharacters) {
    ASSERT_TRUE(server.listen(socketPath));
    BridgeTestPeer peer(socketPath.toStdString());
    ASSERT_TRUE(peer.connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.isConnected("org.chromium.Chromium"); }, 5000));
    const auto browser = osa::ApplicationRegistry::shared().find("org.chromium.Chromium");
    ASSERT_TRUE(browser);
    const std::pair<std::string, QString> cases[] = {
        {R"(x\ud800)", QStringLiteral("x\uFFFD")},
        {R"(\udc00y)", QStringLiteral("\uFFFDy")},
        {R"(\ud83d\ude00)", QStringLiteral("\U0001F600")},
        {R"(a\\ud800)", QStringLiteral("a\\ud800")},
        {"b\xff\xc0\xaf\xed\xa0\x80", QStringLiteral("b\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")},
    };
    using Step = osa::SpecifierStep;
    for (const auto& [title, expected] : cases) {
        {
            std::lock_guard lock(peer.mutex);
            peer.rawReply = [title = title](const nlohmann::json& request) {
                std::string frame;
                bridge::appendFrame(frame, R"({"id":)" + request["id"].dump() +
                                               R"(,"ok":true,"windowCount":1,"window":{"id":5,"tabs":[)" +
                                               R"({"id":9,"index":0,"url":"https://a.example/","title":")" +
                                               title + R"(","active":true}]}})");
                return frame;
            };
        }
        const osa::Answer answer =
            browser->handle({osa::Command::Verb::get,
                             {"org.chromium.Chromium",
                              {{Step::Form::index, "window", osa::Descriptor::integer(1)},
                               {Step::Form::property, "active tab", {}},
                               {Step::Form::property, "title", {}}}}},
                            5.0);
        ASSERT_TRUE(std::holds_alternative<osa::Descriptor>(answer)) << title;
        EXPECT_EQ(std::get<osa::Descriptor>(answer).stringValue(), expected) << title;
    }
    EXPECT_TRUE(server.isConnected("org.chromium.Chromium"));
}

TEST_F(BridgeServerTest, AJustStartedBrowserIsAskedOnceItsBridgeConnects) {
    const QString entry = root.filePath("chromium.desktop");
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n");
    }
    ASSERT_TRUE(server.listen(socketPath));
    int plainCalls = 0;
    whenBridgeConnects("org.example.Plain", QUrl::fromLocalFile(root.filePath("plain.desktop")),
                       [&] { ++plainCalls; });
    EXPECT_EQ(plainCalls, 1) << "not a bridge browser: at once";

    int calls = 0;
    whenBridgeConnects("org.chromium.Chromium", QUrl::fromLocalFile(entry), [&] { ++calls; });
    QTest::qWait(500);
    EXPECT_EQ(calls, 0) << "waits for the browser's bridge";
    BridgeTestPeer peer(socketPath.toStdString());
    ASSERT_TRUE(peer.connect());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    QTest::qWait(500);
    EXPECT_EQ(calls, 1);

    int lateCalls = 0;
    peer.quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.isConnected("org.chromium.Chromium"); }, 5000));
    whenBridgeConnects(
        "org.chromium.Chromium", QUrl::fromLocalFile(entry), [&] { ++lateCalls; }, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lateCalls == 1; }, 3000)) << "gives up after its time";
}

TEST_F(BridgeServerTest, HostOfAnotherUserIsShutOut) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_TRUE(server.listen(socketPath));
    // As if the modes had been loosened: only the peer check stands in the way.
    ASSERT_EQ(::chmod(local(root.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(local(runtime).constData(), 0755), 0);
    ASSERT_EQ(::chmod(local(runtime + "/pim").constData(), 0755), 0);
    ASSERT_EQ(::chmod(local(socketPath).constData(), 0666), 0);
    const QByteArray path = local(socketPath);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(4);
        }
        std::string frame;
        bridge::appendFrame(frame, R"({"type":"host","version":1,"origin":"x","addon":""})");
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        // Closed at once, with no greeting: the end (or a reset) comes before any byte.
        timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : n > 0 ? 1 : 2);
    }
    int status = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(server.connectedBrowsers().empty());
    EXPECT_EQ(osa::ApplicationRegistry::shared().find("org.chromium.Chromium"), nullptr);
}

}  // namespace
}  // namespace pim
