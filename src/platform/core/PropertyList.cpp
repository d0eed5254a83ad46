/*
 * Turns property list bytes into a QVariant tree by way of libplist. Reading a path checks the
 * file's kind and size, then hands the bytes to the in-memory parser, which checks their shape
 * before libplist builds its node tree. toVariant picks a converter by node type, and the array
 * and dictionary converters call it back for their items. A node refused at any level makes the
 * whole result nullopt, not a partial tree.
 */
#include "platform/core/PropertyList.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/core/BoundedRead.h"
#include "platform/core/PropertyListShape.h"

namespace pim {

namespace {

// An Info.plist is a few kilobytes; anything this large is not one.
constexpr qint64 kMaxPropertyListBytes = 16 * 1024 * 1024;

// Freeing the root frees the whole tree, so the child nodes the converters visit are borrowed and
// never freed one by one.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

QString takeString(char* text) {
    QString result = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return result;
}

std::optional<QVariant> toVariant(plist_t node, int depth);

QVariant boolValue(plist_t node) {
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return QVariant(value != 0);
}

// A stored -1 is read as 2^64 - 1, and the cast turns it back into -1.
QVariant integerValue(plist_t node) {
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Signed integers travel as their two's complement.
    return QVariant(static_cast<qint64>(value));
}

QVariant realValue(plist_t node) {
    double value = 0;
    plist_get_real_val(node, &value);
    return QVariant(value);
}

std::optional<QVariant> stringValue(plist_t node) {
    // The length-aware getter: the copying one asserts on an embedded NUL.
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // The length must be known to fit qsizetype before the cast below. One embedded NUL refuses
    // the whole list, since the nullopt passes up through every enclosing container.
    if (!text || length > uint64_t(std::numeric_limits<qsizetype>::max()) ||
        std::memchr(text, 0, std::size_t(length))) {
        return std::nullopt;
    }
    return QVariant(QString::fromUtf8(text, qsizetype(length)));
}

QVariant keyValue(plist_t node) {
    char* text = nullptr;
    plist_get_key_val(node, &text);
    return QVariant(takeString(text));
}

QVariant dataValue(plist_t node) {
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    // Copies the bytes, so the buffer can be freed next; a null buffer gives an empty array.
    QByteArray data(bytes ? bytes : "", bytes ? static_cast<qsizetype>(length) : 0);
    std::free(bytes);
    return QVariant(data);
}

QVariant dateValue(plist_t node) {
    int32_t seconds = 0;
    int32_t micros = 0;
    plist_get_date_val(node, &seconds, &micros);
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Dates count from the start of 2001 in UTC: 86400 seconds and 500000 microseconds make
    // 86400500 ms, half a second into 2 January. The seconds are widened first because a 32-bit
    // product would overflow after about 24 days.
    return QVariant(reference.addMSecs(qint64(seconds) * 1000 + micros / 1000));
}

// The result is a plain qint64, so callers cannot tell a UID from an integer.
QVariant uidValue(plist_t node) {
    uint64_t value = 0;
    plist_get_uid_val(node, &value);
    return QVariant(static_cast<qint64>(value));
}

std::optional<QVariant> arrayValue(plist_t node, int depth) {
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

std::optional<QVariant> dictValue(plist_t node, int depth) {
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
        // A null key marks the end of the dictionary.
        if (!key) {
            break;
        }
        const QString name = takeString(key);
        std::optional<QVariant> item = toVariant(value, depth + 1);
        if (!item) {
            // The iterator belongs to this function, so it is freed here as well as after the
            // loop.
            std::free(iter);
            return std::nullopt;
        }
        map.insert(name, *item);
    }
    std::free(iter);
    return QVariant(map);
}

std::optional<QVariant> toVariant(plist_t node, int depth) {
    // The root is at depth 0, so 257 nested levels convert and a 258th is refused.
    if (!node || depth > kMaxPropertyListDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN:
            return boolValue(node);
        case PLIST_UINT:
            return integerValue(node);
        case PLIST_REAL:
            return realValue(node);
        case PLIST_STRING:
            return stringValue(node);
        case PLIST_KEY:
            return keyValue(node);
        case PLIST_DATA:
            return dataValue(node);
        case PLIST_DATE:
            return dateValue(node);
        case PLIST_UID:
            return uidValue(node);
        case PLIST_ARRAY:
            return arrayValue(node, depth);
        case PLIST_DICT:
            return dictValue(node, depth);
        case PLIST_NONE:
            break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QVariant> readPropertyList(const QString& path) {
    // Opening a pipe blocks until someone writes to it, and a device never ends.
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPropertyListBytes) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readAtMost(file, kMaxPropertyListBytes);
    return bytes ? parsePropertyList(*bytes) : std::nullopt;
}

std::optional<QVariant> parsePropertyList(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxPropertyListBytes || !propertyListShapeIsBounded(bytes)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    // The size limit checked above keeps the cast to 32 bits lossless.
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        return std::nullopt;
    }
    // Owns the tree from here on, so it is freed whether or not the conversion succeeds; the
    // returned QVariants hold their own copies.
    std::unique_ptr<void, PlistDeleter> owner(root);
    return toVariant(root, 0);
}

}  // namespace pim
