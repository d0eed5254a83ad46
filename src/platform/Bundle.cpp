#include "platform/Bundle.h"

#include <QFileInfo>

namespace pim {

Bundle::Bundle(QString path) : path_(std::move(path)) {}

std::optional<Bundle> Bundle::open(const QString& path) {
    if (!QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    return Bundle(path);
}

std::optional<Bundle> Bundle::open(const QUrl& url) {
    return url.isLocalFile() ? open(url.toLocalFile()) : std::nullopt;
}

std::optional<QString> Bundle::bundleIdentifier() const {
    return std::nullopt;
}

std::optional<QVariantMap> Bundle::infoDictionary() const {
    return info_;
}

std::optional<QVariant> Bundle::objectForInfoDictionaryKey(const QString&) const {
    return std::nullopt;
}

std::optional<QString> Bundle::pathForResource(const QString&) const {
    return std::nullopt;
}

std::optional<QVariant> readPropertyList(const QString&) {
    return std::nullopt;
}

}  // namespace pim
