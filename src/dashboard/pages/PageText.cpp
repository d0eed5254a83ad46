/*
 * Ties labels to text keys through the context's bind, which runs an update at once and again
 * after each refresh, so a language change needs no rebuilt page.
 */
#include "dashboard/pages/PageText.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "dashboard/pages/PageContext.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/LabelText.h"

namespace pim::PageText {

void bindHeading(PageContext& context, QWidget* heading, const QString& titleKey,
                 const QString& subtitleKey) {
    // Both labels are looked up once by object name. The guarded pointers turn null if a label is
    // deleted while the heading, which owns the binding, lives on.
    QPointer<QLabel> title = heading->findChild<QLabel*>(QStringLiteral("headingTitle"));
    QPointer<QLabel> subtitle = heading->findChild<QLabel*>(QStringLiteral("headingSubtitle"));
    context.bind(heading, [&context, title, subtitle, titleKey, subtitleKey] {
        LabelText::set(title, context.text(titleKey));
        LabelText::set(subtitle, context.text(subtitleKey));
    });
}

QVBoxLayout* headedPage(PageContext& context, const QString& objectName, int spacing, const QString& titleKey,
                        const QString& subtitleKey) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    QVBoxLayout* layout = Styles::column(page, spacing);
    QWidget* title = Styles::heading(context.text(titleKey), context.text(subtitleKey));
    bindHeading(context, title, titleKey, subtitleKey);
    layout->addWidget(title);
    return layout;
}

void bindLabel(PageContext& context, QLabel* label, const QString& key) {
    // The label owns its binding, so the raw pointer is not used after the label is gone.
    context.bind(label, [&context, label, key] { LabelText::set(label, context.text(key)); });
}

}  // namespace pim::PageText
