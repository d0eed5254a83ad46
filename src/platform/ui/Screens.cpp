/*
 * Turns Qt's screens into y-up rectangles measured from the primary screen's lower-left corner.
 * The static conversions depend only on the primary geometry passed in, and fromQt and toQt undo
 * each other when both get the same one. The provider behind shared() holds no state: each call
 * asks Qt again and sends the full and the available geometry through the same conversion.
 */
#include "platform/ui/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace pim {

// Compares the numbers exactly, because QRectF's own == tolerates tiny differences.
bool Screen::operator==(const Screen& other) const {
    auto same = [](const QRectF& a, const QRectF& b) {
        return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
    };
    return same(frame, other.frame) && same(visibleFrame, other.visibleFrame);
}

// The rectangle's bottom edge gives the new y, since the origin is the lower-left corner once y
// points up. On a 1920 by 1080 primary at 0,0, a rectangle at y 100 with height 50 gets 1080 - 150
// = 930, and a 1080-high screen directly above, at Qt y -1080, gets 1080.
QRectF Screens::fromQt(const QRectF& qtRect, const QRectF& primaryGeometry) {
    const double primaryBottom = primaryGeometry.y() + primaryGeometry.height();
    return QRectF(qtRect.x() - primaryGeometry.x(), primaryBottom - (qtRect.y() + qtRect.height()),
                  qtRect.width(), qtRect.height());
}

// The same subtraction undoes itself: 1080 - (930 + 50) gives back 100.
QRectF Screens::toQt(const QRectF& rect, const QRectF& primaryGeometry) {
    const double primaryBottom = primaryGeometry.y() + primaryGeometry.height();
    return QRectF(rect.x() + primaryGeometry.x(), primaryBottom - (rect.y() + rect.height()), rect.width(),
                  rect.height());
}

// A point has no height to take off, so Qt y 100 becomes 980 on that primary.
QPointF Screens::fromQt(const QPointF& qtPoint, const QRectF& primaryGeometry) {
    return QPointF(qtPoint.x() - primaryGeometry.x(),
                   primaryGeometry.y() + primaryGeometry.height() - qtPoint.y());
}

QPointF Screens::toQt(const QPointF& point, const QRectF& primaryGeometry) {
    return QPointF(point.x() + primaryGeometry.x(),
                   primaryGeometry.y() + primaryGeometry.height() - point.y());
}

namespace {

// Qt's screens, converted at each read so that changes in the display layout show at once.
class QtScreens final : public Screens {
  public:
    std::vector<Screen> screens() const override {
        std::vector<Screen> result;
        // Screens exist only under a GUI application; with a plain QCoreApplication or none, the
        // answer is an empty list.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return result;
        }
        const QList<QScreen*> list = QGuiApplication::screens();
        if (list.isEmpty()) {
            return result;
        }
        const QRectF primary = QGuiApplication::primaryScreen()
                                   ? QRectF(QGuiApplication::primaryScreen()->geometry())
                                   : QRectF(list.front()->geometry());
        // Qt lists the primary screen first; keep that order.
        for (QScreen* screen : list) {
            result.push_back(convert(screen, primary));
        }
        return result;
    }

    std::optional<Screen> mainScreen() const override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return std::nullopt;
        }
        QScreen* primaryScreen = QGuiApplication::primaryScreen();
        if (!primaryScreen) {
            return std::nullopt;
        }
        QScreen* screen = primaryScreen;
        // Qt's focus window is one of this application's own, so while another application has the
        // keyboard this is null and the primary screen is used.
        if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus->screen()) {
            screen = focus->screen();
        }
        return convert(screen, QRectF(primaryScreen->geometry()));
    }

  private:
    static Screen convert(QScreen* screen, const QRectF& primary) {
        return Screen{fromQt(QRectF(screen->geometry()), primary),
                      fromQt(QRectF(screen->availableGeometry()), primary)};
    }
};

}  // namespace

Screens& Screens::shared() {
    static QtScreens screens;
    return screens;
}

}  // namespace pim
