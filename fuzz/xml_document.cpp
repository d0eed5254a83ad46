// Scripting definitions as found in application bundles, with the classification's queries.
#include <cstddef>
#include <cstdint>

#include "platform/XmlDocument.h"

namespace {

// The queries the browser classification runs (kept in step with src/browser/Browser.cpp).
const char* const kQueries[] = {
    "/dictionary/suite/class[@name='tab' and property[@name='URL'] and "
    "responds-to[@command='close']][property[@name='id']]",
    "/dictionary/suite/class[@name='window' and element[@type='tab'] and property[@name='id']\n"
    "and property[@name='bounds'] and property[@name='active tab']\n"
    "and property[@name='active tab index'] and property[@name='mode']]",
    "/dictionary/suite/class-extension[@extends='window' and element[@type='tab'] and "
    "property[@name='current tab']]",
    "/dictionary/suite/class[@name='tab' and property[@name='URL'] and "
    "responds-to[@command='close']][property[@name='index']]",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<pim::XmlDocument> document = pim::XmlDocument::parse(bytes)) {
        for (const char* query : kQueries) {
            (void)document->countNodes(QString::fromUtf8(query));
        }
    }
    return 0;
}
