#include "platform/desktop/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/desktop/RuntimeFolder.h"

namespace pim {

namespace {

const QByteArray kRequest = "open\n";
const QByteArray kAnswer = "ok\n";
constexpr int kWaitMs = 2000;

bool sameUser(qintptr descriptor) {
    const std::optional<ucred> peer = peerCredentials(int(descriptor));
    return peer && peer->uid == geteuid();
}

// Asks a running instance to come forward; true when it answered.
bool askRunning(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kWaitMs) || !sameUser(socket.socketDescriptor())) {
        return false;
    }
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(kWaitMs)) {
        return false;
    }
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kWaitMs)) {
        answer += socket.readAll();
    }
    return answer == kAnswer;
}

// Held while this process looks for a running instance and sets up the
// socket, so that two launches at once take turns. A lock on an open file
// goes with the process, so a crash leaves nothing stale, and taking it
// writes nothing: a lock file synced to a busy disk can hold up the first
// window by tens of milliseconds.
class LaunchLock {
  public:
    explicit LaunchLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
    LaunchLock(const LaunchLock&) = delete;
    LaunchLock& operator=(const LaunchLock&) = delete;
    // Closing releases the lock.
    ~LaunchLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool tryLock(int timeoutMs) {
        if (fd_ < 0) {
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                return true;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            }
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  private:
    int fd_;
};

}  // namespace

SingleInstance::SingleInstance(std::unique_ptr<QLocalServer> server) : server_(std::move(server)) {
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder() {
    const QString folder = pimRuntimeFolder();
    return !folder.isEmpty() && makePrivateFolder(folder) ? folder : QString();
}

std::unique_ptr<SingleInstance> SingleInstance::claim(Outcome& outcome, const QString& given) {
    const QString folder = given.isEmpty() ? runtimeFolder() : given;
    if (folder.isEmpty() || !makePrivateFolder(folder)) {
        outcome = Outcome::alone;
        return nullptr;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("instance.sock"));
    if (askRunning(path)) {
        outcome = Outcome::forwarded;
        return nullptr;
    }
    // Two launches at once: the one holding the lock sets up the socket, the
    // other finds it once the lock is free.
    LaunchLock lock(QDir(folder).filePath(QStringLiteral("instance.lock")));
    if (!lock.tryLock(kWaitMs * 2)) {
        outcome = Outcome::alone;
        return nullptr;
    }
    if (askRunning(path)) {
        outcome = Outcome::forwarded;
        return nullptr;
    }
    // Nobody answers on it: a socket file left by an instance that crashed.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        outcome = Outcome::alone;
        return nullptr;
    }
    outcome = Outcome::first;
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(server)));
}

QString SingleInstance::socketPath() const {
    return server_->fullServerName();
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request is one short line; anything longer is not ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            if (socket->readLine() == kRequest) {
                socket->write(kAnswer);
                socket->flush();
                emit reopenRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace pim
