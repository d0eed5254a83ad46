#include "dashboard/pages/PageText.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "dashboard/Dashboard.h"
#include "dashboard/style/Styles.h"

namespace pim::PageText {

void setText(QLabel* label, const QString& text) {
    if (label && label->text() != text) {
        label->setText(text);
    }
}

void bindHeading(Dashboard& dashboard, QWidget* heading, const QString& titleKey,
                 const QString& subtitleKey) {
    QPointer<QLabel> title = heading->findChild<QLabel*>(QStringLiteral("headingTitle"));
    QPointer<QLabel> subtitle = heading->findChild<QLabel*>(QStringLiteral("headingSubtitle"));
    dashboard.bind(heading, [&dashboard, title, subtitle, titleKey, subtitleKey] {
        setText(title, dashboard.text(titleKey));
        setText(subtitle, dashboard.text(subtitleKey));
    });
}

QVBoxLayout* headedPage(Dashboard& dashboard, const QString& objectName, int spacing, const QString& titleKey,
                        const QString& subtitleKey) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    QVBoxLayout* layout = Styles::column(page, spacing);
    QWidget* title = Styles::heading(dashboard.text(titleKey), dashboard.text(subtitleKey));
    bindHeading(dashboard, title, titleKey, subtitleKey);
    layout->addWidget(title);
    return layout;
}

void bindLabel(Dashboard& dashboard, QLabel* label, const QString& key) {
    dashboard.bind(label, [&dashboard, label, key] { setText(label, dashboard.text(key)); });
}

}  // namespace pim::PageText
