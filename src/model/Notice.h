#pragma once

#include <QString>
#include <QStringList>
#include <utility>

namespace pim {

// A banner message: a text key and its arguments, rendered later in whatever
// language is current.
class Notice {
  public:
    explicit Notice(QString key, QStringList arguments = {})
        : key_(std::move(key)), arguments_(std::move(arguments)) {}

    template <typename... Texts>
    Notice(QString key, const QString& first, const Texts&... rest)
        : key_(std::move(key)), arguments_{first, QString(rest)...} {}

    const QString& key() const { return key_; }
    const QStringList& arguments() const { return arguments_; }

  private:
    QString key_;
    QStringList arguments_;
};

}  // namespace pim
