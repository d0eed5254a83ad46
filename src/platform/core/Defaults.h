#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

namespace pim {

// The user defaults: data values per key in an INI file under the XDG
// configuration folder. The application's standard defaults and each named
// suite have their own file. Every change is written to disk at once
// (atomically, through a temporary file), so nothing waits for a clean quit.
class Defaults {
  public:
    // Opening clears the temporary files of this file that a save cut short
    // left beside it; nothing else in its folder is touched.
    explicit Defaults(const QString& filePath);
    virtual ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The application's own defaults, one object per process.
    static std::shared_ptr<Defaults> standard();
    // A named suite in its own file; nothing for a name that cannot be a file
    // name (empty, "." or "..", or holding a path separator).
    static std::shared_ptr<Defaults> suite(const QString& name);
    // Deletes a suite's stored values and its file.
    static void removePersistentDomain(const QString& suiteName);

    static QString standardFilePath();
    static std::optional<QString> suiteFilePath(const QString& name);

    QString filePath() const;

    // The data value under `key`; nothing when absent or not a data value.
    virtual std::optional<QByteArray> data(const QString& key) const;
    virtual void setData(const QByteArray& value, const QString& key);
    virtual void removeObject(const QString& key);
    QStringList keys() const;
    // Whether `key` holds any value, a data value or not.
    bool contains(const QString& key) const;

    // The file on disk could not be read whole: it is empty, or not in the
    // settings format. (A readable file may still hold values of the wrong kind.)
    bool fileDamaged() const;
    // Copies the file as it is on disk to "<file>.unreadable-<date and time>"
    // beside it, keeping the newest `keep` such copies; the copy's path, or
    // nothing when there is no file or the copy could not be made.
    std::optional<QString> keepCopyOfFile(int keep = 3) const;
    // Whether the last write failed to reach the disk (a folder or file Pim may
    // not write); the values stay in memory all the same.
    bool lastWriteFailed() const { return lastWriteFailed_; }

  private:
    void sync();

    std::unique_ptr<QSettings> settings_;
    bool damagedOnOpen_ = false;
    bool lastWriteFailed_ = false;
};

}  // namespace pim
