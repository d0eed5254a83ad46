#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace pim {

class PageContext;

// Keeps texts of a page in the chosen language: each binding looks its key up
// afresh on every refresh of the dashboard.
namespace PageText {

// A page heading made by Styles::heading, kept at the texts of two keys.
void bindHeading(PageContext& context, QWidget* heading, const QString& titleKey, const QString& subtitleKey);
// A new page widget named `objectName`: a column with `spacing` between rows,
// topped by a heading kept at the texts of two keys. Returns the column; the
// page is its parent widget.
QVBoxLayout* headedPage(PageContext& context, const QString& objectName, int spacing, const QString& titleKey,
                        const QString& subtitleKey);
// A label kept at the text of `key`.
void bindLabel(PageContext& context, QLabel* label, const QString& key);

}  // namespace PageText

}  // namespace pim
