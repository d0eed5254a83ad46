#pragma once

#include <QCollator>
#include <QString>
#include <algorithm>
#include <vector>

namespace pim {

// The comparison file lists use for names shown to people: numbers compare by
// value ("Tab 2" before "Tab 10"), letter case is ignored. Built for the user's
// locale, or English when the system locale is the bare C locale (whose
// collator would not compare numbers).
QCollator standardNameCollator();

// Negative, zero or positive as `a` sorts before, with or after `b`. Names that the
// collator ties (differing only in case or width) fall back to their code points, so
// only identical strings compare equal and the order never depends on input order.
int compareNames(const QCollator& collator, const QString& a, const QString& b);
int localizedStandardCompare(const QString& a, const QString& b);

// Sorts by the name that `nameOf` gives, ascending; identical names keep their order.
template <typename T, typename NameOf>
void stableSortByName(std::vector<T>& items, NameOf nameOf) {
    const QCollator collator = standardNameCollator();
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        return compareNames(collator, nameOf(a), nameOf(b)) < 0;
    });
}

}  // namespace pim
