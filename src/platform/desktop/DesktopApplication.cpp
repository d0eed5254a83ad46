/*
 * Builds a record from a desktop entry that can recognise the processes of its application, and
 * looks such records up by id or as a full list. Both lookups go through applicationFrom, which
 * loads the entry, finds the program behind its Exec line and, for a script, gathers the words of
 * its text; owns compares a process with these results. Lookups by id are cached against file
 * stamps, while the list is rebuilt when the folders or their modification times differ. Each
 * store is one shared static object with its own mutex.
 */
#include "platform/desktop/DesktopApplication.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "platform/core/BoundedRead.h"
#include "platform/desktop/ApplicationFolders.h"
#include "platform/desktop/DesktopEntry.h"

namespace pim {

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
    // A script also names common tools such as sed, and a process running /usr/bin/sed must not
    // count as this application, so a word match needs a binary outside the shared folders. A
    // script with "exec /opt/foo/foo-bin" yields the words opt, foo and foo-bin, and a process at
    // /opt/foo/foo-bin matches the last.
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
        // For "env -i LANG=C app" the index moves from 1 past "-i" and "LANG=C" and stops at 3, on
        // "app". The size test comes first because the prefix may run to the end of the list.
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
    // A file that is not a script gives an empty set, which switches off the word match in owns.
    if (!text.startsWith("#!")) {
        return {};
    }
    QSet<QString> words;
    QString word;
    for (const char c : text) {
        // A slash ends a word, so a path leaves its file name as a word of its own, while dots and
        // hyphens keep a name like foo-bin.x86 whole. The cast is needed because isalnum is
        // undefined for negative char values.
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
    // This cuts eight characters without looking at them, so it relies on desktopFileId returning
    // the id with its suffix.
    application.id.chop(QStringLiteral(".desktop").size());
    application.path = path;
    application.name =
        entry->localizedValue(QStringLiteral("Name")).value_or(QFileInfo(path).completeBaseName());
    // Paths are compared as plain text in owns, so the program is stored with its links resolved.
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
        // A failed call leaves the default stamp, so a path that stays missing compares equal to
        // itself.
        if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0) {
            return stamp;
        }
        stamp.exists = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        // The change time also moves when a file is edited and its modification time is then set
        // back.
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
        // Stamped before the file is parsed: an edit made during the parse leaves an old stamp in
        // the cache, and the next lookup reads the file again.
        const FileStamp file = FileStamp::of(path, true);
        {
            // The block releases the lock before the parsing below; the same mutex is locked again
            // further down, and it cannot be locked twice by one thread.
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
        // The size is bounded by emptying the whole map at 256 entries; what is still in use gets
        // rebuilt on its next lookup.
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
        // The folder names come first, then one time per folder, so a reordered list also counts
        // as a change. A missing folder adds an empty string, which differs from the time it gets
        // once created.
        QStringList stamp = folders;
        // Asked on every guard poll: a plain stat, without the time-zone work of a QDateTime.
        for (const QString& folder : folders) {
            struct stat info {};
            const bool exists = ::stat(QFile::encodeName(folder).constData(), &info) == 0;
            stamp.append(exists ? QStringLiteral("%1.%2").arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec)
                                : QString());
        }
        // The lock stays held during a rebuild, so other callers wait for its result, and the list
        // is returned as a copy made under the lock.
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
    // The path is looked up on every call, so an id that moves to another folder is followed; the
    // cache only spares the parsing.
    const std::optional<QString> path =
        ApplicationFolders::desktopFilePath(id + QStringLiteral(".desktop"), folders);
    return path ? entryCache().application(*path, folders) : std::nullopt;
}

std::vector<DesktopApplication> installedDesktopApplications() {
    return applicationIndex().applications();
}

}  // namespace pim
