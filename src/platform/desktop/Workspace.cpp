/*
 * Answers which applications can open an address, which one is in front and which are running, and
 * starts them, by combining desktop entries with the process table. A process is first tried as a
 * bundle, by the folder layout around its binary, and only then matched against desktop entries;
 * lookups by pid climb from a helper to its topmost ancestor of the same application. Launches
 * report through a completion queued on the event loop, after the call has returned. One static
 * workspace serves all callers and holds the browser fallback, which setBrowserFallback replaces.
 */
#include "platform/desktop/Workspace.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <functional>

#include "platform/core/Bundle.h"
#include "platform/core/WebScheme.h"
#include "platform/desktop/ApplicationFolders.h"
#include "platform/desktop/DesktopApplication.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/MimeAssociations.h"
#include "platform/desktop/Process.h"
#include "platform/desktop/x11/X11ActiveWindow.h"

namespace pim {

namespace {

// Queued even though the outcome is already known, so a completion never runs inside
// openApplication or openURLs. Without an application object there is nothing to queue on, and the
// completion is not called.
void deliverLater(Workspace::OpenCompletion completion, bool succeeded) {
    if (!completion || !QCoreApplication::instance()) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), succeeded] { completion(succeeded); }, Qt::QueuedConnection);
}

// The bundle folder of an executable laid out as X.app/Contents/MacOS/<name>.
std::optional<QString> bundleOfExecutable(const QString& executable) {
    // For /opt/X.app/Contents/MacOS/x the binary's folder is MacOS, one step up is Contents and
    // the next is X.app, whose suffix is app; /opt/X.app is returned. The names are compared with
    // case.
    const QDir macOS = QFileInfo(executable).dir();
    if (macOS.dirName() != u"MacOS") {
        return std::nullopt;
    }
    QDir contents = macOS;
    if (!contents.cdUp() || contents.dirName() != u"Contents") {
        return std::nullopt;
    }
    QDir bundle = contents;
    if (!bundle.cdUp() || QFileInfo(bundle.path()).suffix() != u"app") {
        return std::nullopt;
    }
    return bundle.path();
}

std::optional<QString> executableOf(const Bundle& bundle) {
    const std::optional<QVariantMap> info = bundle.infoDictionary();
    if (!info) {
        return std::nullopt;
    }
    const QVariant name = info->value(QStringLiteral("CFBundleExecutable"));
    // A slash or .. could lead out of Contents/MacOS, so only a bare file name is accepted.
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty() || name.toString().contains('/') ||
        name.toString() == u"..") {
        return std::nullopt;
    }
    const QFileInfo executable(QDir(bundle.path()).filePath("Contents/MacOS/" + name.toString()));
    if (!executable.isFile() || !executable.isExecutable()) {
        return std::nullopt;
    }
    return executable.filePath();
}

// The pid is the process's own, even for a helper; application() replaces it with the main process
// afterwards. A bundle without an identifier gives none, and the process can then still match a
// desktop entry.
std::optional<RunningApplication> bundleApplication(const Process& process) {
    const std::optional<QString> folder =
        process.executable.isEmpty() ? std::nullopt : bundleOfExecutable(process.executable);
    if (!folder) {
        return std::nullopt;
    }
    const std::optional<Bundle> bundle = Bundle::open(*folder);
    const std::optional<QString> id = bundle ? bundle->bundleIdentifier() : std::nullopt;
    if (!id) {
        return std::nullopt;
    }
    RunningApplication application;
    application.processIdentifier = process.pid;
    application.bundleIdentifier = id;
    application.bundleURL = QUrl::fromLocalFile(*folder);
    const std::optional<QVariant> name = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    // Without a string CFBundleName the folder's name stands in. Only its last suffix is cut:
    // /opt/Web.Tool.app gives Web.Tool.
    application.localizedName = name && name->typeId() == QMetaType::QString
                                    ? name->toString()
                                    : QFileInfo(*folder).completeBaseName();
    return application;
}

// The process that is a helper's origin: the topmost ancestor run by the same application.
pid_t mainProcess(const Process& process, const std::function<bool(const Process&)>& sameApplication) {
    Process current = process;
    // The climb ends at the first parent that is another application, has ended or belongs to
    // another user. With 300 started by 200, 200 by 100 and 100 by a shell, 300 leads to 100. The
    // 64 steps bound the walk even if records read at different moments formed a loop.
    for (int depth = 0; depth < 64 && current.parent > 1; ++depth) {
        const std::optional<Process> parent = readProcess(current.parent);
        if (!parent || !sameApplication(*parent)) {
            break;
        }
        current = *parent;
    }
    return current.pid;
}

// Only web addresses are handed to another program, each as one argument.
std::vector<QString> webAddresses(const std::vector<QUrl>& addresses) {
    // Addresses that do not qualify are left out silently, so the result can be shorter than the
    // input or empty, in which case openURLs starts nothing.
    std::vector<QString> result;
    for (const QUrl& address : addresses) {
        const QString scheme = address.scheme();
        if (address.isValid() && isWebScheme(scheme) && !address.host().isEmpty()) {
            result.push_back(address.toString(QUrl::FullyEncoded));
        }
    }
    return result;
}

// Starts each command line detached, never through a shell; true when all started.
bool startDetached(const DesktopEntry& entry, const std::vector<QStringList>& commandLines) {
    // No command lines at all counts as failure. One that fails does not stop the others: if the
    // second of three is not found, the first and third are still started and the result is false.
    // Each command line must hold at least its program, which front() reads.
    bool started = !commandLines.empty();
    for (const QStringList& command : commandLines) {
        const std::optional<QString> program = findExecutable(command.front());
        if (!program) {
            started = false;
            continue;
        }
        QProcess process;
        process.setProgram(*program);
        process.setArguments(command.mid(1));
        const QString folder = entry.value(QStringLiteral("Path")).value_or(QString());
        // A Path that is missing or not an existing folder gives way to the home folder, since a
        // start in a folder that does not exist would fail.
        process.setWorkingDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder
                                                                                   : QDir::homePath());
        process.setStandardInputFile(QProcess::nullDevice());
        // The start stands on the left of && so that it is still made after an earlier failure.
        started = process.startDetached() && started;
    }
    return started;
}

// Outside a full desktop session (and under the offscreen platform) Qt may know
// neither the icon theme nor where themes live; the freedesktop defaults fill in.
void completeIconLookup() {
    static bool done = false;
    if (done) {
        return;
    }
    // Set before the work, so the search paths are extended once per process, whatever is found.
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    QStringList candidates{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        candidates.append(data + QStringLiteral("/icons"));
    }
    // Qt's own paths stay in front; existing folders follow them, ~/.icons before the data
    // folders, so an icon Qt already finds keeps its source.
    for (const QString& candidate : candidates) {
        if (!paths.contains(candidate) && QFileInfo(candidate).isDir()) {
            paths.append(candidate);
        }
    }
    QIcon::setThemeSearchPaths(paths);
    // Every theme falls back to hicolor, so without one it is the theme.
    if (QIcon::themeName().isEmpty()) {
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    QStringList fallback = QIcon::fallbackSearchPaths();
    if (!fallback.contains(QStringLiteral("/usr/share/pixmaps"))) {
        fallback.append(QStringLiteral("/usr/share/pixmaps"));
        QIcon::setFallbackSearchPaths(fallback);
    }
}

QIcon themeIcon(const QString& name) {
    // The search paths are touched only after a miss, and the name is then looked up again with
    // them. A name still unknown gives a null icon, which the caller must test.
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) {
        completeIconLookup();
        icon = QIcon::fromTheme(name);
    }
    return icon;
}

// Goes by the name alone. The empty path that callers pass for an address that is not a local file
// has no suffix and is therefore refused.
bool isDesktopFile(const QString& path) {
    return QFileInfo(path).suffix() == u"desktop";
}

// Applications come from desktop entries (the XDG registry) and from
// application bundle folders, which only the process table can tell about.
class LinuxWorkspace final : public Workspace {
  public:
    std::vector<QUrl> applicationsToOpen(const QUrl& address) const override {
        std::vector<QUrl> result;
        // An https address is looked up as x-scheme-handler/https. The associations' order, best
        // first, and their duplicates are kept; ids without a desktop file in the folders are
        // skipped.
        const QString scheme = address.scheme().toLower();
        if (scheme.isEmpty()) {
            return result;
        }
        const QStringList folders = ApplicationFolders::folders();
        for (const QString& id :
             MimeAssociations::associatedApplications(QStringLiteral("x-scheme-handler/") + scheme)) {
            if (const std::optional<QString> path = ApplicationFolders::desktopFilePath(id, folders)) {
                result.push_back(QUrl::fromLocalFile(*path));
            }
        }
        return result;
    }

    std::vector<QUrl> applicationDirectories() const override {
        std::vector<QUrl> result;
        for (const QString& folder : ApplicationFolders::folders()) {
            result.push_back(QUrl::fromLocalFile(folder));
        }
        return result;
    }

    // The first source with an answer wins: the window system, then Qt's own view of whether Pim
    // is active, then the browser fallback. A pid that leads to no process of this user counts as
    // no answer and moves on to the next source.
    std::optional<RunningApplication> frontmostApplication() const override {
        if (const std::optional<pid_t> pid = x11ActiveWindowProcess()) {
            if (*pid == getpid()) {
                return self();
            }
            if (std::optional<RunningApplication> known = application(*pid)) {
                return known;
            }
            // A program without a desktop entry is still the one in front.
            if (readProcess(*pid)) {
                // Should the process end before this read, the name comes out empty and the pid is
                // still reported. trimmed() removes the newline that ends comm.
                QFile comm(QStringLiteral("/proc/%1/comm").arg(*pid));
                comm.open(QIODevice::ReadOnly);
                return RunningApplication{*pid, std::nullopt, std::nullopt,
                                          QString::fromLocal8Bit(comm.readAll()).trimmed()};
            }
        }
        // Without an answer from the window system, Pim knows only whether it is in front itself.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
            QGuiApplication::applicationState() == Qt::ApplicationActive) {
            return self();
        }
        // A browser on the tab bridge tells when its window has the focus (Wayland too).
        if (fallback_.focusedBrowser) {
            return fallback_.focusedBrowser();
        }
        return std::nullopt;
    }

    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) const override {
        std::vector<RunningApplication> result;
        // May be none: the identifier can belong to a bundle without a desktop entry, and the loop
        // then finds bundle processes only.
        const std::optional<DesktopApplication> entry = desktopApplication(bundleIdentifier);
        for (pid_t pid : processIdentifiers()) {
            const std::optional<Process> process = readProcess(pid);
            if (!process) {
                continue;
            }
            if (std::optional<RunningApplication> bundle = bundleApplication(*process)) {
                if (bundle->bundleIdentifier == bundleIdentifier) {
                    result.push_back(std::move(*bundle));
                }
                // A process in an identified bundle is settled here even when the identifier
                // differs, so it is not compared with the desktop entry as well.
                continue;
            }
            if (!entry || !entry->owns(*process)) {
                continue;
            }
            // Helpers (renderers, content processes) are children of the same program.
            const std::optional<Process> parent = readProcess(process->parent);
            // Looking at the direct parent is enough to keep only the top of each tree. If 100,
            // its child 200 and its grandchild 300 are all owned by the entry, 200 and 300 have
            // owned parents and only 100 is reported.
            if (parent && entry->owns(*parent)) {
                continue;
            }
            result.push_back(entry->running(pid));
        }
        return result;
    }

    std::optional<RunningApplication> application(pid_t processIdentifier) const override {
        const std::optional<Process> process = readProcess(processIdentifier);
        if (!process) {
            return std::nullopt;
        }
        if (std::optional<RunningApplication> bundle = bundleApplication(*process)) {
            // A parent counts only when its bundle has the same identifier, so a helper in a
            // bundle with an identifier of its own stays a separate application.
            const pid_t main = mainProcess(*process, [&](const Process& other) {
                const std::optional<RunningApplication> parent = bundleApplication(other);
                return parent && parent->bundleIdentifier == bundle->bundleIdentifier;
            });
            bundle->processIdentifier = main;
            return bundle;
        }
        // The first entry that owns the process wins, so the order of the installed applications
        // decides between entries that would both claim it.
        for (const DesktopApplication& entry : installedDesktopApplications()) {
            if (entry.owns(*process)) {
                return entry.running(
                    mainProcess(*process, [&](const Process& other) { return entry.owns(other); }));
            }
        }
        return std::nullopt;
    }

    // Success means that the program was started, not that it showed a window. An entry that
    // cannot be loaded or is no application, and a bundle without a usable executable, report
    // false.
    void openApplication(const QUrl& applicationURL, bool, OpenCompletion completion) override {
        // The window manager decides about focus here; the launch itself is what can be done.
        bool succeeded = false;
        const QString path = applicationURL.isLocalFile() ? applicationURL.toLocalFile() : QString();
        if (isDesktopFile(path)) {
            const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
            if (entry && entry->isApplication()) {
                const std::optional<std::vector<QStringList>> commands = entry->commandLines({});
                succeeded = commands && startDetached(*entry, *commands);
            }
        } else if (const std::optional<Bundle> bundle = Bundle::open(applicationURL)) {
            if (const std::optional<QString> executable = executableOf(*bundle)) {
                // A bundle's program gets no arguments and starts in its own Contents/MacOS
                // folder, unlike desktop entries, which start in their Path or the home folder.
                succeeded = QProcess::startDetached(*executable, {}, QFileInfo(*executable).path());
            }
        }
        deliverLater(std::move(completion), succeeded);
    }

    // The fallback is asked only about a single address. If it accepts, no program is started
    // here; if it declines, the desktop entry is tried as usual.
    void openURLs(const std::vector<QUrl>& addresses, const QUrl& applicationURL,
                  OpenCompletion completion) override {
        // A browser on the tab bridge opens the address in a new tab of its front window.
        if (fallback_.open && addresses.size() == 1 && fallback_.open(addresses.front(), applicationURL)) {
            deliverLater(std::move(completion), true);
            return;
        }
        bool succeeded = false;
        const QString path = applicationURL.isLocalFile() ? applicationURL.toLocalFile() : QString();
        // The outcome tells about the programs started, not about addresses filtered out: an https
        // and a file address together pass on only the first and can still succeed.
        const std::vector<QString> web = webAddresses(addresses);
        // Application bundles here cannot be handed an address the way the registry would.
        if (isDesktopFile(path) && !web.empty()) {
            const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
            if (entry && entry->isApplication()) {
                const std::optional<std::vector<QStringList>> commands = entry->commandLines(web);
                succeeded = commands && startDetached(*entry, *commands);
            }
        }
        deliverLater(std::move(completion), succeeded);
    }

    QIcon icon(const QString& path) const override {
        // Icons need a GUI application object; under a plain core application the result is an
        // empty icon.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return {};
        }
        if (isDesktopFile(path)) {
            const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
            const QString name = entry ? entry->value(QStringLiteral("Icon")).value_or(QString()) : QString();
            QIcon icon;
            // The Icon value is taken as a file when it is an absolute path and as a theme name
            // otherwise.
            if (QDir::isAbsolutePath(name)) {
                if (QFileInfo(name).isFile()) {
                    icon = QIcon(name);
                }
            } else if (!name.isEmpty()) {
                icon = themeIcon(name);
            }
            if (!icon.isNull()) {
                return icon;
            }
        }
        // Reached by ordinary paths and by desktop entries whose icon is missing or was not found.
        return QFileIconProvider().icon(QFileInfo(path));
    }

    void setFallback(BrowserFallback fallback) { fallback_ = std::move(fallback); }

  private:
    // Carries no bundle identifier, so callers recognise Pim by its pid.
    static RunningApplication self() {
        RunningApplication self;
        self.processIdentifier = getpid();
        self.localizedName = QGuiApplication::applicationDisplayName();
        return self;
    }

    BrowserFallback fallback_;
};

// Returns the concrete type because setBrowserFallback needs setFallback; the object is built on
// first use.
LinuxWorkspace& linuxWorkspace() {
    static LinuxWorkspace workspace;
    return workspace;
}

}  // namespace

Workspace& Workspace::shared() {
    return linuxWorkspace();
}

// Replaces the whole fallback at once. Its functions may be empty, as each is tested before it is
// called.
void Workspace::setBrowserFallback(BrowserFallback fallback) {
    linuxWorkspace().setFallback(std::move(fallback));
}

}  // namespace pim
