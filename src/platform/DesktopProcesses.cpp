/*
 * Tells which installed desktop application a process belongs to. Facts about a process come from
 * /proc and facts about an application from its desktop entry; DesktopApplication::owns joins the
 * two by comparing program paths. Both sides pass through resolvedPath first, so a symbolic link
 * and its target compare equal. The installed list is kept in one process-wide index behind a
 * mutex and is read again only when the application folders look different.
 */
#include "platform/DesktopProcesses.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/DesktopApplications.h"
#include "platform/DesktopEntry.h"

namespace pim {

QString resolvedPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; cleaning then removes only ".",
    // ".." and doubled slashes as text, without following links.
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

const QString& Process::namedProgram() const {
    // The search runs once per Process object. A failed search is kept too, as an empty string, so
    // it is not repeated.
    if (!named_) {
        const std::optional<QString> found = argument0.isEmpty() ? std::nullopt : findExecutable(argument0);
        named_ = found ? resolvedPath(*found) : QString();
    }
    return *named_;
}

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
    // Searching from the end copes with a name such as "a) b": in "42 (a) b) S 7 1" the rest after
    // the last parenthesis splits into "S", "7" and "1", so fields[1] is the parent 7.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2) {
        return std::nullopt;
    }
    process.parent = pid_t(fields[1].toInt());
    QString executable = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
    // A browser keeps running from its old binary while a package update replaces it.
    if (executable.endsWith(QStringLiteral(" (deleted)"))) {
        // The kernel's suffix is 10 characters with its leading space; without it the path names
        // the replacement binary and can match the entry's program again.
        executable.chop(10);
    }
    process.executable = executable.isEmpty() ? QString() : resolvedPath(executable);
    QFile cmdline(folder + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cmdline.read(4096);
        // Arguments in cmdline end with a zero byte, so the first one is what stands before the
        // first zero.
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
    // Folder names come sorted as text, with 10 before 9; callers get numeric order.
    std::sort(pids.begin(), pids.end());
    return pids;
}

namespace {

bool isSystemProgramFolder(const QString& folder) {
    static const QStringList kFolders{"/bin",           "/sbin",           "/usr/bin",  "/usr/sbin",
                                      "/usr/local/bin", "/usr/local/sbin", "/usr/games"};
    return kFolders.contains(folder);
}

}  // namespace

RunningApplication DesktopApplication::running(pid_t pid) const {
    return RunningApplication{pid, id, QUrl::fromLocalFile(path), name};
}

// Tests run from direct to indirect: the running binary, the program that argument 0 names, then
// the words of a launcher script. A script containing "exec /opt/foo/foo-bin" yields the word
// foo-bin, which claims a process running /opt/foo/foo-bin. Binaries in system folders are left
// out of the word test, because scripts also mention shared tools such as sed.
bool DesktopApplication::owns(const Process& process) const {
    if (process.executable.isEmpty()) {
        return false;
    }
    if (process.executable == program || process.namedProgram() == program) {
        return true;
    }
    const QFileInfo binary(process.executable);
    return !scriptWords.isEmpty() && !isSystemProgramFolder(binary.path()) &&
           scriptWords.contains(binary.fileName());
}

namespace {

// The program that Exec starts, looking past an "env VAR=value" prefix.
std::optional<QString> execProgram(const DesktopEntry& entry) {
    const std::optional<QStringList> arguments = entry.execArguments();
    if (!arguments) {
        return std::nullopt;
    }
    qsizetype index = 0;
    if (QFileInfo(arguments->front()).fileName() == u"env") {
        // "env -i A=1 foo" skips indexes 1 and 2 and picks foo at 3; with nothing after the
        // settings there is no program.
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
        // The cast to unsigned char is needed because isalnum is undefined for negative values,
        // which bytes above 127 can be.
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

std::optional<DesktopApplication> applicationFrom(const QString& path, const QStringList& folders) {
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry || !entry->isApplication()) {
        return std::nullopt;
    }
    const std::optional<QString> program = execProgram(*entry);
    if (!program) {
        return std::nullopt;
    }
    DesktopApplication application;
    application.id = DesktopApplications::desktopFileId(path, folders);
    application.id.chop(QStringLiteral(".desktop").size());
    application.path = path;
    application.name =
        entry->localizedValue(QStringLiteral("Name")).value_or(QFileInfo(path).completeBaseName());
    application.program = resolvedPath(*program);
    application.scriptWords = launcherScriptWords(application.program);
    return application;
}

// The installed desktop entries, rebuilt when the folders or their contents change.
class DesktopApplicationIndex {
  public:
    std::vector<DesktopApplication> applications() {
        const QStringList folders = DesktopApplications::folders();
        QStringList stamp = folders;
        for (const QString& folder : folders) {
            stamp.append(QString::number(QFileInfo(folder).lastModified().toMSecsSinceEpoch()));
        }
        std::lock_guard lock(mutex_);
        if (stamp != stamp_) {
            applications_.clear();
            for (const QString& path : DesktopApplications::allDesktopFiles(folders)) {
                if (std::optional<DesktopApplication> application = applicationFrom(path, folders)) {
                    applications_.push_back(std::move(*application));
                }
            }
            // The stamp was taken before the entries were read, so a folder that changes during
            // the rebuild gives a different stamp next time.
            stamp_ = stamp;
        }
        return applications_;
    }

  private:
    std::mutex mutex_;
    QStringList stamp_;
    std::vector<DesktopApplication> applications_;
};

DesktopApplicationIndex& applicationIndex() {
    static DesktopApplicationIndex index;
    return index;
}

}  // namespace

std::optional<DesktopApplication> desktopApplication(const QString& id) {
    // Reads the entry straight from disk, past the index.
    const QStringList folders = DesktopApplications::folders();
    const std::optional<QString> path =
        DesktopApplications::desktopFilePath(id + QStringLiteral(".desktop"), folders);
    return path ? applicationFrom(*path, folders) : std::nullopt;
}

std::vector<DesktopApplication> installedDesktopApplications() {
    return applicationIndex().applications();
}

}  // namespace pim
