/*
 * Orders names for display with a locale-aware collator, then breaks the ties it leaves by
 * comparing the exact strings.
 */
#include "platform/core/NameSort.h"

#include <QLocale>

namespace pim {

QCollator standardNameCollator() {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

int compareNames(const QCollator& collator, const QString& a, const QString& b) {
    if (const int order = collator.compare(a, b); order != 0) {
        return order;
    }
    return QString::compare(a, b, Qt::CaseSensitive);
}

// Builds a new collator on each call, so sorting many names is cheaper with one collator passed to
// compareNames.
int localizedStandardCompare(const QString& a, const QString& b) {
    return compareNames(standardNameCollator(), a, b);
}

}  // namespace pim
