/*
 * Sets the field's font, height and colours once, at construction; later palette changes do not
 * reach it.
 */
#include "dashboard/widgets/RoundedField.h"

#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"

namespace pim {

RoundedField::RoundedField(QWidget* parent) : QLineEdit(parent) {
    setFont(Styles::font(TextStyle::body));
    setMinimumHeight(26);
    // Both borders are 1px wide, so gaining focus changes the colour without moving the text.
    setStyleSheet(QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2;"
                                 " border-radius: 6px; padding: 3px 7px; selection-background-color: %3; }"
                                 "QLineEdit:focus { border: 1px solid %3; }")
                      .arg(Palette::ink().name(), Palette::outlineColor().darker(112).name(),
                           Palette::forest().name()));
}

void RoundedField::showText(const QString& text) {
    // setText() would also drop the selection and the undo history.
    if (this->text() != text) {
        setText(text);
    }
}

}  // namespace pim
