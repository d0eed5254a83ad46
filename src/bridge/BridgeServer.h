#pragma once

#include <sys/types.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/Workspace.h"

class QSocketNotifier;

namespace pim {

// Pim's end of the tab bridge: a local socket in the user's runtime folder that the
// browsers' native messaging hosts connect to. Each connection of this user is matched
// to the browser that started its host and, once the browser's extension answered the
// greeting, registered with the script engine under that browser's identifier, so the
// browser scripts reach the real browser. Of several connections of one browser (two
// profiles, two instances), each `tell` block goes to the one whose window has the
// desktop focus, else the newest. Everything runs on the main thread; round trips block
// it for at most their time-out, and a connection that let one time out counts as not
// connected (nothing waits on it) until it answers again.
class BridgeServer final : public QObject {
    Q_OBJECT

  public:
    // The application (desktop entry) a process belongs to; none when it is no known one.
    using Resolver = std::function<std::optional<RunningApplication>(pid_t process)>;

    explicit BridgeServer(QObject* parent = nullptr);
    ~BridgeServer() override;

    // "$XDG_RUNTIME_DIR/pim/bridge.sock"; empty without a runtime folder.
    static QString defaultSocketPath();

    // Starts listening. False when the folder is not this user's alone, the path is too
    // long, or another Pim already listens there (only a dead socket file is replaced).
    bool listen(const QString& socketPath = defaultSocketPath());
    void close();
    bool isListening() const { return listenFD_ >= 0; }
    QString socketPath() const { return socketPath_; }

    // Tests name the browser of each connection themselves.
    void setResolver(Resolver resolver);

    // Browsers whose extension answered the greeting and still answers, in the order they
    // connected.
    std::vector<RunningApplication> connectedBrowsers() const;
    bool isConnected(const QString& bundleIdentifier) const;
    // Every browser whose extension answered the greeting, answering now or not: whose
    // process the bridge knows.
    std::vector<RunningApplication> knownBrowsers() const;
    // A browser whose every connection let a request time out and has not answered since.
    bool isNotAnswering(const QString& bundleIdentifier) const;

    // Seconds the main thread has spent waiting for browsers' answers, in total.
    double answerWaitSeconds() const { return answerWait_; }

    // How often a connection that stopped answering is asked again, without waiting.
    static constexpr int kProbeIntervalMilliseconds = 3000;

    // The connected browser whose window has the desktop focus: of those that said they
    // had it, the latest that still says so when asked.
    std::optional<RunningApplication> focusedBrowser(double timeout = 0.5);

    // Opens the address in a new tab of the front window of the connected browser whose
    // desktop entry is `applicationURL`; false when there is none or it refused.
    bool open(const QUrl& address, const QUrl& applicationURL, double timeout = 2.0);

    // The server the application started, if any.
    static BridgeServer* active();

  signals:
    void browsersChanged();

  private:
    class Connection;
    class Router;

    void accept();
    void drop(Connection* connection);
    // A connection became ready, stopped answering or started answering again.
    void answeringChanged(Connection* connection);
    // Registers the browser with the script engine while one of its connections answers.
    void registerBrowser(const QString& bundleIdentifier);
    // The connection that answers for the browser now: the one whose window has the
    // desktop focus, else the newest; none when no connection of it answers.
    std::shared_ptr<Connection> answering(const QString& bundleIdentifier) const;
    std::shared_ptr<Connection> answering(const std::function<bool(const Connection&)>& belongs) const;

    int listenFD_ = -1;
    QString socketPath_;
    ino_t socketInode_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    Resolver resolver_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::map<QString, std::shared_ptr<Router>> routers_;
    double answerWait_ = 0;
};

}  // namespace pim
