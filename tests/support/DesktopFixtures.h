#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace pim {

// Sets environment variables for one test and puts the old values back after it.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

  private:
    void remember(const char* name);

    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

// A throw-away XDG tree: data home "home", data dirs "data1" and "data2", config home
// "config" and config dir "etc", all under one temporary folder and set in the environment.
class FakeXdgTree {
  public:
    FakeXdgTree();

    QString root() const { return dir_.path(); }
    // `<root>/<name>/applications`.
    QString applications(const QString& name) const;
    // Writes a desktop entry's text (the "[Desktop Entry]" line is added) under a folder's
    // applications folder, e.g. ("data1", "vendor/foo.desktop").
    QString writeEntry(const QString& name, const QString& relativePath, const QByteArray& keys) const;
    // Writes any file under the tree, creating its folder.
    QString writeFile(const QString& relativePath, const QByteArray& text) const;

  private:
    QTemporaryDir dir_;
    ScopedEnvironment environment_;
};

}  // namespace pim
