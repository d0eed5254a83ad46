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

// Negative, zero or positive as `a` sorts before, with or after `b`.
int localizedStandardCompare(const QString& a, const QString& b);

// Sorts by the name that `nameOf` gives, ascending; equal names keep their order.
template <typename T, typename NameOf>
void stableSortByName(std::vector<T>& items, NameOf nameOf) {
    const QCollator collator = standardNameCollator();
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return collator.compare(nameOf(a), nameOf(b)) < 0; });
}

}  // namespace pim
