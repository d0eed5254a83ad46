/*
 * Runs an installed Chromium or Firefox without a window against pages served from this machine,
 * with the bridge's extension and native host set up in a throw-away home. The constructor
 * prepares the environment, profile, host manifest and arguments; `start` then launches the
 * process with an address, and `stop` or the destructor ends it. The web server is independent of
 * the browser and answers on its own thread, one connection at a time. Its scripts are the only
 * data guarded by a lock, because tests may change them while pages load.
 */
#include "support/RealBrowser.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "bridge/BridgeInstaller.h"

namespace pim {

LocalWebServer::LocalWebServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is 0, so the system picks a free one and `getsockname` reads it back.
    // Should any of the three calls fail, no thread starts and `port_` is left alone.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
}

LocalWebServer::~LocalWebServer() {
    // The thread sees this flag within about 50 ms when idle, or after the current client is done.
    // It is joined before the socket closes, so it never polls a closed descriptor.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(fd_);
}

void LocalWebServer::run() {
    while (!stopping_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Each read waits at most 2 seconds, so a connection that sends nothing cannot hold up the
        // pages behind it for long.
        timeval wait{2, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string request;
        char bytes[4096];
        // Reads up to the blank line that ends the headers, which may arrive in pieces. A
        // time-out, an error or a closed connection ends the loop with what has come so far.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
            if (n <= 0) {
                break;
            }
            request.append(bytes, size_t(n));
        }
        // Takes the text between the first two spaces: "GET /a?x=1 HTTP/1.1" starts at 4 and gives
        // "/a?x=1". Without any space, `find` gives npos, adding 1 wraps to 0, and the whole text
        // is taken.
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        // Scripts are looked up without the query, so "/a?x=1" and "/a?x=2" share the script for
        // "/a", while title and body keep the full path to tell them apart.
        const std::string script = scriptFor(path.substr(0, path.find('?')));
        const std::string body = "<!doctype html><html><head><title>Page " + path + "</title></head><body>" +
                                 path + (script.empty() ? "" : "<script>" + script + "</script>") +
                                 "</body></html>";
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

void LocalWebServer::setScript(const std::string& path, const std::string& script) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier script for the same path. Pages already sent keep the old one.
    scripts_[path] = script;
}

std::string LocalWebServer::scriptFor(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = scripts_.find(path);
    // Returns a copy, so the lock is free again before the page is built and sent.
    return it == scripts_.end() ? std::string() : it->second;
}

namespace {

bool writeJson(const QString& path, const QJsonObject& object) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

QString extensionFolder() {
    // The canonical path has its symbolic links resolved. The ID below is computed from this text,
    // so the folder given to Chromium must be spelled the same way.
    return QFileInfo(QStringLiteral(PIM_SOURCE_DIR "/browser-extension")).canonicalFilePath();
}

// Chromium names an unpacked extension after its folder: the first 128 bits of the
// path's SHA-256, each hex digit written as a letter from 'a' to 'p'.
QString unpackedExtensionID(const QString& folder) {
    const QByteArray hex =
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex();
    QString id;
    // 32 hex digits are 128 bits. The digit '0' becomes 'a', '9' becomes 'j', 'a' becomes 'k' and
    // 'f' becomes 'p'.
    for (int i = 0; i < 32; ++i) {
        const char c = hex[i];
        id += QChar('a' + (c >= 'a' ? c - 'a' + 10 : c - '0'));
    }
    return id;
}

// Holds the part both browsers share. Each prepare method adds its own list of who may connect, as
// the key and the form of the ID differ.
QJsonObject hostManifest() {
    return {{"name", BridgeInstaller::hostName},
            {"description", "Pim's tab bridge (test)"},
            {"path", BridgeInstaller::hostExecutable()},
            {"type", "stdio"}};
}

}  // namespace

RealBrowser::RealBrowser(Kind kind, QString runtimeFolder) : kind_(kind), runtime_(std::move(runtimeFolder)) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, config, cache and data all move under the temporary root, so the user's own profiles
    // stay untouched. The runtime folder comes from the caller.
    environment.insert("HOME", root_.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", root_.filePath("home/.config"));
    environment.insert("XDG_CACHE_HOME", root_.filePath("home/.cache"));
    environment.insert("XDG_DATA_HOME", root_.filePath("home/.local/share"));
    environment.insert("XDG_RUNTIME_DIR", runtime_);
    // Without a display to reach, the browser cannot open a window on the desktop of whoever runs
    // the tests.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("MOZ_HEADLESS", "1");
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QDir().mkpath(root_.filePath("home"));
    if (kind == Kind::chromium) {
        prepareChromium();
    } else {
        prepareFirefox();
    }
}

RealBrowser::~RealBrowser() {
    // The process must be gone first, or it could still write to the profile while the folder is
    // being cleared.
    stop();
    // Browsers leave read-only files in their profiles; the folder must still go.
    QDirIterator it(root_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile::setPermissions(it.next(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

QString RealBrowser::executable(Kind kind) {
    // Empty when the browser is not on the PATH, which lets a caller find out before it starts
    // one.
    return QStandardPaths::findExecutable(kind == Kind::chromium ? "chromium" : "firefox-esr");
}

QString RealBrowser::desktopID(Kind kind) {
    return kind == Kind::chromium ? "chromium" : "firefox-esr";
}

void RealBrowser::prepareChromium() {
    const QString profile = root_.filePath("profile");
    QJsonObject manifest = hostManifest();
    manifest.insert(
        "allowed_origins",
        QJsonArray{QStringLiteral("chrome-extension://%1/").arg(unpackedExtensionID(extensionFolder()))});
    // With its own profile folder, Chromium looks for hosts inside it.
    writeJson(profile + "/NativeMessagingHosts/" + BridgeInstaller::hostName + ".json", manifest);
    // The resolver rule sends every name under .example to this machine and makes other names
    // fail, so pages can have different hosts yet all come from the local server. The port in the
    // address is kept.
    arguments_ = {"--headless=new", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
                  "--disable-gpu",
                  // Test pages open many tabs of their own.
                  "--disable-popup-blocking", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--user-data-dir=" + profile, "--load-extension=" + extensionFolder(),
                  "--disable-extensions-except=" + extensionFolder(),
                  "--host-resolver-rules=MAP *.example 127.0.0.1, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
}

void RealBrowser::prepareFirefox() {
    const QString profile = root_.filePath("profile");
    QJsonObject manifest = hostManifest();
    manifest.insert("allowed_extensions", QJsonArray{BridgeInstaller::addonId});
    // Firefox looks for this folder under the home folder, not in the profile, so it depends on
    // HOME having been set in the constructor.
    writeJson(root_.filePath("home/.mozilla/native-messaging-hosts/") + BridgeInstaller::hostName + ".json",
              manifest);
    QDir().mkpath(profile + "/extensions");
    // A file named after the add-on's ID that holds a folder's path makes Firefox load the add-on
    // from that folder, with no copy or package.
    QFile pointer(profile + "/extensions/" + BridgeInstaller::addonId);
    if (pointer.open(QIODevice::WriteOnly)) {
        pointer.write(QFile::encodeName(extensionFolder()));
    }
    // Throwaway profile only: unsigned add-ons from the profile, nothing from the network.
    QFile prefs(profile + "/user.js");
    if (prefs.open(QIODevice::WriteOnly)) {
        // Firefox applies user.js at each start. Only the three names listed in `localDomains`
        // resolve to this machine. The proxy exception covers all of .example, so a test that
        // needs another such host must also add it to that list.
        prefs.write(
            "user_pref(\"xpinstall.signatures.required\", false);\n"
            "user_pref(\"extensions.autoDisableScopes\", 0);\n"
            "user_pref(\"extensions.enabledScopes\", 15);\n"
            "user_pref(\"network.dns.localDomains\", \"video.example,news.example,other.example\");\n"
            "user_pref(\"network.dns.disableIPv6\", true);\n"
            // Anything but the local names goes to a closed port on 127.0.0.1.
            "user_pref(\"network.proxy.type\", 1);\n"
            "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
            "user_pref(\"network.proxy.http_port\", 9);\n"
            "user_pref(\"network.proxy.ssl\", \"127.0.0.1\");\n"
            "user_pref(\"network.proxy.ssl_port\", 9);\n"
            "user_pref(\"network.proxy.no_proxies_on\", \".example\");\n"
            "user_pref(\"network.trr.mode\", 5);\n"
            "user_pref(\"app.update.enabled\", false);\n"
            "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
            "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
            "user_pref(\"toolkit.telemetry.enabled\", false);\n"
            "user_pref(\"browser.safebrowsing.malware.enabled\", false);\n"
            "user_pref(\"browser.safebrowsing.phishing.enabled\", false);\n"
            "user_pref(\"extensions.update.enabled\", false);\n"
            "user_pref(\"extensions.getAddons.cache.enabled\", false);\n"
            "user_pref(\"network.captive-portal-service.enabled\", false);\n"
            "user_pref(\"network.connectivity-service.enabled\", false);\n"
            "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
            "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
            // Test pages open many tabs of their own.
            "user_pref(\"dom.disable_open_during_load\", false);\n"
            "user_pref(\"dom.popup_maximum\", 10000);\n");
    }
    // `--no-remote` keeps the address from being handed to a Firefox that is already running with
    // another profile.
    arguments_ = {"--headless", "--no-remote", "--profile", profile};
}

bool RealBrowser::start(const QString& address) {
    // The address comes last, after the prepared arguments. True means only that the process
    // started within 10 seconds, not that the page has loaded or the extension has connected.
    process_.start(executable(kind_), arguments_ + QStringList{address});
    return process_.waitForStarted(10000);
}

void RealBrowser::stop() {
    // Makes a second call harmless, as when a test stops the browser and the destructor does so
    // again.
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    // Asks first, so the browser can shut down in order, and kills it only after 5 seconds. The
    // whole stop can take about 10 seconds.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString RealBrowser::output() {
    // Reading empties the buffer, so a later call gives only newer output. Standard error is
    // included because the channels are merged, and at most the last 3000 characters are kept.
    return QString::fromLocal8Bit(process_.readAll()).right(3000);
}

}  // namespace pim
