#include "platform/desktop/Process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <unordered_map>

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
    const std::optional<pid_t> parent = parentProcess(pid);
    if (!parent) {
        return std::nullopt;
    }
    const QByteArray command = readProcFile((folder + "/cmdline").constData(), 4096);
    const QByteArray argument0 = command.left(command.indexOf('\0'));

    Process process;
    process.pid = pid;
    process.parent = *parent;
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

std::optional<pid_t> parentProcess(pid_t pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray line = readProcFile(path.constData(), 4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2) {
        return std::nullopt;
    }
    return pid_t(fields[1].toInt());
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

}  // namespace pim
