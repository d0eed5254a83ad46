#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace pim {

enum class PlistFormat { xml, binary };

// Encodes a QVariant tree (maps, lists, strings, bools, integers, doubles, byte arrays) with libplist.
QByteArray encodePropertyList(const QVariant& value, PlistFormat format);

// Writes a file, creating its folder; fails the current test when it cannot.
void writeTestFile(const QString& path, const QByteArray& bytes);

// Writes `<folder>/<bundleName>/Contents/Info.plist` and returns the bundle's path.
QString writeBundle(const QString& folder, const QString& bundleName, const QVariantMap& info,
                    PlistFormat format = PlistFormat::xml);

// Writes a file into the bundle's Contents/Resources.
void writeResource(const QString& bundlePath, const QString& name, const QByteArray& bytes);

}  // namespace pim
