// Localizable.strings tables, decoded as StringTable::load decodes a file.
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>

#include "platform/core/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // A byte order mark picks the encoding; without one the bytes are taken as UTF-8.
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(bytes);
    // Known only after decoding: input with ill-formed bytes ends here and does not reach the
    // parser.
    if (decoder.hasError()) {
        return 0;
    }
    if (const std::optional<pim::StringTable> table = pim::StringTable::parse(text)) {
        (void)table->lookup(QStringLiteral("Start"));
    }
    return 0;
}
