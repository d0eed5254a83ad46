// Property lists as read from bundles found on disk (Info.plist, InfoPlist.strings).
#include <cstddef>
#include <cstdint>

#include "platform/core/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QVariant> value = pim::parsePropertyList(bytes)) {
        // What the bundle reader asks of a dictionary.
        const QVariantMap map = value->toMap();
        (void)map.value(QStringLiteral("CFBundleIdentifier")).toString();
    }
    return 0;
}
