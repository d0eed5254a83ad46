#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pim {

// A tiny web server on 127.0.0.1: every address answers a page whose title is its path.
class LocalWebServer {
  public:
    LocalWebServer();
    ~LocalWebServer();
    int port() const { return port_; }
    // The page at `path` (whatever its query) also runs `script` once loaded.
    void setScript(const std::string& path, const std::string& script);

  private:
    void run();
    std::string scriptFor(const std::string& path);
    std::mutex mutex_;
    std::map<std::string, std::string> scripts_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A real headless browser in a throwaway profile, with the tab bridge's extension loaded
// and its native messaging host registered for that profile only. The browser's HOME,
// configuration and runtime folders are the fixture's own; host names ending in
// ".example" lead to 127.0.0.1 and nothing else leaves the machine.
class RealBrowser {
  public:
    enum class Kind { chromium, firefox };

    // `runtimeFolder` becomes the browser's XDG_RUNTIME_DIR, where the host looks for Pim.
    RealBrowser(Kind kind, QString runtimeFolder);
    ~RealBrowser();

    static QString executable(Kind kind);
    // The desktop file id of the browser's Debian package.
    static QString desktopID(Kind kind);

    bool start(const QString& address);
    void stop();
    qint64 processID() const { return process_.processId(); }
    Kind kind() const { return kind_; }
    // What the browser printed, for failure messages.
    QString output();

  private:
    void prepareChromium();
    void prepareFirefox();

    Kind kind_;
    QString runtime_;
    QTemporaryDir root_;
    QStringList arguments_;
    QProcess process_;
};

}  // namespace pim
