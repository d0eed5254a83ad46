#include "platform/desktop/DesktopApplication.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "platform/core/BoundedRead.h"
#include "platform/desktop/ApplicationFolders.h"
#include "platform/desktop/DesktopEntry.h"

namespace pim {

QString resolvedPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

const QString& Process::namedProgram() const {
    if (!named_) {
        const std::optional<QString> found = argument0.isEmpty() ? std::nullopt : findExecutable(argument0);
        named_ = found ? resolvedPath(*found) : QString();
    }
    return *named_;
}

namespace {

// A small /proc file read whole with plain system calls; empty when it cannot be read.
QByteArray readProcFile(const char* path, qsizetype limit) {
    QByteArray bytes;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    bytes.resize(limit);
    qsizetype size = 0;
    while (size < limit) {
        const ssize_t got = ::read(fd, bytes.data() + size, size_t(limit - size));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        size += got;
    }
    ::close(fd);
    bytes.resize(size);
    return bytes;
}

// What was worked out about a process, kept while its /proc folder (a new one for
// each process, even when a pid is reused) and its binary stay the same: a process
// that execs another program is read afresh.
struct ProcessRecord {
    ino_t folder = 0;
    QByteArray executableLink;
    Process process;
};

class ProcessCache {
  public:
    std::optional<Process> find(pid_t pid, ino_t folder, const QByteArray& link) {
        std::lock_guard lock(mutex_);
        forgetOnPathChange();
        const auto found = records_.find(pid);
        if (found == records_.end() || found->second.folder != folder ||
            found->second.executableLink != link) {
            return std::nullopt;
        }
        return found->second.process;
    }

    void store(ProcessRecord record) {
        std::lock_guard lock(mutex_);
        forgetOnPathChange();
        // Only listing the table prunes; reads of single processes alone stay bounded too.
        if (records_.size() >= 8192) {
            records_.clear();
        }
        const pid_t pid = record.process.pid;
        records_[pid] = std::move(record);
    }

    // Drops what is known about processes no longer in the table.
    void keepOnly(const std::vector<pid_t>& sorted) {
        std::lock_guard lock(mutex_);
        for (auto it = records_.begin(); it != records_.end();) {
            it = std::binary_search(sorted.begin(), sorted.end(), it->first) ? std::next(it)
                                                                             : records_.erase(it);
        }
    }

  private:
    // The program a first argument names depends on PATH.
    void forgetOnPathChange() {
        const QByteArray path = qgetenv("PATH");
        if (path != path_) {
            records_.clear();
            path_ = path;
        }
    }

    std::mutex mutex_;
    QByteArray path_;
    std::unordered_map<pid_t, ProcessRecord> records_;
};

ProcessCache& processCache() {
    static ProcessCache cache;
    return cache;
}

}  // namespace

std::optional<Process> readProcess(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    struct stat info {};
    // Only this user's processes are applications of this desktop session.
    if (::stat(folder.constData(), &info) != 0 || info.st_uid != getuid()) {
        return std::nullopt;
    }
    char target[4096];
    const ssize_t length = ::readlink((folder + "/exe").constData(), target, sizeof target);
    const QByteArray link = length > 0 ? QByteArray(target, length) : QByteArray();
    if (std::optional<Process> known = processCache().find(pid, info.st_ino, link)) {
        return known;
    }
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray line = readProcFile((folder + "/stat").constData(), 4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2) {
        return std::nullopt;
    }
    const pid_t parent = pid_t(fields[1].toInt());
    const QByteArray command = readProcFile((folder + "/cmdline").constData(), 4096);
    const QByteArray argument0 = command.left(command.indexOf('\0'));

    Process process;
    process.pid = pid;
    process.parent = parent;
    QString executable = QFile::decodeName(link);
    // A browser keeps running from its old binary while a package update replaces it.
    if (executable.endsWith(QStringLiteral(" (deleted)"))) {
        executable.chop(10);
    }
    process.executable = executable.isEmpty() ? QString() : resolvedPath(executable);
    process.argument0 = QString::fromLocal8Bit(argument0);
    (void)process.namedProgram();
    processCache().store(ProcessRecord{info.st_ino, link, process});
    return process;
}

std::vector<pid_t> processIdentifiers() {
    std::vector<pid_t> pids;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            bool numeric = false;
            const int pid = QByteArray(entry->d_name).toInt(&numeric);
            if (numeric && pid > 0) {
                pids.push_back(pid);
            }
        }
        ::closedir(proc);
    }
    std::sort(pids.begin(), pids.end());
    processCache().keepOnly(pids);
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
    const QByteArray text = readUpTo(file, 256 * 1024);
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

// The program an entry's Exec names, as found on PATH and as its links resolve.
struct EntryProgram {
    QString found;
    QString resolved;
};

std::optional<DesktopApplication> applicationFrom(const QString& path, const QStringList& folders,
                                                  EntryProgram* usedProgram = nullptr) {
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry || !entry->isApplication()) {
        return std::nullopt;
    }
    const std::optional<QString> program = execProgram(*entry);
    if (!program) {
        return std::nullopt;
    }
    DesktopApplication application;
    application.id = ApplicationFolders::desktopFileId(path, folders);
    application.id.chop(QStringLiteral(".desktop").size());
    application.path = path;
    application.name =
        entry->localizedValue(QStringLiteral("Name")).value_or(QFileInfo(path).completeBaseName());
    application.program = resolvedPath(*program);
    application.scriptWords = launcherScriptWords(application.program);
    if (usedProgram) {
        *usedProgram = EntryProgram{*program, application.program};
    }
    return application;
}

// Enough of a file's status to tell that it was replaced, edited or relinked.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0;
    qint64 changed = 0;

    static FileStamp of(const QString& path, bool followLinks) {
        struct stat info {};
        const QByteArray name = QFile::encodeName(path);
        FileStamp stamp;
        if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0) {
            return stamp;
        }
        stamp.exists = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        stamp.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        return stamp;
    }

    bool operator==(const FileStamp&) const = default;
};

// Entries looked up by id, kept while the desktop file, the program it starts (and the
// link leading there) and PATH stay as they were; the guard asks for one every second.
class EntryCache {
  public:
    std::optional<DesktopApplication> application(const QString& path, const QStringList& folders) {
        const QByteArray searchPath = qgetenv("PATH");
        const FileStamp file = FileStamp::of(path, true);
        {
            std::lock_guard lock(mutex_);
            const auto found = entries_.find(path);
            if (found != entries_.end() && found->second.folders == folders &&
                found->second.searchPath == searchPath && found->second.file == file &&
                found->second.link == FileStamp::of(found->second.program.found, false) &&
                found->second.binary == FileStamp::of(found->second.program.resolved, true)) {
                return found->second.application;
            }
        }
        Entry entry{folders, searchPath, file, {}, {}, {}, {}};
        std::optional<DesktopApplication> application = applicationFrom(path, folders, &entry.program);
        if (!application) {
            return std::nullopt;  // an entry without its program may yet get one installed
        }
        entry.link = FileStamp::of(entry.program.found, false);
        entry.binary = FileStamp::of(entry.program.resolved, true);
        entry.application = *application;
        std::lock_guard lock(mutex_);
        if (entries_.size() >= 256) {
            entries_.clear();
        }
        entries_[path] = std::move(entry);
        return application;
    }

  private:
    struct Entry {
        QStringList folders;
        QByteArray searchPath;
        FileStamp file;
        EntryProgram program;
        FileStamp link;
        FileStamp binary;
        DesktopApplication application;
    };

    std::mutex mutex_;
    std::unordered_map<QString, Entry> entries_;
};

EntryCache& entryCache() {
    static EntryCache cache;
    return cache;
}

// The installed desktop entries, rebuilt when the folders or their contents change.
class DesktopApplicationIndex {
  public:
    std::vector<DesktopApplication> applications() {
        const QStringList folders = ApplicationFolders::folders();
        QStringList stamp = folders;
        // Asked on every guard poll: a plain stat, without the time-zone work of a QDateTime.
        for (const QString& folder : folders) {
            struct stat info {};
            const bool exists = ::stat(QFile::encodeName(folder).constData(), &info) == 0;
            stamp.append(exists ? QStringLiteral("%1.%2").arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec)
                                : QString());
        }
        std::lock_guard lock(mutex_);
        if (stamp != stamp_) {
            applications_.clear();
            for (const QString& path : ApplicationFolders::allDesktopFiles(folders)) {
                if (std::optional<DesktopApplication> application = applicationFrom(path, folders)) {
                    applications_.push_back(std::move(*application));
                }
            }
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
    const QStringList folders = ApplicationFolders::folders();
    const std::optional<QString> path =
        ApplicationFolders::desktopFilePath(id + QStringLiteral(".desktop"), folders);
    return path ? entryCache().application(*path, folders) : std::nullopt;
}

std::vector<DesktopApplication> installedDesktopApplications() {
    return applicationIndex().applications();
}

}  // namespace pim
