/*
 * A test starts a PageServer, hands its port() to HeadlessBrowser::start, and can then compare
 * what the browser reports with titleFor, which also titles the served pages. start() installs the
 * bridge before it launches the browser, and gives it the RuntimeDir as its runtime folder so that
 * the bridge's host looks for Pim's socket there. PageServer works from Qt signals alone, so the
 * test must keep its event loop running while pages load. The browser leads a process group of its
 * own, which lets the destructor end the helpers with it.
 */
#pragma once

// Real headless browsers for the tab bridge suite: a local page server that
// is also the browser's only proxy (so blocked-looking host names load from
// 127.0.0.1 and nothing reaches the network), and a browser in a throwaway
// profile with the bridge installed the way Pim installs it.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "PimEnd.h"
#include "bridge/BridgeInstaller.h"

namespace pim::test {

// Answers every request with a small page titled after its address. A page
// under /moves/ goes on to /moved/ by itself shortly after it loaded.
class PageServer {
  public:
    PageServer() {
        // Port 0 lets the system choose a free port, which port() then reports.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, so this takes them
            // until none is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] {
                    // The buffers are keyed by socket pointer, so an entry left behind could be
                    // picked up by a later socket at the same address. The socket is deleted later
                    // because this runs inside its own signal.
                    pending().remove(socket);
                    socket->deleteLater();
                });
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
        // A request may arrive in pieces, so the bytes collect here until the blank line that ends
        // its headers.
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        // The request line is copied out before the entry is removed, since `buffer` refers into
        // the hash and dangles afterwards.
        const QList<QByteArray> request = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending().remove(socket);
        // This also turns away CONNECT, with which a browser asks a proxy for an https tunnel, so
        // only plain http pages load.
        if (request.size() < 2 || request[0] != "GET") {
            socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Bytes still queued are written before the socket closes, so the answer is not cut
            // short.
            socket->disconnectFromHost();
            return;
        }
        const QString url = QString::fromUtf8(request[1]);  // a proxy request carries the whole address
        QByteArray body = "<!doctype html><html><head><title>" + titleFor(url).toHtmlEscaped().toUtf8() +
                          "</title></head><body>Test page</body></html>";
        // "/moved/" does not match this prefix, so the page moves once and then stays.
        if (QUrl(url).path().startsWith(QStringLiteral("/moves/"))) {
            body.replace("<body>",
                         "<body><script>setTimeout(() => location.replace('/moved/'), 1500)</script>");
        }
        // The length is counted in UTF-8 bytes and after the script went in, as the browser reads
        // exactly that many.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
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

// One browser process (with its helpers and host in its own process group),
// killed with the object.
class HeadlessBrowser {
  public:
    enum class Kind { chromium, firefox };

    explicit HeadlessBrowser(Kind kind) : kind_(kind) {}
    ~HeadlessBrowser() {
        // A negative pid signals the whole process group. The check matters because processId() is
        // 0 when nothing runs, and kill(0) would hit the test's own group.
        if (process_.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
            process_.waitForFinished(10000);
        }
    }

    // Installs the bridge for this browser in the throwaway home, then starts
    // the browser showing `url`; false (see problem()) when that failed.
    bool start(const QString& binary, const RuntimeDir& runtime, quint16 proxyPort, const QString& url) {
        if (!profile_.isValid()) {
            return fail(QStringLiteral("no profile folder"));
        }
        // The rest of the test's environment is kept, so the browser resolves the same home
        // folders as the installer, which runs in this process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const QString proxy = QStringLiteral("127.0.0.1:%1").arg(proxyPort);
        QStringList args;
        using pim::BridgeInstaller;
        if (kind_ == Kind::firefox) {
            if (BridgeInstaller::install({BridgeInstaller::Family::firefox, {}}) ==
                BridgeInstaller::Result::failed) {
                return fail(QStringLiteral("installing the bridge failed"));
            }
            QDir().mkpath(profile_.path() + QStringLiteral("/extensions"));
            // Firefox accepts a file named after the add-on's id that holds the path of an
            // unpacked extension, and loads the add-on from that folder. Nothing is copied, so the
            // source tree itself is under test.
            QFile pointer(profile_.path() + QStringLiteral("/extensions/") + BridgeInstaller::addonId);
            if (!pointer.open(QIODevice::WriteOnly)) {
                return fail(pointer.fileName());
            }
            pointer.write(PIM_SOURCE_DIR "/browser-extension");
            pointer.close();
            // Signature checks off and the proxy are for this throwaway profile only.
            QFile prefs(profile_.path() + QStringLiteral("/user.js"));
            if (!prefs.open(QIODevice::WriteOnly)) {
                return fail(prefs.fileName());
            }
            const std::pair<const char*, QString> settings[] = {
                {"xpinstall.signatures.required", "false"},
                {"extensions.autoDisableScopes", "0"},
                {"extensions.enabledScopes", "15"},
                {"network.proxy.type", "1"},
                {"network.proxy.http", "\"127.0.0.1\""},
                {"network.proxy.http_port", QString::number(proxyPort)},
                {"network.proxy.ssl", "\"127.0.0.1\""},
                {"network.proxy.ssl_port", QString::number(proxyPort)},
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
                prefs.write(
                    QStringLiteral("user_pref(\"%1\", %2);\n").arg(QLatin1String(key), value).toUtf8());
            }
            // Closing flushes the settings to disk before the browser starts and reads them.
            prefs.close();
            // Without -no-remote, a Firefox that is already running could take over the address.
            args = {QStringLiteral("-headless"), QStringLiteral("-no-remote"), QStringLiteral("-profile"),
                    profile_.path(), url};
        } else {
            // The installer's files in the profile folder: the browser installs the packed extension itself.
            if (BridgeInstaller::install({BridgeInstaller::Family::chromium, QStringLiteral("chromium")}) ==
                BridgeInstaller::Result::failed) {
                return fail(QStringLiteral("installing the bridge failed"));
            }
            // Unlike profile_, this folder does not go away with the object, so a second
            // HeadlessBrowser in the same home continues with the same profile.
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
        process_.setProcessEnvironment(env);
        // The browser's error output joins the test's own, where it helps explain a failure.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
        // setsid makes the group id equal to the browser's pid, which the destructor relies on.
        process_.setChildProcessModifier([] { ::setsid(); });
        process_.start(binary, args);
        // Success means only that the process runs. The page and the bridge's host come later, and
        // the caller has to wait for them.
        return process_.waitForStarted(10000) || fail(QStringLiteral("the browser did not start"));
    }

    // Ends the browser's main process alone, as when it quits or crashes;
    // its host must notice by itself.
    void killBrowserOnly() { ::kill(static_cast<pid_t>(process_.processId()), SIGKILL); }

    QString problem() const { return problem_; }

  private:
    // Returns false so that a caller can record the reason and give up in one expression.
    bool fail(const QString& why) {
        problem_ = why;
        return false;
    }

    Kind kind_;
    // Declared before process_ and so destroyed after it: the folder is removed only once the
    // browser has been dealt with.
    QTemporaryDir profile_;
    QProcess process_;
    QString problem_;
};

}  // namespace pim::test
