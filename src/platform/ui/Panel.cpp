/*
 * Keeps a window's exact fractional y-up frame beside the whole-number geometry Qt holds for it.
 * setFrame stores both, and frame() returns the exact one only while Qt's geometry still equals
 * the stored one; after a move from outside it converts Qt's geometry instead. Origin changes and
 * the screen search start from frame(), so a run of small moves does not lose its fractions to
 * rounding.
 */
#include "platform/ui/Panel.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace pim {

namespace {

// Rounds the edges rather than the size, so that rectangles sharing an edge still share it
// afterwards. With x 0.4 and width 10.2 the edges go to 0 and 11, a width of 11, where rounding
// the width alone would give 10.
QRect rounded(const QRectF& rect) {
    const int x = static_cast<int>(std::lround(rect.x()));
    const int y = static_cast<int>(std::lround(rect.y()));
    const int right = static_cast<int>(std::lround(rect.x() + rect.width()));
    const int bottom = static_cast<int>(std::lround(rect.y() + rect.height()));
    return QRect(x, y, std::max(0, right - x), std::max(0, bottom - y));
}

}  // namespace

Panel::Panel(const QRectF& contentRect) : QWidget(nullptr) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setFrame(contentRect);
}

QRectF Panel::primaryGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

QRectF Panel::frame() const {
    // Something else (the window manager, say) moved us: report where we really are.
    if (geometry() != appliedGeometry_) {
        return Screens::fromQt(QRectF(geometry()), primaryGeometry());
    }
    return frame_;
}

void Panel::setFrame(const QRectF& frame, bool display) {
    frame_ = frame;
    appliedGeometry_ = rounded(Screens::toQt(frame, primaryGeometry()));
    setGeometry(appliedGeometry_);
    // Reads back what Qt accepted, since a widget may adjust the request, for example to its
    // minimum size. Without this, frame() would take the adjustment for an outside move and stop
    // returning the exact frame.
    appliedGeometry_ = geometry();
    if (display && isVisible()) {
        repaint();
    }
}

void Panel::setOrigin(const QPointF& origin) {
    // Asks frame() rather than frame_, so a size changed from outside is kept instead of being
    // reset.
    const QRectF current = frame();
    setFrame(QRectF(origin, current.size()));
}

void Panel::setContentView(QWidget* view) {
    if (content_ == view) {
        return;
    }
    // The panel owns its view, so the old one goes here. If it was already deleted elsewhere, the
    // QPointer is null and the delete does nothing.
    delete content_;
    content_ = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void Panel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
    }
}

void Panel::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse_) {
        return;
    }
    ignoresMouse_ = ignores;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    // Only the window flag lets clicks reach the windows below. Changing it
    // through QWidget would hide and re-create the window, so tell the native
    // window directly and keep the widget's record in step.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowTransparentForInput, ignores);
    if (QWindow* native = windowHandle()) {
        overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void Panel::orderFrontWithoutActivating() {
    if (!isVisible()) {
        show();
    }
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
    }
}

void Panel::orderOut() {
    hide();
}

QPointF Panel::originOf(const QWidget* window) {
    if (const auto* panel = qobject_cast<const Panel*>(window)) {
        return panel->origin();
    }
    const QRectF frame = Screens::fromQt(QRectF(window->geometry()), primaryGeometry());
    return QPointF(frame.x(), frame.y());
}

void Panel::setOriginOf(QWidget* window, const QPointF& origin) {
    if (auto* panel = qobject_cast<Panel*>(window)) {
        panel->setOrigin(origin);
        return;
    }
    // The origin given is the lower-left corner but move() takes the top-left one, so the window's
    // height has to enter the conversion.
    const QRectF target(origin, QSizeF(window->size()));
    window->move(rounded(Screens::toQt(target, primaryGeometry())).topLeft());
}

std::optional<Screen> Panel::panelScreen(const Screens& screens) const {
    const QRectF mine = frame();
    std::optional<Screen> best;
    // Starting at 0 with a strict comparison means a screen without overlap cannot win, and on a
    // tie the earlier screen stays. A panel 100 by 50 with 70 of its width on one screen and 30 on
    // the next scores 3500 against 1500.
    double bestArea = 0;
    for (const Screen& screen : screens.screens()) {
        const QRectF overlap = screen.frame.intersected(mine);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace pim
