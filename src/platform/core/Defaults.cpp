#include "platform/core/Defaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace pim {

namespace {

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pim");
}

// A file of nothing but white space holds no settings at all.
bool onlyBlanks(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.readAll().trimmed().isEmpty();
}

// Whether `name` is one of the temporary files a save of `file` writes before
// renaming it into place: "<file>." and six letters, as Qt names them.
bool isOwnTemporary(const QString& name, const QString& file) {
    constexpr int kRandom = 6;
    if (name.size() != file.size() + 1 + kRandom || !name.startsWith(file + u'.')) {
        return false;
    }
    for (const QChar c : QStringView(name).right(kRandom)) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            return false;
        }
    }
    return true;
}

// A save cut short (the process killed between writing and renaming) leaves
// its temporary file behind; only regular files of exactly that name go.
void removeLeftoverTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QString file = info.fileName();
    // No name filter: a suite's name may hold characters that filters read as patterns.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (entry.isFile() && !entry.isSymLink() && isOwnTemporary(entry.fileName(), file)) {
            QFile::remove(entry.filePath());
        }
    }
}

}  // namespace

Defaults::Defaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    removeLeftoverTemporaries(filePath);
    settings_->setAtomicSyncRequired(true);
    // Read now, so the verdict on the file is the one it had when opened.
    const QFileInfo info(filePath);
    damagedOnOpen_ = info.exists() && (settings_->status() == QSettings::FormatError ||
                                       QFile(filePath).size() == 0 || onlyBlanks(filePath));
}

Defaults::~Defaults() = default;

QString Defaults::standardFilePath() {
    return folder() + QStringLiteral("/defaults.ini");
}

std::optional<QString> Defaults::suiteFilePath(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0))) {
        return std::nullopt;
    }
    return folder() + QStringLiteral("/suites/") + name + QStringLiteral(".ini");
}

std::shared_ptr<Defaults> Defaults::standard() {
    static const std::shared_ptr<Defaults> shared = std::make_shared<Defaults>(standardFilePath());
    return shared;
}

std::shared_ptr<Defaults> Defaults::suite(const QString& name) {
    const auto path = suiteFilePath(name);
    if (!path) {
        return nullptr;
    }
    return std::make_shared<Defaults>(*path);
}

void Defaults::removePersistentDomain(const QString& suiteName) {
    const auto path = suiteFilePath(suiteName);
    if (!path) {
        return;
    }
    {
        // Clears what other open objects on this file still hold in memory.
        QSettings settings(*path, QSettings::IniFormat);
        settings.clear();
        settings.sync();
    }
    QFile::remove(*path);
    const QFileInfo info(*path);
    for (const QString& copy :
         info.dir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files)) {
        QFile::remove(info.dir().filePath(copy));
    }
    // Folders made only for the suite go with it; rmdir leaves a folder that
    // still holds anything.
    QDir().rmdir(folder() + QStringLiteral("/suites"));
    QDir().rmdir(folder());
}

QString Defaults::filePath() const {
    return settings_->fileName();
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void Defaults::setData(const QByteArray& value, const QString& key) {
    settings_->setValue(key, value);
    sync();
}

void Defaults::removeObject(const QString& key) {
    settings_->remove(key);
    sync();
}

void Defaults::sync() {
    settings_->sync();
    // A format error seen when reading does not stop the write; only a
    // refused write is a failure here.
    lastWriteFailed_ = settings_->status() == QSettings::AccessError;
}

QStringList Defaults::keys() const {
    return settings_->allKeys();
}

bool Defaults::contains(const QString& key) const {
    return settings_->contains(key);
}

bool Defaults::fileDamaged() const {
    return damagedOnOpen_;
}

std::optional<QString> Defaults::keepCopyOfFile(int keep) const {
    const QString path = filePath();
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".unreadable-");
    const QString stamped = path + QStringLiteral(".unreadable-") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // More copies in the same second are numbered after the highest one
    // there, so names keep sorting in the order the copies were made.
    int highest = 0;
    for (const QString& name : info.dir().entryList({QFileInfo(stamped).fileName() + u'*'}, QDir::Files)) {
        const QString suffix = name.mid(QFileInfo(stamped).fileName().size());
        highest = std::max(highest, suffix.isEmpty() ? 1 : suffix.mid(1).toInt());
    }
    const QString copy =
        highest == 0 ? stamped : stamped + QStringLiteral("-%1").arg(highest + 1, 2, 10, QChar(u'0'));
    if (!QFile::copy(path, copy)) {
        return std::nullopt;
    }
    // The stamps sort by time; the oldest go first.
    QStringList copies = info.dir().entryList({prefix + u'*'}, QDir::Files);
    std::sort(copies.begin(), copies.end());
    while (copies.size() > std::max(keep, 1)) {
        QFile::remove(info.dir().filePath(copies.takeFirst()));
    }
    return copy;
}

}  // namespace pim
