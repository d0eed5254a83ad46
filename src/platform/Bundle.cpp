/*
 * Reads application bundles in the macOS folder layout and answers questions about their
 * properties and resources. Opening a bundle loads Contents/Info.plist once into info_, going
 * through readDictionary(), readPropertyList() and toVariant(), which copies the parsed tree into
 * Qt values. A bundle whose Info.plist can't be read still opens, but has no properties from it.
 * Localized lookups go back to the disk on each call and follow the language order that
 * localizations() gives.
 */
#include "platform/Bundle.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <cstdlib>
#include <memory>

namespace pim {

namespace {

// An Info.plist is a few kilobytes; anything this large is not one.
constexpr qint64 kMaxPropertyListBytes = 16 * 1024 * 1024;
// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxPropertyListDepth = 256;

// plist_t is a plain void pointer, so the owner is a unique_ptr to void with this deleter. Freeing
// the root frees its whole tree.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// Takes ownership of a string allocated by libplist and frees it after copying; null becomes an
// empty string.
QString takeString(char* text) {
    QString result = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return result;
}

// Converts a node and all it contains, or nothing: one item that can't be converted makes the
// whole tree fail. The root has depth 0, so nodes at depth 256 are still read and those at 257 are
// refused.
std::optional<QVariant> toVariant(plist_t node, int depth) {
    if (!node || depth > kMaxPropertyListDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return QVariant(value != 0);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // Signed integers travel as their two's complement.
            return QVariant(static_cast<qint64>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return QVariant(value);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            return QVariant(takeString(text));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // QByteArray makes its own copy, so the buffer can be freed right after. The length is
            // used only when there is a buffer.
            QByteArray data(bytes ? bytes : "", bytes ? static_cast<qsizetype>(length) : 0);
            std::free(bytes);
            return QVariant(data);
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            // Property list dates count from the start of 2001 in UTC, so 86400 seconds is 2
            // January 2001. Widening before the multiplication matters: in 32 bits it would
            // overflow after about 25 days.
            const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
            return QVariant(reference.addMSecs(qint64(seconds) * 1000 + micros / 1000));
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return QVariant(static_cast<qint64>(value));
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t size = plist_array_get_size(node);
            for (uint32_t i = 0; i < size; ++i) {
                std::optional<QVariant> item = toVariant(plist_array_get_item(node, i), depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                list.append(*item);
            }
            return QVariant(list);
        }
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            if (!iter) {
                return QVariant(map);
            }
            while (true) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                // A null key marks the end of the dictionary. Each key is a fresh allocation that
                // takeString() frees, while the value still belongs to the tree and must not be
                // freed here.
                if (!key) {
                    break;
                }
                const QString name = takeString(key);
                std::optional<QVariant> item = toVariant(value, depth + 1);
                if (!item) {
                    // The iterator is a separate allocation, so this early exit has to free it as
                    // well as the normal one.
                    std::free(iter);
                    return std::nullopt;
                }
                map.insert(name, *item);
            }
            std::free(iter);
            return QVariant(map);
        }
        case PLIST_NONE:
            break;
    }
    return std::nullopt;
}

std::optional<QVariantMap> readDictionary(const QString& path) {
    std::optional<QVariant> value = readPropertyList(path);
    // A valid property list may have an array or a plain value at the top; only a dictionary is
    // accepted.
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value->toMap();
}

// A folder name is a plain name: no separators, no way up or out.
bool isPlainName(const QString& name) {
    // A null character is refused because system calls end a path there and would look up a
    // shorter name.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains(QChar(0));
}

}  // namespace

std::optional<QVariant> readPropertyList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPropertyListBytes) {
        return std::nullopt;
    }
    // Asking for one byte past the limit reveals a file that holds more than size() reported. The
    // limit also keeps the length within the 32 bits passed to the parser.
    const QByteArray bytes = file.read(kMaxPropertyListBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxPropertyListBytes) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        return std::nullopt;
    }
    // Owns the tree until toVariant() has copied everything out of it, whether or not the
    // conversion succeeds.
    std::unique_ptr<void, PlistDeleter> owner(root);
    return toVariant(root, 0);
}

Bundle::Bundle(QString path) : path_(std::move(path)) {
    info_ = readDictionary(QDir(path_).filePath("Contents/Info.plist"));
}

std::optional<Bundle> Bundle::open(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    // The stored path is absolute and tidy, so later changes of the working directory don't affect
    // it: /a/b/../X.app/ becomes /a/X.app.
    return Bundle(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

std::optional<Bundle> Bundle::open(const QUrl& url) {
    return url.isLocalFile() ? open(url.toLocalFile()) : std::nullopt;
}

std::optional<QString> Bundle::bundleIdentifier() const {
    if (!info_) {
        return std::nullopt;
    }
    const QVariant value = info_->value(QStringLiteral("CFBundleIdentifier"));
    // Checked by type because toString() would also turn a number into text. A missing key gives
    // an invalid value and ends here too.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QVariantMap> Bundle::infoDictionary() const {
    return info_;
}

QStringList Bundle::localizations() const {
    QStringList result;
    const QDir resources(QDir(path_).filePath("Contents/Resources"));
    // Keeps a language only if its folder exists and it isn't listed yet, so the first mention
    // fixes its place. The plain name check matters for the region below, which comes from the
    // bundle's own file.
    auto add = [&](QString name) {
        if (isPlainName(name) && !result.contains(name) && resources.exists(name + ".lproj")) {
            result.append(name);
        }
    };
    // The user's languages come first, in order of preference, each in up to three spellings:
    // pt-BR tries pt-BR, pt_BR and pt. The bundle's own region and the fixed names follow as
    // fallbacks.
    for (const QString& language : QLocale::system().uiLanguages()) {
        QString underscored = language;
        underscored.replace('-', '_');
        add(language);
        add(underscored);
        add(language.section('-', 0, 0));
    }
    if (info_) {
        const QVariant region = info_->value(QStringLiteral("CFBundleDevelopmentRegion"));
        if (region.typeId() == QMetaType::QString) {
            add(region.toString());
        }
    }
    for (const char* fallback : {"en", "English", "Base"}) {
        add(QString::fromLatin1(fallback));
    }
    return result;
}

std::optional<QVariant> Bundle::objectForInfoDictionaryKey(const QString& key) const {
    const QStringList languages = localizations();
    if (!languages.isEmpty()) {
        // Compiled bundles carry their InfoPlist.strings as property lists.
        const QString strings =
            QDir(path_).filePath("Contents/Resources/" + languages.front() + ".lproj/InfoPlist.strings");
        // Only the best language's table is consulted. A key it lacks falls through to Info.plist,
        // not to the next language.
        if (std::optional<QVariantMap> table = readDictionary(strings); table && table->contains(key)) {
            return table->value(key);
        }
    }
    if (!info_ || !info_->contains(key)) {
        return std::nullopt;
    }
    return info_->value(key);
}

std::optional<QString> Bundle::pathForResource(const QString& fullName) const {
    if (!isPlainName(fullName)) {
        return std::nullopt;
    }
    const QDir resources(QDir(path_).filePath("Contents/Resources"));
    // The unlocalized file goes first and wins over any translation; the language folders follow
    // in order of preference. Only regular files count, so a folder of that name is passed over.
    QStringList candidates{resources.filePath(fullName)};
    for (const QString& language : localizations()) {
        candidates.append(resources.filePath(language + ".lproj/" + fullName));
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace pim
