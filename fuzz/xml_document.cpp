// Scripting definitions as found in application bundles, with the classification's queries.
#include <cstddef>
#include <cstdint>

#include "browser/DefinitionQueries.h"
#include "platform/core/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Queries run only on input that parsed; the counts are dropped, so what a run exercises is
    // the parser and each query's evaluation over arbitrary documents.
    if (const std::optional<pim::XmlDocument> document = pim::XmlDocument::parse(bytes)) {
        for (const char* query : pim::definition_queries::kAll) {
            (void)document->countNodes(QString::fromUtf8(query));
        }
    }
    return 0;
}
