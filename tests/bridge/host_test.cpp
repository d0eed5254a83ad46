// pim-browser-host on its own: a QProcess plays the browser on its stdin and
// stdout, PimEnd plays Pim on the socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <cstring>

#include "PimEnd.h"

using pim::bridge::appendFrame;
using pim::bridge::FrameReader;
using pim::test::json;
using pim::test::PimEnd;
using pim::test::RuntimeDir;

namespace {

constexpr uid_t kNobody = 65534;

// The host as the browser starts it, with our runtime folder.
class HostProcess {
  public:
    HostProcess(const RuntimeDir& runtime,
                const QStringList& args = {QStringLiteral("chrome-extension://abc/")}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(PIM_BINARY_DIR "/bin/pim-browser-host"), args);
        process_.waitForStarted(5000);
    }
    ~HostProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    void send(const std::string& payload) {
        std::string frame;
        appendFrame(frame, payload);
        process_.write(frame.data(), static_cast<qint64>(frame.size()));
    }
    void sendRaw(const QByteArray& bytes) { process_.write(bytes); }

    // The next frame the host writes to the browser, within `ms`.
    std::optional<std::string> next(int ms) {
        std::string payload;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            reader_.feed(process_.readAllStandardOutput().toStdString());
            if (reader_.next(payload) == FrameReader::Status::frame) {
                return payload;
            }
            if (clock.elapsed() > ms || process_.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            process_.waitForReadyRead(50);
        }
    }

    QProcess& process() { return process_; }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

  private:
    QProcess process_;
    FrameReader reader_;
};

QByteArray announcedLength(std::uint32_t length) {
    QByteArray bytes(reinterpret_cast<const char*>(&length), sizeof length);
    return bytes + QByteArray(1000, 'x');
}

TEST(HostTest, SendsItsFrameFirstThenRelaysBothWays) {
    RuntimeDir runtime;
    PimEnd pim(runtime.socketPath());
    ASSERT_TRUE(pim.listen());
    HostProcess host(runtime, {QStringLiteral("/home/u/.mozilla/native-messaging-hosts/pim.bridge.json"),
                               QStringLiteral("pim-bridge@pim.invalid")});
    const auto greeting = pim.waitForHost(5000);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(*greeting, json::parse(R"({"type":"host","version":1,
        "origin":"/home/u/.mozilla/native-messaging-hosts/pim.bridge.json","addon":"pim-bridge@pim.invalid"})"));

    pim.send(R"({"id":1,"type":"hello"})");
    EXPECT_EQ(host.next(5000), R"({"id":1,"type":"hello"})");
    host.send(R"({"id":1,"ok":true})");
    host.send(R"({"type":"focus","focused":true,"window":3})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pim.received().size() == 3; }, 5000));
    EXPECT_EQ(pim.received()[1], json::parse(R"({"id":1,"ok":true})"));
    EXPECT_EQ(pim.received()[2]["type"], "focus");
}

TEST(HostTest, RetriesUntilPimListensAndAgainAfterPimRestarts) {
    RuntimeDir runtime;
    HostProcess host(runtime);
    host.send(R"({"type":"focus","focused":true,"window":1})");  // nobody to tell: dropped
    QTest::qWait(1500);
    PimEnd pim(runtime.socketPath());
    ASSERT_TRUE(pim.listen());
    ASSERT_TRUE(pim.waitForHost(4000));
    QTest::qWait(300);
    EXPECT_EQ(pim.received().size(), 1u) << "a frame from before Pim listened was delivered";

    pim.stop();
    ASSERT_TRUE(pim.listen());
    const auto again = pim.waitForHost(4000);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["type"], "host");
    pim.send(R"({"id":7,"type":"front"})");
    EXPECT_EQ(host.next(5000), R"({"id":7,"type":"front"})");
}

TEST(HostTest, ExitsWhenTheBrowserClosesItsInput) {
    RuntimeDir runtime;
    PimEnd pim(runtime.socketPath());
    ASSERT_TRUE(pim.listen());
    HostProcess host(runtime);
    ASSERT_TRUE(pim.waitForHost(5000));
    host.process().closeWriteChannel();
    ASSERT_TRUE(host.process().waitForFinished(3000));
    EXPECT_EQ(host.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process().exitCode(), 0);
}

// A frame from the browser over the cap is dropped as its bytes come, Pim is told at once
// (so the request it answered fails), and the frames after it go through as usual.
TEST(HostTest, SkipsAnOversizedFrameFromTheBrowserAndTellsPim) {
    RuntimeDir runtime;
    PimEnd pim(runtime.socketPath());
    ASSERT_TRUE(pim.listen());
    HostProcess host(runtime);
    ASSERT_TRUE(pim.waitForHost(5000));
    for (std::uint32_t size : {std::uint32_t(pim::bridge::kMaxFrame + 1), std::uint32_t(8u * 1024 * 1024)}) {
        const std::size_t before = pim.received().size();
        host.sendRaw(QByteArray(reinterpret_cast<const char*>(&size), sizeof size) +
                     QByteArray(int(size), 'x'));
        host.send(R"({"id":3,"ok":true})");
        ASSERT_TRUE(QTest::qWaitFor([&] { return pim.received().size() == before + 2; }, 10000)) << size;
        EXPECT_EQ(pim.received()[before], json::parse(R"({"type":"oversized"})")) << size;
        EXPECT_EQ(pim.received()[before + 1], json::parse(R"({"id":3,"ok":true})")) << size;
        EXPECT_EQ(host.process().state(), QProcess::Running) << size;
    }
    EXPECT_TRUE(pim.connected());
    EXPECT_EQ(pim.connections(), 1);
}

TEST(HostTest, BadFramesFromPimNeverReachTheBrowser) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool dropsConnection;
    };
    auto framed = [](const std::string& payload) {
        std::string frame;
        appendFrame(frame, payload);
        return QByteArray::fromStdString(frame);
    };
    const Case cases[] = {
        {"not JSON", framed("garbage \xff\xfe"), false},
        {"not an object", framed("[1,2,3]"), false},
        {"truncated JSON", framed(R"({"id":1,"type":)"), false},
        {"empty", framed(""), false},
        {"nested too deeply", framed(R"({"a":)" + std::string(64, '[') + std::string(64, ']') + "}"), false},
        {"nested 500,000 levels", framed(std::string(500'000, '[') + std::string(500'000, ']')), false},
        {"a lone surrogate", framed(R"({"id":1,"t":"x\ud800"})"), false},
        {"100 MB frame", announcedLength(100u * 1024 * 1024), true},
    };
    RuntimeDir runtime;
    PimEnd pim(runtime.socketPath());
    ASSERT_TRUE(pim.listen());
    HostProcess host(runtime);
    ASSERT_TRUE(pim.waitForHost(5000));
    for (const Case& c : cases) {
        pim.sendRaw(c.bytes);
        if (c.dropsConnection) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !pim.connected(); }, 3000)) << c.name;
            ASSERT_TRUE(pim.waitForHost(4000)) << c.name << ": the host did not come back";
        }
        pim.send(R"({"id":2,"type":"front"})");
        EXPECT_EQ(host.next(3000), R"({"id":2,"type":"front"})") << c.name;
        EXPECT_EQ(host.process().state(), QProcess::Running) << c.name;
    }
}

// As root, files can be handed to another user; elsewhere these cannot be set up.
TEST(HostTest, RefusesASocketThatIsNotItsUsers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another user";
    }
    struct Case {
        const char* name;
        std::function<void(const RuntimeDir&)> spoil;
        std::function<void(const RuntimeDir&)> mend;
    };
    auto folder = [](const RuntimeDir& r) { return r.socketFolder().toUtf8(); };
    auto socket = [](const RuntimeDir& r) { return r.socketPath().toUtf8(); };
    const Case cases[] = {
        {"folder of another user",
         [&](const RuntimeDir& r) { ASSERT_EQ(::chown(folder(r), kNobody, kNobody), 0); },
         [&](const RuntimeDir& r) { ASSERT_EQ(::chown(folder(r), 0, 0), 0); }},
        {"folder others may write", [&](const RuntimeDir& r) { ASSERT_EQ(::chmod(folder(r), 0777), 0); },
         [&](const RuntimeDir& r) { ASSERT_EQ(::chmod(folder(r), 0700), 0); }},
        {"socket of another user",
         [&](const RuntimeDir& r) { ASSERT_EQ(::chown(socket(r), kNobody, kNobody), 0); },
         [&](const RuntimeDir& r) { ASSERT_EQ(::chown(socket(r), 0, 0), 0); }},
    };
    for (const Case& c : cases) {
        RuntimeDir runtime;
        PimEnd pim(runtime.socketPath());
        ASSERT_TRUE(pim.listen());
        c.spoil(runtime);
        HostProcess host(runtime);
        EXPECT_FALSE(pim.waitForHost(2500)) << c.name;
        EXPECT_TRUE(host.errors().contains(QStringLiteral("refusing"))) << c.name;
        c.mend(runtime);
        EXPECT_TRUE(pim.waitForHost(3000)) << c.name << ": the mended socket was not used";
    }
}

TEST(HostTest, RefusesAListenerOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user";
    }
    RuntimeDir runtime;
    const QByteArray folder = runtime.socketFolder().toUtf8();
    const QByteArray path = runtime.socketPath().toUtf8();
    // The other user must reach the folder to listen in it, for now.
    ASSERT_EQ(::chmod(runtime.path().toUtf8(), 0711), 0);
    ASSERT_EQ(::chmod(folder, 0777), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: this is a forked copy of a threaded process.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
            ::_exit(3);
        }
        (void)!::write(ready[1], "x", 1);
        ::sleep(30);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!listening) {
        ::waitpid(child, nullptr, 0);
        FAIL() << "the other user could not listen";
    }
    // Everything on disk now looks like ours; only the listener is not.
    ASSERT_EQ(::chown(path, 0, 0), 0);
    ASSERT_EQ(::chmod(folder, 0700), 0);
    ASSERT_EQ(::chmod(runtime.path().toUtf8(), 0700), 0);
    HostProcess host(runtime);
    QTest::qWait(2500);
    const QString errors = host.errors();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("another user"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("connected\n"))) << errors.toStdString();
}

}  // namespace
