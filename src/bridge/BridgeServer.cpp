#include "bridge/BridgeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "bridge/BridgeBrowser.h"
#include "bridge/wire/Frame.h"
#include "bridge/wire/SocketPath.h"
#include "platform/core/JsonFields.h"
#include "platform/core/WebScheme.h"
#include "platform/desktop/Process.h"
#include "platform/desktop/RuntimeFolder.h"

namespace pim {

using Json = nlohmann::json;

namespace {

BridgeServer* activeServer = nullptr;
std::uint64_t focusCounter = 0;

bool fillAddress(const QString& path, sockaddr_un& address) {
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// Whether something accepts connections at the path.
bool somebodyListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return listening;
}

}  // namespace

// One host's connection: frames in both directions, the greeting, and the round trips
// the browser scripts make.
class BridgeServer::Connection final : public BridgePeer, public std::enable_shared_from_this<Connection> {
  public:
    Connection(BridgeServer* server, int fd, std::optional<RunningApplication> browser)
        : server_(server), fd_(fd), browser_(std::move(browser)) {}

    ~Connection() override {
        delete probeTimer_;
        delete notifier_;
        ::close(fd_);
    }

    void start() {
        notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, server_, [self = weak_from_this()] {
            if (auto connection = self.lock(); connection && connection->waiting_ == 0) {
                connection->drain();
            }
        });
    }

    std::optional<Json> request(Json message, double timeout) override {
        if (broken_ || !ready_ || stalled_) {
            return std::nullopt;
        }
        if (pushes_) {
            const auto type = message.find("type");
            if (type != message.end() && *type == "front") {
                // Whatever reached the socket already is taken in first, so the reading
                // is the latest the browser sent.
                drain();
                if (pushed_ && !broken_ && !stalled_) {
                    return pushed_;
                }
                std::optional<Json> reply = ask(std::move(message), timeout);
                if (reply && pushes_) {
                    // Newer than any reading pushed before it: it answers the next polls.
                    keepReading(*reply);
                }
                return reply;
            } else if (type == message.end() || *type != "window") {
                // This may change what a reading says: only readings the browser made
                // after handling it count.
                pushFloor_ = nextID_;
                pushed_.reset();
            }
        }
        return ask(std::move(message), timeout);
    }

    // A round trip to the browser, never answered from a pushed reading.
    std::optional<Json> ask(Json message, double timeout) {
        // A browser that stopped answering is not waited on again; the probes tell when it is back.
        if (broken_ || !ready_ || stalled_) {
            return std::nullopt;
        }
        // The connection may be dropped while this waits; keep it alive until the answer.
        const std::shared_ptr<Connection> keep = shared_from_this();
        const std::int64_t id = nextID_++;
        message["id"] = id;
        const QDeadlineTimer deadline(qint64(timeout * 1000.0));
        if (!send(message, deadline)) {
            return std::nullopt;
        }
        waiting_ = id;
        answer_.reset();
        const auto waitStart = std::chrono::steady_clock::now();
        while (!answer_ && !broken_) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0) {
                break;
            }
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, int(std::min<qint64>(left, 1000))) > 0) {
                drain();
            }
        }
        server_->answerWait_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
        waiting_ = 0;
        std::optional<Json> reply = std::move(answer_);
        answer_.reset();
        if (!reply) {
            if (!broken_) {
                stall(id);
            }
            return std::nullopt;
        }
        if (!json::isTrue(json::field(*reply, "ok"))) {
            return std::nullopt;
        }
        return reply;
    }

    void noteFocus(bool focused) override {
        focused_ = focused;
        focusKnown_ = true;
        if (focused) {
            focusOrder_ = ++focusCounter;
        }
    }

    const std::optional<RunningApplication>& browser() const { return browser_; }
    bool ready() const { return ready_; }
    bool stalled() const { return stalled_; }
    // Ready, a known browser, and answering.
    bool connected() const { return ready_ && scriptable_ && !stalled_; }
    bool focused() const { return focused_; }
    // Whether the browser said anything about the focus yet.
    bool focusKnown() const { return focusKnown_; }
    std::uint64_t focusOrder() const { return focusOrder_; }
    const std::shared_ptr<BridgeBrowser>& scriptable() const { return scriptable_; }

  private:
    // Writes one whole frame; a peer that takes none of it before the deadline is dropped.
    bool send(const Json& message, QDeadlineTimer deadline = QDeadlineTimer(2000)) {
        std::string frame;
        if (broken_ ||
            !bridge::appendFrame(frame, message.dump(-1, ' ', false, Json::error_handler_t::replace))) {
            return false;
        }
        size_t written = 0;
        while (written < frame.size()) {
            const ssize_t n = ::send(fd_, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
            if (n > 0) {
                written += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            pollfd ready{fd_, POLLOUT, 0};
            const qint64 left = deadline.remainingTime();
            if (n < 0 && errno == EAGAIN && left > 0 && ::poll(&ready, 1, int(left)) > 0) {
                continue;
            }
            fail();
            return false;
        }
        return true;
    }

    void drain() {
        char bytes[64 * 1024];
        while (!broken_) {
            const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                return;
            }
            if (n <= 0) {
                // The host went away.
                fail();
                return;
            }
            reader_.feed(std::string_view(bytes, size_t(n)));
            std::string payload;
            for (;;) {
                const bridge::FrameReader::Status status = reader_.next(payload);
                if (status == bridge::FrameReader::Status::incomplete) {
                    break;
                }
                if (status == bridge::FrameReader::Status::tooLarge) {
                    refuse("larger than a frame may be");
                    continue;
                }
                Json frame;
                if (const bridge::Unreadable problem = bridge::readMessage(payload, frame);
                    problem != bridge::Unreadable::none) {
                    refuse(bridge::describe(problem));
                    continue;
                }
                handle(frame);
                if (broken_) {
                    return;
                }
            }
        }
    }

    void handle(const Json& frame) {
        if (const Json* id = json::field(frame, "id")) {
            const std::optional<std::int64_t> number = json::asIntegerLiteral(id);
            if (!number) {
                return;
            }
            if (*number == waiting_) {
                answer_ = frame;
            } else if (*number == helloID_ && !ready_) {
                if (json::isTrue(json::field(frame, "ok"))) {
                    // An extension that does not say it pushes readings is asked each time.
                    pushes_ = json::isTrue(json::field(frame, "push"));
                    becomeReady();
                }
            } else if (stalled_ && *number >= stalledFrom_ && *number < nextID_) {
                restore();
            }
            // Anything else is a late answer to a request given up on.
            return;
        }
        const Json* type = json::field(frame, "type");
        if (!type || !type->is_string()) {
            return;
        }
        if (*type == "host" && helloID_ == 0) {
            // The extension speaks only after being greeted.
            helloID_ = nextID_++;
            send({{"id", helloID_}, {"type", "hello"}, {"push", true}});
        } else if (*type == "oversized") {
            // The host dropped a frame too large to pass on: most likely the answer awaited.
            refuse("larger than a frame may be");
        } else if (*type == "focus") {
            noteFocus(json::isTrue(json::field(frame, "focused")));
        } else if (*type == "reading") {
            takeReading(frame);
        }
    }

    // Keeps a reading the browser pushed, to answer the next `front` request, unless the
    // browser made it before handling the latest request that may change what it says.
    void takeReading(const Json& frame) {
        if (!pushes_) {
            return;
        }
        const std::optional<std::int64_t> after = json::asIntegerLiteral(json::field(frame, "after"));
        if (!after || *after < pushFloor_) {
            return;
        }
        keepReading(frame);
    }

    // Keeps a reading unless a later one (by the browser's numbering) is kept already.
    void keepReading(const Json& frame) {
        const Json* count = json::field(frame, "windowCount");
        const Json* window = json::field(frame, "window");
        const std::optional<std::int64_t> seq = json::asIntegerLiteral(json::field(frame, "seq"));
        if (!json::asIntegerLiteral(count) || !window || !(window->is_object() || window->is_null()) ||
            !seq) {
            // The browser could not say: ask it.
            pushed_.reset();
            return;
        }
        if (*seq <= latestReading_) {
            return;
        }
        latestReading_ = *seq;
        pushed_ = Json{{"ok", true}, {"windowCount", *count}, {"window", *window}};
    }

    // A frame that cannot be read fails the request waiting for an answer, at once; the
    // connection stays, as the next frame may well be fine.
    void refuse(const char* why) {
        qWarning("Tab bridge: dropped a frame from the browser: %s", why);
        // It may have been a pushed reading.
        pushed_.reset();
        if (waiting_ != 0 && !answer_) {
            answer_ = Json{{"ok", false}, {"error", why}};
        }
    }

    void becomeReady() {
        ready_ = true;
        if (browser_ && browser_->bundleIdentifier) {
            scriptable_ = std::make_shared<BridgeBrowser>(*browser_->bundleIdentifier, weak_from_this());
            server_->connectionReady(this);
        } else {
            qWarning("Tab bridge: a host connected for a process that is no known browser");
        }
    }

    // A request timed out: until any answer to it or to a later request comes, the browser
    // counts as not connected and is asked again now and then without waiting.
    void stall(std::int64_t id) {
        stalled_ = true;
        pushed_.reset();
        stalledFrom_ = id;
        if (!probeTimer_) {
            probeTimer_ = new QTimer;
            probeTimer_->setInterval(kProbeIntervalMilliseconds);
            QObject::connect(probeTimer_, &QTimer::timeout, server_, [self = weak_from_this()] {
                if (auto connection = self.lock()) {
                    connection->probe();
                }
            });
        }
        probeTimer_->start();
        server_->answeringChanged(this);
    }

    void probe() {
        if (stalled_ && !broken_) {
            // A peer that cannot take even this small frame now is gone for good.
            send({{"id", nextID_++}, {"type", "front"}}, QDeadlineTimer(0));
        }
    }

    void restore() {
        stalled_ = false;
        probeTimer_->stop();
        server_->answeringChanged(this);
    }

    void fail() {
        broken_ = true;
        notifier_->setEnabled(false);
        ::shutdown(fd_, SHUT_RDWR);
        scheduleDrop();
    }

    void scheduleDrop() {
        if (dropScheduled_) {
            return;
        }
        dropScheduled_ = true;
        QMetaObject::invokeMethod(
            server_,
            [server = server_, weak = weak_from_this()] {
                if (auto connection = weak.lock()) {
                    server->drop(connection.get());
                }
            },
            Qt::QueuedConnection);
    }

    BridgeServer* server_;
    int fd_;
    QSocketNotifier* notifier_ = nullptr;
    std::optional<RunningApplication> browser_;
    bridge::FrameReader reader_;
    std::shared_ptr<BridgeBrowser> scriptable_;
    std::int64_t nextID_ = 1;
    std::int64_t helloID_ = 0;
    std::int64_t waiting_ = 0;
    std::optional<Json> answer_;
    bool ready_ = false;
    bool broken_ = false;
    bool dropScheduled_ = false;
    bool focused_ = false;
    bool focusKnown_ = false;
    std::uint64_t focusOrder_ = 0;
    bool stalled_ = false;
    std::int64_t stalledFrom_ = 0;
    QTimer* probeTimer_ = nullptr;
    // Whether the extension pushes a reading whenever one could change, the latest it
    // pushed that still counts, and the first request id a pushed reading must follow.
    bool pushes_ = false;
    std::optional<Json> pushed_;
    std::int64_t pushFloor_ = 0;
    std::int64_t latestReading_ = 0;
};

// What the script engine reaches under a browser's identifier: each `tell` block goes
// whole to the connection that answers for the browser when the block begins, so a
// close always goes to the connection whose reading it checked.
class BridgeServer::Router final : public osa::ScriptableApplication {
  public:
    Router(BridgeServer* server, QString bundleIdentifier)
        : server_(server), bundleIdentifier_(std::move(bundleIdentifier)) {}

    osa::Answer handle(const osa::Command& command, double timeout) override {
        const std::shared_ptr<BridgeBrowser> browser = depth_ > 0 ? told_ : chosen();
        if (!browser) {
            return osa::ScriptError{osa::error::applicationNotFound,
                                    QStringLiteral("Application isn't running.")};
        }
        return browser->handle(command, timeout);
    }

    void beginTell() override {
        if (depth_++ == 0) {
            told_ = chosen();
        }
        if (told_) {
            told_->beginTell();
        }
    }

    void endTell() override {
        if (told_) {
            told_->endTell();
        }
        if (depth_ > 0 && --depth_ == 0) {
            told_.reset();
        }
    }

  private:
    std::shared_ptr<BridgeBrowser> chosen() const {
        const std::shared_ptr<Connection> connection =
            server_ ? server_->answering(bundleIdentifier_) : nullptr;
        return connection ? connection->scriptable() : nullptr;
    }

    QPointer<BridgeServer> server_;
    QString bundleIdentifier_;
    std::shared_ptr<BridgeBrowser> told_;
    int depth_ = 0;
};

BridgeServer::BridgeServer(QObject* parent) : QObject(parent) {
    resolver_ = [](pid_t process) { return Workspace::shared().application(process); };
}

BridgeServer::~BridgeServer() {
    close();
}

BridgeServer* BridgeServer::active() {
    return activeServer;
}

QString BridgeServer::defaultSocketPath() {
    // Only where Pim's runtime folder can be had; the host builds the same path.
    if (pimRuntimeFolder().isEmpty()) {
        return QString();
    }
    return QString::fromStdString(bridge::socketPath(bridge::runtimeFolderFromEnvironment()));
}

void BridgeServer::setResolver(Resolver resolver) {
    resolver_ = std::move(resolver);
}

bool BridgeServer::listen(const QString& socketPath) {
    close();
    sockaddr_un address;
    if (socketPath.isEmpty() || !fillAddress(socketPath, address)) {
        return false;
    }
    const QString folder = QFileInfo(socketPath).path();
    if (!makePrivateFolder(folder)) {
        qWarning("Tab bridge: %s is not a folder of this user alone; not listening", qPrintable(folder));
        return false;
    }
    struct stat info {};
    if (::lstat(address.sun_path, &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || somebodyListens(address)) {
            qWarning("Tab bridge: %s is in use; not listening", address.sun_path);
            return false;
        }
        ::unlink(address.sun_path);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // The folder is private, so the socket is unreachable until its mode is set.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0 ||
        ::lstat(address.sun_path, &info) != 0) {
        qWarning("Tab bridge: cannot listen on %s: %s", address.sun_path, std::strerror(errno));
        ::close(fd);
        return false;
    }
    listenFD_ = fd;
    socketPath_ = socketPath;
    socketInode_ = info.st_ino;
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { accept(); });
    activeServer = this;
    return true;
}

void BridgeServer::close() {
    const bool hadBrowsers = !connectedBrowsers().empty();
    for (const auto& [id, router] : routers_) {
        if (osa::ApplicationRegistry::shared().find(id) == router) {
            osa::ApplicationRegistry::shared().remove(id);
        }
    }
    routers_.clear();
    connections_.clear();
    delete notifier_;
    notifier_ = nullptr;
    if (listenFD_ >= 0) {
        ::close(listenFD_);
        listenFD_ = -1;
        // Only our own socket file goes; another Pim may have taken the path meanwhile.
        struct stat info {};
        const QByteArray path = QFile::encodeName(socketPath_);
        if (::lstat(path.constData(), &info) == 0 && info.st_ino == socketInode_) {
            ::unlink(path.constData());
        }
    }
    if (activeServer == this) {
        activeServer = nullptr;
    }
    if (hadBrowsers) {
        emit browsersChanged();
    }
}

void BridgeServer::accept() {
    for (;;) {
        const int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        const std::optional<ucred> peer = peerCredentials(fd);
        if (!peer || peer->uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        // The browser started the host: the host's parent is the browser.
        const pid_t browserProcess = parentProcess(peer->pid).value_or(0);
        std::optional<RunningApplication> browser =
            browserProcess > 0 && resolver_ ? resolver_(browserProcess) : std::nullopt;
        if (browser && (!browser->bundleIdentifier || browser->bundleIdentifier->isEmpty())) {
            browser.reset();
        }
        auto connection = std::make_shared<Connection>(this, fd, std::move(browser));
        connections_.push_back(connection);
        connection->start();
    }
}

void BridgeServer::connectionReady(Connection* connection) {
    registerBrowser(*connection->browser()->bundleIdentifier);
    // Listeners run later, never inside a read of the connection.
    QMetaObject::invokeMethod(this, &BridgeServer::browsersChanged, Qt::QueuedConnection);
}

void BridgeServer::answeringChanged(Connection* connection) {
    registerBrowser(*connection->browser()->bundleIdentifier);
    QMetaObject::invokeMethod(this, &BridgeServer::browsersChanged, Qt::QueuedConnection);
}

void BridgeServer::registerBrowser(const QString& bundleIdentifier) {
    osa::ApplicationRegistry& registry = osa::ApplicationRegistry::shared();
    std::shared_ptr<Router>& router = routers_[bundleIdentifier];
    if (!router) {
        router = std::make_shared<Router>(this, bundleIdentifier);
    }
    if (answering(bundleIdentifier)) {
        if (registry.find(bundleIdentifier) != router) {
            registry.add(bundleIdentifier, router);
        }
    } else if (registry.find(bundleIdentifier) == router) {
        registry.remove(bundleIdentifier);
    }
}

std::shared_ptr<BridgeServer::Connection> BridgeServer::answering(const QString& bundleIdentifier) const {
    return answering([&](const Connection& connection) {
        return connection.browser()->bundleIdentifier == bundleIdentifier;
    });
}

std::shared_ptr<BridgeServer::Connection> BridgeServer::answering(
    const std::function<bool(const Connection&)>& belongs) const {
    // Focus events are hints that may miss a focus lost, so of those that said they have
    // the focus the one that said so last wins. When none did, one that has not said it
    // lacks the focus may have it (the newest of those), else the newest answers.
    std::shared_ptr<Connection> focused;
    std::shared_ptr<Connection> untold;
    std::shared_ptr<Connection> newest;
    for (const auto& connection : connections_) {
        if (!connection->connected() || !belongs(*connection)) {
            continue;
        }
        newest = connection;
        if (connection->focused()) {
            if (!focused || connection->focusOrder() > focused->focusOrder()) {
                focused = connection;
            }
        } else if (!connection->focusKnown()) {
            untold = connection;
        }
    }
    return focused ? focused : untold ? untold : newest;
}

void BridgeServer::drop(Connection* connection) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [&](const auto& held) { return held.get() == connection; });
    if (it == connections_.end()) {
        return;
    }
    const std::shared_ptr<Connection> gone = *it;
    connections_.erase(it);
    if (gone->scriptable()) {
        registerBrowser(*gone->browser()->bundleIdentifier);
        emit browsersChanged();
    }
}

std::vector<RunningApplication> BridgeServer::connectedBrowsers() const {
    std::vector<RunningApplication> browsers;
    for (const auto& connection : connections_) {
        if (connection->connected()) {
            browsers.push_back(*connection->browser());
        }
    }
    return browsers;
}

std::vector<RunningApplication> BridgeServer::knownBrowsers() const {
    std::vector<RunningApplication> browsers;
    for (const auto& connection : connections_) {
        if (connection->ready() && connection->scriptable()) {
            browsers.push_back(*connection->browser());
        }
    }
    return browsers;
}

bool BridgeServer::isConnected(const QString& bundleIdentifier) const {
    return answering(bundleIdentifier) != nullptr;
}

bool BridgeServer::isNotAnswering(const QString& bundleIdentifier) const {
    const bool stalled = std::any_of(connections_.begin(), connections_.end(), [&](const auto& connection) {
        return connection->ready() && connection->scriptable() && connection->stalled() &&
               connection->browser()->bundleIdentifier == bundleIdentifier;
    });
    return stalled && !isConnected(bundleIdentifier);
}

std::optional<RunningApplication> BridgeServer::focusedBrowser(double timeout) {
    // Focus events are only hints (some browsers never say they lost the focus), so a
    // browser that last said it had the focus is asked once more.
    std::vector<std::shared_ptr<Connection>> candidates;
    for (const auto& connection : connections_) {
        if (connection->connected() && connection->focused()) {
            candidates.push_back(connection);
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a->focusOrder() > b->focusOrder(); });
    for (const auto& connection : candidates) {
        // Chromium on X11 tells no focus lost, so a pushed reading may keep an old focus.
        const std::optional<Json> reply = connection->ask({{"type", "front"}}, timeout);
        const Json* window = reply ? json::field(*reply, "window") : nullptr;
        const bool focused = window && json::isTrue(json::field(*window, "focused"));
        connection->noteFocus(focused);
        if (focused) {
            return connection->browser();
        }
    }
    return std::nullopt;
}

bool BridgeServer::open(const QUrl& address, const QUrl& applicationURL, double timeout) {
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || !isWebScheme(scheme)) {
        return false;
    }
    auto same = [](const QUrl& a, const QUrl& b) {
        if (a.isLocalFile() && b.isLocalFile()) {
            const QString left = QFileInfo(a.toLocalFile()).canonicalFilePath();
            return !left.isEmpty() && left == QFileInfo(b.toLocalFile()).canonicalFilePath();
        }
        return a == b;
    };
    const std::shared_ptr<Connection> connection = answering([&](const Connection& candidate) {
        return candidate.browser()->bundleURL && same(*candidate.browser()->bundleURL, applicationURL);
    });
    return connection &&
           connection->request(
               {{"type", "open"}, {"url", address.toString(QUrl::FullyEncoded).toStdString()}}, timeout);
}

}  // namespace pim
