/*
 * Builds the collator for sorting names. localizedStandardCompare creates a fresh one for each
 * call, while stableSortByName in the header reuses one for a whole sort.
 */
#include "platform/NameSort.h"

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

int localizedStandardCompare(const QString& a, const QString& b) {
    return standardNameCollator().compare(a, b);
}

}  // namespace pim
