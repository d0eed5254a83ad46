#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/desktop/RuntimeFolder.h"
#include "platform/desktop/SingleInstance.h"

namespace pim {
namespace {

// A later claim, made off the main thread so the first one can answer on it.
SingleInstance::Outcome claimElsewhere(const QString& folder) {
    QFuture<SingleInstance::Outcome> later = QtConcurrent::run([folder] {
        SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
        SingleInstance::claim(outcome, folder);
        return outcome;
    });
    while (!later.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return later.result();
}

// Pim's private folder under `root`, holding a leftover file of a launch that ended.
QString folderWithLeftover(const QTemporaryDir& root, const QString& name, const QByteArray& contents) {
    const QString folder = root.filePath("pim");
    if (!makePrivateFolder(folder)) {
        return {};
    }
    QFile left(folder + "/" + name);
    if (!left.open(QIODevice::WriteOnly)) {
        return {};
    }
    left.write(contents);
    return folder;
}

// A connection to the instance's socket, as another process of this user makes one.
class Peer {
  public:
    explicit Peer(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool connected() const { return fd_ >= 0; }
    bool say(const QByteArray& bytes) {
        return ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    // What the instance sent before it closed the connection, the event loop running
    // meanwhile; none while the connection is still open after `ms`.
    std::optional<QByteArray> answer(int ms = 5000) {
        QByteArray got;
        const QDeadlineTimer deadline(ms);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char bytes[128];
            const ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n > 0) {
                got.append(bytes, n);
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                return got;
            } else {
                pollfd ready{fd_, POLLIN, 0};
                ::poll(&ready, 1, 5);
            }
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

  private:
    int fd_;
};

TEST(SingleInstance, TheFirstClaimListensAndALaterOneAsksItToComeForward) {
    QTemporaryDir root;
    const QString folder = root.filePath("pim");
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    const auto first = SingleInstance::claim(outcome, folder);
    ASSERT_EQ(outcome, SingleInstance::Outcome::first);
    ASSERT_TRUE(first);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(first->socketPath(), folder + "/instance.sock");

    QSignalSpy reopened(first.get(), &SingleInstance::reopenRequested);
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
    EXPECT_EQ(reopened.count(), 2);
}

TEST(SingleInstance, AStaleSocketIsTakenOverAndAnUnsafeFolderRefused) {
    QTemporaryDir root;
    const QString folder = folderWithLeftover(root, "instance.sock", {});
    ASSERT_FALSE(folder.isEmpty());
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    EXPECT_TRUE(SingleInstance::claim(outcome, folder));
    EXPECT_EQ(outcome, SingleInstance::Outcome::first);

    // Others may look in: not a place for the socket.
    const QString open = root.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0755), 0);
    // A link to a private folder is not the folder itself.
    const QString link = root.filePath("link");
    ASSERT_TRUE(QFile::link(folder, link));
    for (const QString& unsafe : {open, link}) {
        SCOPED_TRACE(unsafe.toStdString());
        EXPECT_FALSE(makePrivateFolder(unsafe));
        EXPECT_FALSE(SingleInstance::claim(outcome, unsafe));
        EXPECT_EQ(outcome, SingleInstance::Outcome::alone);
    }
}

TEST(SingleInstance, ALockFileLeftByAnEndedLaunchDoesNotHoldUpTheNextOne) {
    QTemporaryDir root;
    const QString folder = folderWithLeftover(root, "instance.lock", "4242\npim\nsomehost\n");
    ASSERT_FALSE(folder.isEmpty());
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    const auto first = SingleInstance::claim(outcome, folder);
    EXPECT_EQ(outcome, SingleInstance::Outcome::first);
    EXPECT_TRUE(first);
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
}

TEST(SingleInstance, APeerThatSaysNothingOrHalfARequestHoldsUpNoLaterLaunch) {
    QTemporaryDir root;
    const QString folder = root.filePath("pim");
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    auto first = SingleInstance::claim(outcome, folder);
    ASSERT_EQ(outcome, SingleInstance::Outcome::first);
    QSignalSpy reopened(first.get(), &SingleInstance::reopenRequested);

    Peer silent(first->socketPath());
    Peer halfway(first->socketPath());
    ASSERT_TRUE(silent.connected() && halfway.connected());
    ASSERT_TRUE(halfway.say("op"));
    // Both wait for the rest, and the event loop goes on meanwhile.
    EXPECT_FALSE(silent.answer(200));
    EXPECT_FALSE(halfway.answer(200));
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
    EXPECT_EQ(reopened.count(), 1);

    // Ending the instance closes what it still holds, and its socket goes.
    first.reset();
    EXPECT_EQ(silent.answer(), QByteArray());
    EXPECT_EQ(halfway.answer(), QByteArray());
    EXPECT_FALSE(QFile::exists(folder + "/instance.sock"));
}

TEST(SingleInstance, ARequestIsTakenInPiecesAndOnlyAShortOpenLineCounts) {
    QTemporaryDir root;
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    const auto first = SingleInstance::claim(outcome, root.filePath("pim"));
    ASSERT_EQ(outcome, SingleInstance::Outcome::first);
    QSignalSpy reopened(first.get(), &SingleInstance::reopenRequested);

    Peer split(first->socketPath());
    ASSERT_TRUE(split.say("op"));
    EXPECT_FALSE(split.answer(100));
    ASSERT_TRUE(split.say("en\n"));
    EXPECT_EQ(split.answer(), QByteArray("ok\n"));
    EXPECT_EQ(reopened.count(), 1);

    // The first line is the request; what follows it, up to 64 bytes in all, is let be.
    Peer trailing(first->socketPath());
    ASSERT_TRUE(trailing.say("open\n" + QByteArray(59, 'x')));
    EXPECT_EQ(trailing.answer(), QByteArray("ok\n"));
    EXPECT_EQ(reopened.count(), 2);

    // Another line is answered with nothing.
    Peer other(first->socketPath());
    ASSERT_TRUE(other.say("nope\n"));
    EXPECT_EQ(other.answer(), QByteArray());

    // Past 64 bytes it is not ours, line or not: the connection goes unanswered.
    Peer longer(first->socketPath());
    ASSERT_TRUE(longer.say("open\n" + QByteArray(60, 'x')));
    EXPECT_EQ(longer.answer(), QByteArray());
    Peer endless(first->socketPath());
    ASSERT_TRUE(endless.say(QByteArray(64, 'x')));
    EXPECT_FALSE(endless.answer(100));
    ASSERT_TRUE(endless.say("x"));
    EXPECT_EQ(endless.answer(), QByteArray());
    EXPECT_EQ(reopened.count(), 2);
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsReplacedByOneOfThisUserAlone) {
    QTemporaryDir root;
    const QString folder = root.filePath("pim");
    ASSERT_TRUE(makePrivateFolder(folder));
    const QByteArray path = QFile::encodeName(folder + "/instance.sock");
    // Bound and listened on, then closed without removing the file: nobody answers there.
    {
        const int crashed = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(crashed, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(crashed, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(crashed, 1), 0);
        ::close(crashed);
    }
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    const auto first = SingleInstance::claim(outcome, folder);
    ASSERT_EQ(outcome, SingleInstance::Outcome::first);
    struct stat info {};
    ASSERT_EQ(::lstat(path.constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    // Nothing is left of making it but the socket itself (and the launch lock).
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"instance.lock", "instance.sock"}));
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
}

}  // namespace
}  // namespace pim
