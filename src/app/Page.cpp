/*
 * Maps pages to names and back; the way back tries each page against the forward mapping, so the
 * names are written just once.
 */
#include "app/Page.h"

namespace pim {

QString rawValue(Page page) {
    switch (page) {
        case Page::focus:
            return QStringLiteral("focus");
        case Page::activity:
            return QStringLiteral("activity");
        case Page::customize:
            return QStringLiteral("customize");
        case Page::settings:
            return QStringLiteral("settings");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::optional<Page> pageFromRawValue(const QString& raw) {
    for (Page page : allPages()) {
        if (rawValue(page) == raw) {
            return page;
        }
    }
    return std::nullopt;
}

}  // namespace pim
