/*
 * Builds the line as a parentless frame, so the caller must place or delete it.
 */
#include "dashboard/widgets/Divider.h"

#include <QFrame>
#include <QPalette>

#include "dashboard/style/Palette.h"

namespace pim {

QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    // Makes Qt fill the frame with the Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::outlineColor());
    line->setPalette(palette);
    return line;
}

}  // namespace pim
