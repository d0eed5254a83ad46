/*
 * Builds property lists with libplist and lays them out on disk as macOS-style bundles for tests.
 * Values go from a QVariant tree to a libplist tree, then to bytes, then to a file. Bundle and
 * resource writing both end in one file helper that creates missing folders, so the order in which
 * a test calls them does not matter.
 */
#include "support/BundleWriter.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace pim {

namespace {

// Recurses through maps and lists. Adding a child to a dict or array hands it to that container,
// so the caller frees only the root it gets back.
plist_t toPlist(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            plist_t dict = plist_new_dict();
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it) {
                plist_dict_set_item(dict, it.key().toUtf8().constData(), toPlist(it.value()));
            }
            return dict;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            plist_t array = plist_new_array();
            for (const QVariant& item : value.toList()) {
                plist_array_append_item(array, toPlist(item));
            }
            return array;
        }
        case QMetaType::Bool:
            return plist_new_bool(value.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
        case QMetaType::Double:
            return plist_new_real(value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
        }
        // Strings land here, and so does any type without its own case, as its text form. An
        // invalid QVariant becomes an empty string node.
        default:
            return plist_new_string(value.toString().toUtf8().constData());
    }
}

}  // namespace

QByteArray encodePropertyList(const QVariant& value, PlistFormat format) {
    plist_t root = toPlist(value);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml) {
        plist_to_xml(root, &bytes, &length);
    } else {
        plist_to_bin(root, &bytes, &length);
    }
    // The encoded bytes are a separate allocation, so the tree can go before they are copied.
    plist_free(root);
    // The length is passed on because binary output may hold zero bytes. When the encoder gave no
    // buffer, the result is empty.
    QByteArray result(bytes ? bytes : "", bytes ? static_cast<qsizetype>(length) : 0);
    std::free(bytes);
    return result;
}

void writeTestFile(const QString& path, const QByteArray& bytes) {
    // A failed ASSERT leaves only this function: the test is marked as failed, but the calling
    // code carries on.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString writeBundle(const QString& folder, const QString& bundleName, const QVariantMap& info,
                    PlistFormat format) {
    const QString bundle = QDir(folder).filePath(bundleName);
    writeTestFile(bundle + "/Contents/Info.plist", encodePropertyList(info, format));
    // Made even when no resource follows, so every bundle has this folder.
    QDir().mkpath(bundle + "/Contents/Resources");
    return bundle;
}

void writeResource(const QString& bundlePath, const QString& name, const QByteArray& bytes) {
    writeTestFile(bundlePath + "/Contents/Resources/" + name, bytes);
}

}  // namespace pim
