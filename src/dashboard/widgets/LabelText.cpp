/*
 * Checks the pointer before comparing, so null never reaches text().
 */
#include "dashboard/widgets/LabelText.h"

#include <QLabel>
#include <QString>

namespace pim::LabelText {

void set(QLabel* label, const QString& text) {
    if (label && label->text() != text) {
        label->setText(text);
    }
}

}  // namespace pim::LabelText
