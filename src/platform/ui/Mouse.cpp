/*
 * Asks Qt for the pointer on each call and flips the point to y-up coordinates against the primary
 * screen, unless a pinned point is set, which is returned unconverted.
 */
#include "platform/ui/Mouse.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/Screens.h"

namespace pim::Mouse {

namespace {
std::optional<QPointF> pinned;
}

QPointF location() {
    if (pinned) {
        return *pinned;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRectF primaryGeometry = primary ? QRectF(primary->geometry()) : QRectF();
    return Screens::fromQt(QPointF(QCursor::pos()), primaryGeometry);
}

void setLocationOverride(std::optional<QPointF> location) {
    pinned = location;
}

}  // namespace pim::Mouse
