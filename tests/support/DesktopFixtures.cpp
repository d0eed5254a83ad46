/*
 * Gives a test its own XDG folders and environment variables. The tree creates its folders first,
 * then points the XDG variables at them through the scoped environment, which saves each old value
 * before the first change and restores it on destruction. Entry and file writers only work under
 * the temporary root.
 */
#include "support/DesktopFixtures.h"

#include <QDir>
#include <QFileInfo>

#include "support/BundleWriter.h"

namespace pim {

ScopedEnvironment::~ScopedEnvironment() {
    for (auto it = saved_.constBegin(); it != saved_.constEnd(); ++it) {
        if (it.value()) {
            qputenv(it.key().constData(), *it.value());
        } else {
            // A variable that was unset at first is removed again, not left as an empty string.
            qunsetenv(it.key().constData());
        }
    }
}

void ScopedEnvironment::remember(const char* name) {
    // Only the first change saves a value. With "a" at the start, setting "b" and then "c" still
    // restores "a".
    if (!saved_.contains(name)) {
        saved_.insert(
            name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    }
}

void ScopedEnvironment::set(const char* name, const QByteArray& value) {
    remember(name);
    qputenv(name, value);
}

void ScopedEnvironment::unset(const char* name) {
    remember(name);
    qunsetenv(name);
}

FakeXdgTree::FakeXdgTree() {
    const QByteArray root = dir_.path().toUtf8();
    for (const char* name : {"home", "data1", "data2", "config", "etc"}) {
        QDir().mkpath(dir_.filePath(QString::fromLatin1(name)) + "/applications");
    }
    environment_.set("XDG_DATA_HOME", root + "/home");
    environment_.set("XDG_DATA_DIRS", root + "/data1:" + root + "/data2");
    environment_.set("XDG_CONFIG_HOME", root + "/config");
    environment_.set("XDG_CONFIG_DIRS", root + "/etc");
    // Keeps the desktop session that runs the tests from affecting the outcome. A test that needs
    // a desktop name must set one itself.
    environment_.unset("XDG_CURRENT_DESKTOP");
}

QString FakeXdgTree::applications(const QString& name) const {
    return dir_.filePath(name) + "/applications";
}

QString FakeXdgTree::writeEntry(const QString& name, const QString& relativePath,
                                const QByteArray& keys) const {
    const QString path = applications(name) + '/' + relativePath;
    writeTestFile(path, "[Desktop Entry]\n" + keys);
    return path;
}

QString FakeXdgTree::writeFile(const QString& relativePath, const QByteArray& text) const {
    const QString path = dir_.filePath(relativePath);
    writeTestFile(path, text);
    return path;
}

}  // namespace pim
