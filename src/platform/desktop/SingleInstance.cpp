#include "platform/desktop/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/desktop/RuntimeFolder.h"

namespace pim {

namespace {

const QByteArray kRequest = "open\n";
const QByteArray kAnswer = "ok\n";
constexpr int kWaitMs = 2000;
// A request is one short line; anything longer is not ours.
constexpr qsizetype kMaxRequest = 64;
// As many later launches as may wait to be taken in at once.
constexpr int kBacklog = 50;
// How long the listening socket rests when taking a connection in failed for want of
// resources (descriptors, memory), rather than be reported readable again at once.
constexpr int kAcceptRetryMs = 100;

bool sameUser(int descriptor) {
    const std::optional<ucred> peer = peerCredentials(descriptor);
    return peer && peer->uid == geteuid();
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The socket address of a path. As with Qt's local sockets, which made this socket
// before, the path leaves two of sun_path's bytes free.
bool addressOf(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) + 2 > sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Waits until the socket is ready for `events` (or broken); false once the deadline passed.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (n != -1 || errno != EINTR) {
            return n > 0;
        }
    }
}

bool sendAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// Asks a running instance to come forward; true when it answered.
bool askRunning(const QString& path) {
    sockaddr_un address;
    if (!addressOf(QFile::encodeName(path), address)) {
        return false;
    }
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) {
        return false;
    }
    // A full backlog is tried again until the wait is up; anything else means nobody
    // listens there (no file, or one left by an instance that crashed).
    const QDeadlineTimer connecting(kWaitMs);
    while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == EISCONN) {
            break;
        }
        if ((error != EAGAIN && error != EINTR) || connecting.hasExpired()) {
            return false;
        }
        if (error == EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (!sameUser(socket.get()) || !sendAll(socket.get(), kRequest, QDeadlineTimer(kWaitMs))) {
        return false;
    }
    // Each wait for more of the answer is up to two seconds.
    QByteArray answer;
    while (!answer.contains('\n')) {
        // As long as the answer and still not ended: it cannot be the answer.
        if (answer.size() >= kAnswer.size() || !waitFor(socket.get(), POLLIN, QDeadlineTimer(kWaitMs))) {
            return false;
        }
        char bytes[16];
        const ssize_t n = ::recv(socket.get(), bytes, sizeof bytes, 0);
        if (n > 0) {
            answer.append(bytes, n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
    }
    return answer == kAnswer;
}

// What QLocalServer::removeServer did: whatever is at the path goes (a link to nothing
// stays, and the socket moved into place replaces it).
void removeStale(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) == 0) {
        ::unlink(path.constData());
    }
}

// A listening socket at `path`, made as QLocalServer made one for this user alone: bound
// in a new private folder beside the path, given mode 0700, then moved into place, so it
// appears there whole. -1 when that fails.
int listenAt(const QString& path) {
    const QByteArray target = QFile::encodeName(path);
    sockaddr_un address;
    if (!addressOf(target, address)) {
        return -1;
    }
    QByteArray scratch = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr) {
        return -1;
    }
    const QByteArray bound = scratch + "/s";
    Descriptor socket(
        addressOf(bound, address) ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1);
    const bool listening =
        socket.get() >= 0 &&
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(socket.get(), kBacklog) == 0 && ::chmod(bound.constData(), 0700) == 0 &&
        ::rename(bound.constData(), target.constData()) == 0;
    if (!listening) {
        ::unlink(bound.constData());
    }
    ::rmdir(scratch.constData());
    return listening ? socket.release() : -1;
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

    bool tryLock(int timeoutMs) {
        if (fd_.get() < 0) {
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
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
    // Closing releases the lock.
    Descriptor fd_;
};

}  // namespace

SingleInstance::SingleInstance(int listenFD, QString path)
    : listenFD_(listenFD),
      path_(std::move(path)),
      notifier_(new QSocketNotifier(qintptr(listenFD), QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance() {
    for (const auto& peer : peers_) {
        delete peer->notifier;
        ::close(peer->fd);
    }
    delete notifier_;
    ::close(listenFD_);
    // As with QLocalServer, the socket file goes with the instance.
    ::unlink(QFile::encodeName(path_).constData());
}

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
    removeStale(QFile::encodeName(path));
    const int fd = listenAt(path);
    if (fd < 0) {
        outcome = Outcome::alone;
        return nullptr;
    }
    outcome = Outcome::first;
    return std::unique_ptr<SingleInstance>(new SingleInstance(fd, path));
}

QString SingleInstance::socketPath() const {
    return path_;
}

void SingleInstance::serve() {
    for (;;) {
        const int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The connection waits in the backlog until there is room to take it in.
                notifier_->setEnabled(false);
                QTimer::singleShot(kAcceptRetryMs, this, [this] { notifier_->setEnabled(true); });
            }
            return;
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        // Each peer is read as its bytes come: one that says nothing holds up nobody.
        auto* notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        peers_.push_back(std::make_unique<Peer>(Peer{fd, notifier, {}}));
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            const auto it = std::find_if(peers_.begin(), peers_.end(),
                                         [&](const auto& peer) { return peer->notifier == notifier; });
            if (it != peers_.end()) {
                read(it->get());
            }
        });
    }
}

void SingleInstance::read(Peer* peer) {
    // Everything the peer sent so far, up to one byte past the longest request: enough
    // to tell that a longer one is not ours.
    bool ended = false;
    while (peer->received.size() <= kMaxRequest) {
        char bytes[kMaxRequest + 1];
        const ssize_t n = ::recv(peer->fd, bytes, size_t(kMaxRequest + 1 - peer->received.size()), 0);
        if (n > 0) {
            peer->received.append(bytes, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            // The peer went away; what it sent before still counts.
            ended = true;
            break;
        }
    }
    if (peer->received.size() > kMaxRequest) {
        drop(peer);
        return;
    }
    const qsizetype end = peer->received.indexOf('\n');
    if (end < 0) {
        // Not a whole line yet: wait for the rest, unless none can come.
        if (ended) {
            drop(peer);
        }
        return;
    }
    const bool asked = peer->received.left(end + 1) == kRequest;
    if (asked) {
        // Three bytes fit in the empty send buffer of a new connection.
        ::send(peer->fd, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    drop(peer);
    if (asked) {
        emit reopenRequested();
    }
}

void SingleInstance::drop(Peer* peer) {
    const auto it =
        std::find_if(peers_.begin(), peers_.end(), [&](const auto& held) { return held.get() == peer; });
    if (it == peers_.end()) {
        return;
    }
    // The notifier may be the one reporting right now: it goes once the event loop has it back.
    peer->notifier->setEnabled(false);
    peer->notifier->deleteLater();
    ::close(peer->fd);
    peers_.erase(it);
}

}  // namespace pim
