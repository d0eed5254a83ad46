/*
 * Listens on a Unix socket for native messaging hosts, ties each accepted connection to the
 * browser process that started its host, and keeps the script engine's registry in step with which
 * browsers answer. listen() opens the socket and a notifier drives accept(); changes in a
 * connection come in through answeringChanged() and drop(), which both lead to registerBrowser().
 * Script commands arrive at a Router, which picks a connection with answering(), the same choice
 * that isConnected() and open() use. The connection list stays in order of acceptance, and picking
 * the newest rests on that order.
 */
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
#include "bridge/BridgeConnection.h"
#include "bridge/wire/Frame.h"
#include "bridge/wire/SocketPath.h"
#include "platform/core/JsonFields.h"
#include "platform/core/WebScheme.h"
#include "platform/desktop/Process.h"
#include "platform/desktop/RuntimeFolder.h"

namespace pim {

using Json = nlohmann::json;

namespace {

// Set when listen() succeeds. close() clears it only if it still points at the server being
// closed, so closing one server leaves another's entry alone.
BridgeServer* activeServer = nullptr;

bool fillAddress(const QString& path, sockaddr_un& address) {
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The >= keeps room for the terminating zero that the memset left behind, since the path is
    // later used as a C string. With the 108-byte sun_path of Linux, 107 encoded bytes pass and
    // 108 are refused.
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
    // Connecting to a socket file succeeds only while a process listens behind it. A file left by
    // a process that has ended refuses, which is how listen() tells a stale file from one in use.
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return listening;
}

}  // namespace

// What the script engine reaches under a browser's identifier: each `tell` block goes
// whole to the connection that answers for the browser when the block begins, so a
// close always goes to the connection whose reading it checked.
class BridgeServer::Router final : public osa::ScriptableApplication {
  public:
    Router(BridgeServer* server, QString bundleIdentifier)
        : server_(server), bundleIdentifier_(std::move(bundleIdentifier)) {}

    osa::Answer handle(const osa::Command& command, double timeout) override {
        // Inside a block the browser fixed by beginTell() serves every command, even when it is
        // null: a block that began without a browser keeps failing and does not switch to one that
        // connects midway. Outside a block each command chooses anew.
        const std::shared_ptr<BridgeBrowser> browser = depth_ > 0 ? told_ : chosen();
        if (!browser) {
            return osa::ScriptError{osa::error::applicationNotFound,
                                    QStringLiteral("Application isn't running.")};
        }
        return browser->handle(command, timeout);
    }

    void beginTell() override {
        // Only the outermost block chooses. With two nested blocks depth_ goes 0, 1, 2, 1, 0:
        // told_ is picked at the first step and released at the last, while the browser itself
        // hears of both begins and both ends.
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
        // The test for a positive depth keeps an endTell() without a matching beginTell() from
        // taking the count below zero, which would stop the next block from choosing a browser.
        if (depth_ > 0 && --depth_ == 0) {
            told_.reset();
        }
    }

  private:
    std::shared_ptr<BridgeBrowser> chosen() const {
        // The QPointer becomes null when the server is destroyed, so a router still held elsewhere
        // then reports that the application isn't running and does not reach into a deleted
        // server.
        const std::shared_ptr<Connection> connection =
            server_ ? server_->answering(bundleIdentifier_) : nullptr;
        return connection ? connection->scriptable() : nullptr;
    }

    QPointer<BridgeServer> server_;
    QString bundleIdentifier_;
    // Shared ownership keeps the browser object alive until the outermost block ends, even if its
    // connection is dropped in the meantime.
    std::shared_ptr<BridgeBrowser> told_;
    int depth_ = 0;
};

BridgeServer::BridgeServer(QObject* parent) : QObject(parent) {
    // Looks the process up among the running applications unless setResolver() replaces this. An
    // empty resolver is allowed too: accept() then leaves its connections without a browser.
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
    // Closing first lets listen() be called again with another path. It also means that a failure
    // further down leaves the server closed, not listening on the old path.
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
        // lstat() does not follow links, so a symbolic link here fails the socket test and stays
        // in place, as does any other file that is no socket. Only a socket nobody answers on is
        // unlinked, which has to happen because bind() refuses a path that exists.
        if (!S_ISSOCK(info.st_mode) || somebodyListens(address)) {
            qWarning("Tab bridge: %s is in use; not listening", address.sun_path);
            return false;
        }
        ::unlink(address.sun_path);
    }
    // Non-blocking because accept() loops until no connection is waiting, and the last call has to
    // return at once instead of holding up the main thread.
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
    // Identifies this socket file, so that close() can tell it from one bound later at the same
    // path.
    socketInode_ = info.st_ino;
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { accept(); });
    activeServer = this;
    return true;
}

void BridgeServer::close() {
    // Read before the connections are cleared, since the signal at the end depends on it. The
    // signal comes last so that its listeners already see the closed state.
    const bool hadBrowsers = !connectedBrowsers().empty();
    for (const auto& [id, router] : routers_) {
        // The entry goes only while it is still this server's router. Something else registered
        // under the same identifier since then stays.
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
        // One activation of the notifier can stand for several waiting connections, so they are
        // taken until accept4() fails, normally because none is left. The flags are given again
        // because on Linux an accepted socket does not inherit them from the listening one.
        const int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        const std::optional<ucred> peer = peerCredentials(fd);
        // A peer of another user, or one whose credentials cannot be read, is turned away before a
        // Connection exists for it, and the loop goes on with the next.
        if (!peer || peer->uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        // The browser started the host: the host's parent is the browser.
        const pid_t browserProcess = parentProcess(peer->pid).value_or(0);
        std::optional<RunningApplication> browser =
            browserProcess > 0 && resolver_ ? resolver_(browserProcess) : std::nullopt;
        // An application without an identifier counts as no browser, because registration
        // dereferences the identifier and uses it as the key. The connection is still made and
        // started, only without a browser.
        if (browser && (!browser->bundleIdentifier || browser->bundleIdentifier->isEmpty())) {
            browser.reset();
        }
        auto connection = std::make_shared<Connection>(this, fd, std::move(browser));
        // Listed before start(), so that a call to answeringChanged() or drop() during start()
        // finds the connection in the list.
        connections_.push_back(connection);
        connection->start();
    }
}

void BridgeServer::answeringChanged(Connection* connection) {
    // The connection must have a browser with an identifier here, as both are dereferenced. The
    // registry is updated at once and only the signal is put off.
    registerBrowser(*connection->browser()->bundleIdentifier);
    // Listeners run later, never inside a read of the connection.
    QMetaObject::invokeMethod(this, &BridgeServer::browsersChanged, Qt::QueuedConnection);
}

void BridgeServer::registerBrowser(const QString& bundleIdentifier) {
    osa::ApplicationRegistry& registry = osa::ApplicationRegistry::shared();
    // One router is made per identifier and kept until close(), even while the browser is not
    // registered. A browser that comes back gets the same object, and the comparisons with the
    // registry keep working.
    std::shared_ptr<Router>& router = routers_[bundleIdentifier];
    if (!router) {
        router = std::make_shared<Router>(this, bundleIdentifier);
    }
    if (answering(bundleIdentifier)) {
        // Adding only when the registry holds something else makes repeated calls harmless. In the
        // other branch, an entry that is not this router is left alone.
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
        // connected() has to be tested first, because the predicates passed in dereference the
        // connection's browser.
        if (!connection->connected() || !belongs(*connection)) {
            continue;
        }
        // The list runs from oldest to newest, so overwriting on each pass leaves the newest match
        // here, and likewise in `untold`.
        newest = connection;
        if (connection->focused()) {
            if (!focused || connection->focusOrder() > focused->focusOrder()) {
                focused = connection;
            }
        } else if (!connection->focusKnown()) {
            untold = connection;
        }
    }
    // Suppose A is older and never reported its focus, while B is newer and said it has none: A
    // answers, although B is the newest. If B had said it has the focus, B would answer.
    return focused ? focused : untold ? untold : newest;
}

void BridgeServer::drop(Connection* connection) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [&](const auto& held) { return held.get() == connection; });
    // A connection that is no longer listed is ignored, so dropping it a second time does nothing.
    if (it == connections_.end()) {
        return;
    }
    // Keeps the connection alive past the erase. registerBrowser() must no longer find it in the
    // list, yet its browser's identifier is still needed. If another connection of that browser
    // answers, the registration stays.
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
            // Entries are per connection and not merged: a browser connected with two profiles
            // appears twice.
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
    // One stalled connection is not enough. If another connection of the same browser still
    // answers, isConnected() makes the result false.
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
            // The candidates hold shared pointers of their own, so they outlive a change to
            // connections_ during the waits below.
            candidates.push_back(connection);
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a->focusOrder() > b->focusOrder(); });
    // Latest claim first, stopping at the first browser that confirms it. Each candidate gets the
    // full time-out: with three silent ones at 0.5 seconds, the call can take 1.5 seconds.
    for (const auto& connection : candidates) {
        // Chromium on X11 tells no focus lost, so a pushed reading may keep an old focus.
        const std::optional<Json> reply = connection->ask({{"type", "front"}}, timeout);
        const Json* window = reply ? json::field(*reply, "window") : nullptr;
        const bool focused = window && json::isTrue(json::field(*window, "focused"));
        // No reply, no window and a missing `focused` field all count as not focused, and that
        // verdict is noted as well as a positive one.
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
            // Canonical paths resolve links, so two routes to one desktop entry match. The result
            // is empty for a file that does not exist, and the isEmpty() test keeps two missing
            // files from counting as the same.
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
