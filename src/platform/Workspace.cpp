/*
 * Answers which applications can open an address, which are running and which is in front, and
 * starts them. A process is read from /proc into a Process, then matched either to the application
 * bundle folder around its binary or to an Application built from a desktop entry; the bundle is
 * tried first. When a single process is looked up, a helper is traced to the topmost process of
 * the same application. Launches run programs directly from parsed command lines and report their
 * result through a queued call. The desktop entries are shared through one index guarded by a
 * mutex, and LinuxWorkspace itself holds no state.
 */
#include "platform/Workspace.h"

#include "platform/BridgeServer.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>

#include "platform/Bundle.h"
#include "platform/DesktopApplications.h"
#include "platform/DesktopEntry.h"
#include "platform/X11ActiveWindow.h"

namespace pim {

namespace {

// Queues the result on the application's event loop, so a completion never runs inside the call
// that asked for it. Nothing is reported when no completion was given or no application object
// exists to queue on.
void deliverLater(Workspace::OpenCompletion completion, bool succeeded) {
    if (!completion || !QCoreApplication::instance()) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), succeeded] { completion(succeeded); }, Qt::QueuedConnection);
}

// The path with every symbolic link resolved; a path that does not exist stays as given.
QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The bundle folder of an executable laid out as X.app/Contents/MacOS/<name>.
std::optional<QString> bundleOfExecutable(const QString& executable) {
    // For /opt/X.app/Contents/MacOS/run this starts in MacOS, climbs to Contents, then to X.app,
    // and returns /opt/X.app. A wrong name at a level, or a cdUp that fails, means the executable
    // is not in a bundle.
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
    // The name must be a plain file name, since it is joined to Contents/MacOS below: with a slash
    // or ".." the path could lead out of that folder.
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

// What /proc tells about one process.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    QString executable;  // canonical path of the running binary
    // First string of the command line as the process was given it, possibly a bare name or one
    // set with exec -a; empty when cmdline cannot be read.
    QString argument0;
};

// A process can end at any moment, so a failed read of its stat gives no result. A missing exe
// link only leaves the executable empty, which owns and bundleApplication both treat as no match.
std::optional<Process> readProcess(pid_t pid) {
    const QString folder = QStringLiteral("/proc/%1").arg(pid);
    const QFileInfo info(folder);
    // Only this user's processes are applications of this desktop session.
    if (!info.exists() || info.ownerId() != getuid()) {
        return std::nullopt;
    }
    Process process;
    process.pid = pid;
    QFile stat(folder + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2) {
        return std::nullopt;
    }
    process.parent = pid_t(fields[1].toInt());
    const QString executable = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
    process.executable = executable.isEmpty() ? QString() : resolved(executable);
    QFile cmdline(folder + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cmdline.read(4096);
        process.argument0 = QString::fromLocal8Bit(bytes.left(bytes.indexOf('\0')));
    }
    return process;
}

std::vector<pid_t> processIdentifiers() {
    std::vector<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (numeric && pid > 0) {
            pids.push_back(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool isSystemProgramFolder(const QString& folder) {
    static const QStringList kFolders{"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin",
                                      "/usr/local/sbin", "/usr/games"};
    return kFolders.contains(folder);
}

// A desktop entry reduced to what recognises its processes.
struct Application {
    QString id;  // desktop file id without ".desktop"
    QString path;
    QString name;
    QString program;  // canonical path of the Exec program
    // For a launcher script: the words of its text, for the binary it hands over to.
    QSet<QString> scriptWords;

    RunningApplication running(pid_t pid) const {
        return RunningApplication{pid, id, QUrl::fromLocalFile(path), name};
    }

    // The process runs this entry's program, directly, under its launcher's name
    // (exec -a), or as the binary that the entry's launcher script starts.
    bool owns(const Process& process) const {
        if (process.executable.isEmpty()) {
            return false;
        }
        if (process.executable == program) {
            return true;
        }
        // Covers a process whose binary differs from the Exec program but whose argument 0 leads
        // to it, for instance when a launcher starts /opt/foo/bin with exec -a and its own path.
        if (!process.argument0.isEmpty()) {
            if (const std::optional<QString> named = findExecutable(process.argument0);
                named && resolved(*named) == program) {
                return true;
            }
        }
        const QFileInfo binary(process.executable);
        // With script words exec, opt, foo and foo-bin, a process running /opt/foo/foo-bin
        // matches: its folder is no system folder and its file name is among the words. An Exec
        // program that is not a script has no words and never matches here.
        return !scriptWords.isEmpty() && !isSystemProgramFolder(binary.path()) &&
               scriptWords.contains(binary.fileName());
    }
};

// The program that Exec starts, looking past an "env VAR=value" prefix.
std::optional<QString> execProgram(const DesktopEntry& entry) {
    const std::optional<QStringList> arguments = entry.execArguments();
    if (!arguments) {
        return std::nullopt;
    }
    qsizetype index = 0;
    if (QFileInfo(arguments->front()).fileName() == u"env") {
        index = 1;
        while (index < arguments->size() &&
               (arguments->at(index).contains(u'=') || arguments->at(index).startsWith(u'-'))) {
            ++index;
        }
        if (index == arguments->size()) {
            return std::nullopt;
        }
    }
    return findExecutable(arguments->at(index));
}

// Splits a script into words of letters, digits, "_", "-" and ".", so /opt/foo/foo-bin becomes
// opt, foo and foo-bin and its file name can be looked up alone. A file that cannot be opened or
// does not start with "#!" gives an empty set. At most 256 KiB are read, which bounds the work on
// large files.
QSet<QString> launcherScriptWords(const QString& program) {
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = file.read(256 * 1024);
    if (!text.startsWith("#!")) {
        return {};
    }
    QSet<QString> words;
    QString word;
    for (const char c : text) {
        const bool part = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
        if (part) {
            word.append(QLatin1Char(c));
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    if (!word.isEmpty()) {
        words.insert(word);
    }
    return words;
}

std::optional<Application> applicationFrom(const QString& path, const QStringList& folders) {
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry || !entry->isApplication()) {
        return std::nullopt;
    }
    const std::optional<QString> program = execProgram(*entry);
    if (!program) {
        return std::nullopt;
    }
    Application application;
    application.id = DesktopApplications::desktopFileId(path, folders);
    // Removes the last 8 characters, so the id must end in ".desktop" here; applicationNamed adds
    // the suffix back to find the file.
    application.id.chop(QStringLiteral(".desktop").size());
    application.path = path;
    application.name =
        entry->localizedValue(QStringLiteral("Name")).value_or(QFileInfo(path).completeBaseName());
    // Must be resolved like Process::executable, or a program reached through a link would not
    // equal the running binary. The script words are then read from this path.
    application.program = resolved(*program);
    application.scriptWords = launcherScriptWords(application.program);
    return application;
}

// The installed desktop entries, rebuilt when the folders or their contents change.
class ApplicationIndex {
  public:
    std::vector<Application> applications() {
        const QStringList folders = DesktopApplications::folders();
        // The stamp is the folder list followed by each folder's modification time, for example
        // two paths and two numbers. Adding, removing or renaming a file in a folder moves its
        // time, and a changed list or order counts too.
        QStringList stamp = folders;
        for (const QString& folder : folders) {
            stamp.append(QString::number(QFileInfo(folder).lastModified().toMSecsSinceEpoch()));
        }
        std::lock_guard lock(mutex_);
        if (stamp != stamp_) {
            applications_.clear();
            for (const QString& path : DesktopApplications::allDesktopFiles(folders)) {
                if (std::optional<Application> application = applicationFrom(path, folders)) {
                    applications_.push_back(std::move(*application));
                }
            }
            stamp_ = stamp;
        }
        // The copy is made while the lock is still held, so callers can walk their list while
        // another thread rebuilds the index.
        return applications_;
    }

  private:
    std::mutex mutex_;
    QStringList stamp_;
    std::vector<Application> applications_;
};

ApplicationIndex& applicationIndex() {
    static ApplicationIndex index;
    return index;
}

// The desktop entry that an identifier names, when it is an installed application.
std::optional<Application> applicationNamed(const QString& id) {
    const QStringList folders = DesktopApplications::folders();
    const std::optional<QString> path = DesktopApplications::desktopFilePath(id + QStringLiteral(".desktop"), folders);
    return path ? applicationFrom(*path, folders) : std::nullopt;
}

// Needs both the folder layout and a bundle identifier; a process that lacks either is handled as
// an ordinary program. The process id is the one passed in, and application() later replaces it
// with the main process.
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
    application.localizedName =
        name && name->typeId() == QMetaType::QString ? name->toString() : QFileInfo(*folder).completeBaseName();
    return application;
}

// The process that is a helper's origin: the topmost ancestor run by the same application.
pid_t mainProcess(const Process& process, const std::function<bool(const Process&)>& sameApplication) {
    Process current = process;
    // With 300 started by 200, 200 by 100 and 100 by a shell, a helper 300 leads to 100, because
    // the shell fails the test. One foreign ancestor ends the walk even if the application appears
    // again above it. The limit of 64 steps ends the walk even if the chain changes while it is
    // read.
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
    std::vector<QString> result;
    for (const QUrl& address : addresses) {
        const QString scheme = address.scheme();
        if (address.isValid() && (scheme == u"http" || scheme == u"https") && !address.host().isEmpty()) {
            result.push_back(address.toString(QUrl::FullyEncoded));
        }
    }
    return result;
}

// Starts each command line detached, never through a shell; true when all started.
bool startDetached(const DesktopEntry& entry, const std::vector<QStringList>& commandLines) {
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
        process.setWorkingDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath());
        process.setStandardInputFile(QProcess::nullDevice());
        // The call must stand before "&& started": the other way round, one earlier failure would
        // keep every later command from being launched.
        started = process.startDetached() && started;
    }
    return started;
}

bool isDesktopFile(const QString& path) {
    return QFileInfo(path).suffix() == u"desktop";
}

// Applications come from desktop entries (the XDG registry) and from
// application bundle folders, which only the process table can tell about.
class LinuxWorkspace final : public Workspace {
  public:
    std::vector<QUrl> applicationsToOpen(const QUrl& address) const override {
        std::vector<QUrl> result;
        const QString scheme = address.scheme().toLower();
        if (scheme.isEmpty()) {
            return result;
        }
        const QStringList folders = DesktopApplications::folders();
        for (const QString& id :
             DesktopApplications::associatedApplications(QStringLiteral("x-scheme-handler/") + scheme)) {
            // For https the lookup above uses x-scheme-handler/https. The order of the
            // associations is kept, and an id with no file in the folders is skipped.
            if (const std::optional<QString> path = DesktopApplications::desktopFilePath(id, folders)) {
                result.push_back(QUrl::fromLocalFile(*path));
            }
        }
        return result;
    }

    std::vector<QUrl> applicationDirectories() const override {
        std::vector<QUrl> result;
        for (const QString& folder : DesktopApplications::folders()) {
            result.push_back(QUrl::fromLocalFile(folder));
        }
        return result;
    }

    // Asks the sources in order: the X11 active window, Pim's own state, then the browser bridge.
    // An X11 process that cannot be read, for instance one of another user, falls through to the
    // later two.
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
                // comm holds the short process name, cut by the kernel to 15 characters, and ends
                // in a newline, which trimmed() removes. There is no identifier or URL to give.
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
        if (BridgeServer* bridge = BridgeServer::active()) {
            return bridge->focusedBrowser();
        }
        return std::nullopt;
    }

    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) const override {
        std::vector<RunningApplication> result;
        const std::optional<Application> entry = applicationNamed(bundleIdentifier);
        for (pid_t pid : processIdentifiers()) {
            const std::optional<Process> process = readProcess(pid);
            if (!process) {
                continue;
            }
            if (std::optional<RunningApplication> bundle = bundleApplication(*process)) {
                if (bundle->bundleIdentifier == bundleIdentifier) {
                    result.push_back(std::move(*bundle));
                }
                // A process inside a bundle is settled here and is never also tested against the
                // desktop entry.
                continue;
            }
            if (!entry || !entry->owns(*process)) {
                continue;
            }
            // Helpers (renderers, content processes) are children of the same program.
            const std::optional<Process> parent = readProcess(process->parent);
            if (parent && entry->owns(*parent)) {
                continue;
            }
            // If 100 is started by a shell and 101 by 100, both running the entry's program, 101
            // was skipped above and only 100 is listed. A parent that cannot be read counts as
            // foreign, so the process is kept.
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
            // The test compares identifiers, not folders or binaries, so a helper in a nested
            // bundle with an identifier of its own is not joined to the outer one.
            const pid_t main = mainProcess(*process, [&](const Process& other) {
                const std::optional<RunningApplication> parent = bundleApplication(other);
                return parent && parent->bundleIdentifier == bundle->bundleIdentifier;
            });
            bundle->processIdentifier = main;
            return bundle;
        }
        // The first entry that owns the process wins, so the index order decides when several
        // entries start the same program.
        for (const Application& entry : applicationIndex().applications()) {
            if (entry.owns(*process)) {
                return entry.running(
                    mainProcess(*process, [&](const Process& other) { return entry.owns(other); }));
            }
        }
        return std::nullopt;
    }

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
                succeeded = QProcess::startDetached(*executable, {}, QFileInfo(*executable).path());
            }
        }
        deliverLater(std::move(completion), succeeded);
    }

    void openURLs(const std::vector<QUrl>& addresses, const QUrl& applicationURL,
                  OpenCompletion completion) override {
        // A browser on the tab bridge opens the address in a new tab of its front window.
        if (BridgeServer* bridge = BridgeServer::active(); bridge && addresses.size() == 1 &&
                                                           bridge->open(addresses.front(), applicationURL)) {
            deliverLater(std::move(completion), true);
            return;
        }
        bool succeeded = false;
        const QString path = applicationURL.isLocalFile() ? applicationURL.toLocalFile() : QString();
        // If no web address is left, nothing is started and the completion gets false, rather than
        // the application being opened empty.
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
        // Icons need a GUI application, so without one the result is a null icon.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return {};
        }
        if (isDesktopFile(path)) {
            const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
            const QString name = entry ? entry->value(QStringLiteral("Icon")).value_or(QString()) : QString();
            QIcon icon;
            // The Icon key holds either a file path or a name to look up in the icon theme. A path
            // to a missing file and an unknown name both leave the icon null, which leads to the
            // plain file icon below.
            if (QDir::isAbsolutePath(name)) {
                if (QFileInfo(name).isFile()) {
                    icon = QIcon(name);
                }
            } else if (!name.isEmpty()) {
                icon = QIcon::fromTheme(name);
            }
            if (!icon.isNull()) {
                return icon;
            }
        }
        return QFileIconProvider().icon(QFileInfo(path));
    }

  private:
    // Carries neither a bundle identifier nor a URL, so callers can recognise Pim by its process
    // id.
    static RunningApplication self() {
        RunningApplication self;
        self.processIdentifier = getpid();
        self.localizedName = QGuiApplication::applicationDisplayName();
        return self;
    }
};

}  // namespace

Workspace& Workspace::shared() {
    static LinuxWorkspace workspace;
    return workspace;
}

}  // namespace pim
