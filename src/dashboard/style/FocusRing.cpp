/*
 * Draws one outline around the focused control while the user navigates by keyboard. An
 * application-wide event filter keeps the keyboard flag, and both a change of that flag and a move
 * of the focus lead to Follower::place, which drops, keeps or creates the ring. The ring is a
 * child of an ancestor of the control, not of the control itself, so it watches the widgets in
 * between and moves with them. FocusRing::install must have run once with an application in
 * existence; until then nothing is ringed and the static queries answer false or null.
 */
#include "dashboard/style/FocusRing.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"

namespace pim {

namespace {

// Corner radius of the control itself; paintEvent widens it for the ring. Tool buttons, combo
// boxes and line edits take the last value.
double cornerRadius(const QWidget* control) {
    if (qobject_cast<const PimButton*>(control)) {
        return PimButtonStyle::cornerRadius;
    }
    if (qobject_cast<const LinkButton*>(control)) {
        return 4;
    }
    return 6;
}

// Sees the application's key and mouse presses and the focus moving; puts the
// one ring where it belongs.
class Follower : public QObject {
  public:
    Follower() {
        qApp->installEventFilter(this);
        // Covers focus changes made by code as well as by keys; place reads the current focus
        // itself, so the arguments are not needed.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) { place(); });
    }

    bool keyboard = false;
    // Clears itself when the ring is destroyed along with its host, so place then simply makes a
    // new one.
    QPointer<FocusRing> ring;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                // Other keys, such as letters typed into a field, do not change the mode.
                if (!keyboard && isNavigationKey(static_cast<QKeyEvent*>(event)->key())) {
                    keyboard = true;
                    // Focus may stay where it is (a key that moves nothing): show it there.
                    QMetaObject::invokeMethod(
                        this, [this] { place(); }, Qt::QueuedConnection);
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (keyboard) {
                    keyboard = false;
                    // Queued so that place runs after the press has been handled and the focus has
                    // settled.
                    QMetaObject::invokeMethod(
                        this, [this] { place(); }, Qt::QueuedConnection);
                }
                break;
            default:
                break;
        }
        // The base class returns false, so the presses are only observed and still reach their
        // widgets.
        return QObject::eventFilter(watched, event);
    }

    void place();
};

Follower*& follower() {
    static Follower* made = nullptr;
    return made;
}

}  // namespace

bool isNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        default:
            return false;
    }
}

namespace {

// The nearest ancestor with room for the ring around `control`, so that a
// parent hugging the control does not clip it; never beyond the window.
QWidget* hostFor(QWidget* control) {
    QWidget* host = control->parentWidget();
    // In the control's coordinates: a control of 100 by 30 wants the rectangle from (-3, -3) with
    // size 106 by 36. If it sits at (0, 0) in its parent, that does not fit and the search moves
    // up.
    const QRect wanted(QPoint(-FocusRing::kOutset, -FocusRing::kOutset),
                       control->size() + QSize(2 * FocusRing::kOutset, 2 * FocusRing::kOutset));
    while (host && !host->isWindow() &&
           !host->rect().contains(QRect(control->mapTo(host, wanted.topLeft()), wanted.size()))) {
        host = host->parentWidget();
    }
    return host;
}

}  // namespace

FocusRing::FocusRing(QWidget* control) : QWidget(hostFor(control)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The host must already be the parent here, because setControl stops its walk at parentWidget.
    setControl(control);
    follow();
}

void FocusRing::install() {
    if (!follower() && qApp) {
        follower() = new Follower;
        follower()->setParent(qApp);
    }
}

bool FocusRing::keyboardNavigation() {
    return follower() && follower()->keyboard;
}

QWidget* FocusRing::ringedControl() {
    // A ring can exist but be hidden, for instance while its control is hidden.
    if (!follower() || !follower()->ring || follower()->ring->isHidden()) {
        return nullptr;
    }
    return follower()->ring->control();
}

bool FocusRing::draws(const QWidget* widget) {
    return qobject_cast<const PimButton*>(widget) || qobject_cast<const LinkButton*>(widget) ||
           qobject_cast<const QToolButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget);
}

void Follower::place() {
    QWidget* focus = QApplication::focusWidget();
    // A control without a parent has no widget that could hold the ring.
    const bool wanted = keyboard && focus && focus->parentWidget() && FocusRing::draws(focus);
    if (ring && (!wanted || ring->control() != focus)) {
        // Letting go of the control removes the event filters, so no late event can show the old
        // ring before deleteLater takes effect. A ring is not reused for another control, since
        // its host was chosen for the first one.
        ring->setControl(nullptr);
        ring->hide();
        ring->deleteLater();
        ring = nullptr;
    }
    if (!wanted) {
        return;
    }
    if (!ring) {
        ring = new FocusRing(focus);
    }
    ring->follow();
}

void FocusRing::setControl(QWidget* control) {
    // The control and its ancestors below the ring's own parent: any of them
    // moving moves the control in the ring's coordinates.
    for (QWidget* widget = control_; widget && widget != parentWidget(); widget = widget->parentWidget()) {
        widget->removeEventFilter(this);
    }
    // The old chain has to be released before this assignment, as it is found by walking up from
    // control_.
    control_ = control;
    for (QWidget* widget = control_; widget && widget != parentWidget(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
    }
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWidgetType()) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::follow() {
    if (!control_ || !control_->isVisible() || !parentWidget()) {
        hide();
        return;
    }
    const QRect control(control_->mapTo(parentWidget(), QPoint(0, 0)), control_->size());
    // A control at (20, 10) of 80 by 26 gives a ring at (17, 7) of 86 by 32.
    setGeometry(control.adjusted(-kOutset, -kOutset, kOutset, kOutset));
    show();
    // Siblings created later would otherwise cover the ring.
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!control_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = kWidth / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The pen runs 1 pixel inside the widget's edge, which is 2 pixels outside the control, so the
    // radius grows by 2 to stay parallel: 4 becomes 6 for a link. A gap of 1 pixel remains between
    // control and stroke.
    const double radius = cornerRadius(control_) + kOutset - inset;
    painter.setPen(QPen(Palette::forest(), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, radius, radius);
}

}  // namespace pim
