/*
 * Keeps byte values under string keys in INI files below the user's generic config folder. One
 * file holds the shared defaults, and each named suite has its own file under a suites folder. A
 * write or removal goes through QSettings and is synced before the call returns, so there is no
 * separate save step. Suite names become file names, so they pass one check before any path is
 * built from them.
 */
#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace pim {

namespace {

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pim");
}

}  // namespace

Defaults::Defaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    settings_->setAtomicSyncRequired(true);
}

Defaults::~Defaults() = default;

QString Defaults::standardFilePath() {
    return folder() + QStringLiteral("/defaults.ini");
}

std::optional<QString> Defaults::suiteFilePath(const QString& name) {
    // The name must stay a single path component: "work" gives suites/work.ini, while "a/b", ".."
    // and an empty name give nothing.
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
}

QString Defaults::filePath() const {
    return settings_->fileName();
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    const QVariant value = settings_->value(key);
    // An INI value not written as a byte array, such as plain text typed by hand, reads as absent.
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void Defaults::setData(const QByteArray& value, const QString& key) {
    settings_->setValue(key, value);
    settings_->sync();
}

void Defaults::removeObject(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

QStringList Defaults::keys() const {
    return settings_->allKeys();
}

}  // namespace pim
