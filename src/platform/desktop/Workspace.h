#pragma once

#include <sys/types.h>
#include <QIcon>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

namespace pim {

// A process the workspace knows as an application. On Linux an application is
// an application bundle folder or a desktop entry: the identifier is then the
// desktop file id without ".desktop", the location the desktop file.
struct RunningApplication {
    pid_t processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QUrl> bundleURL;  // the application bundle's (or desktop file's) location
    QString localizedName;

    bool operator==(const RunningApplication&) const = default;
};

// What a browser on the tab bridge can answer when the desktop cannot: which browser's
// window has the focus (Wayland too), and opening an address in a new tab of a running
// browser. The bridge registers it where the application is assembled.
struct BrowserFallback {
    std::function<std::optional<RunningApplication>()> focusedBrowser;
    // One address, the browser named by its bundle location; false when none took it.
    std::function<bool(const QUrl& address, const QUrl& applicationURL)> open;
};

// The desktop's application registry: who opens what, what runs, what is in front.
// Completions always run later on the main thread, never inside the call.
class Workspace {
  public:
    // True on success; false when the application or address could not be opened.
    using OpenCompletion = std::function<void(bool succeeded)>;

    virtual ~Workspace() = default;

    // Application bundles registered to open the address, in the registry's order.
    virtual std::vector<QUrl> applicationsToOpen(const QUrl& address) const = 0;
    // The folders applications are installed in (user, local and system), in that order.
    virtual std::vector<QUrl> applicationDirectories() const = 0;

    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Running instances with this bundle identifier, in the registry's order: an
    // application's main processes, not the helpers they start.
    virtual std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) const = 0;
    // The application a process of this user belongs to, as its main process; none when unknown.
    virtual std::optional<RunningApplication> application(pid_t processIdentifier) const = 0;

    // Launches the application at the bundle location; `activates` false keeps it in the background.
    virtual void openApplication(const QUrl& applicationURL, bool activates, OpenCompletion completion) = 0;
    // Opens the addresses with the application at the bundle location.
    virtual void openURLs(const std::vector<QUrl>& addresses, const QUrl& applicationURL,
                          OpenCompletion completion) = 0;

    // The icon for the file or bundle at the path.
    virtual QIcon icon(const QString& path) const = 0;

    // The workspace of this desktop.
    static Workspace& shared();
    // What the desktop's workspace falls back to; an empty one takes it back.
    static void setBrowserFallback(BrowserFallback fallback);
};

}  // namespace pim
