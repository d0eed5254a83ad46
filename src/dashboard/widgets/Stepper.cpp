/*
 * Lays out a label beside a joined pair of buttons and turns clicks into requests for a new value.
 * A click runs increment() or decrement(), which work out the next value and emit it without
 * storing it. value_ changes only in setValue(), which also refreshes the buttons' enabled state.
 * Until the owner calls setValue(), repeated clicks therefore emit the same number again.
 */
#include "dashboard/widgets/Stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/LabelText.h"

namespace pim {

namespace {

QToolButton* stepButton(const QString& text, const QString& name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(false);
    button->setFixedSize(22, 20);
    button->setFont(Styles::systemFont(13, QFont::DemiBold));
    return button;
}

}  // namespace

// value_ starts at 0 whatever the range, so a range of 1 to 10 begins just below its minimum until
// setValue() is called. minimum must not exceed maximum, as std::clamp requires.
Stepper::Stepper(std::int64_t minimum, std::int64_t maximum, std::int64_t step, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    label_ = Styles::label(QString(), Styles::font(TextStyle::body));
    layout->addWidget(label_, 1, Qt::AlignVCenter);

    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("stepperButtons"));
    auto* pair = new QHBoxLayout(buttons);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(0);
    down_ = stepButton(QStringLiteral("\u2212"), QStringLiteral("decrement"));
    up_ = stepButton(QStringLiteral("+"), QStringLiteral("increment"));
    const QString look =
        QStringLiteral(
            "QToolButton { background: %1; color: %2; border: 1px solid %3; }"
            "QToolButton:pressed { background: %4; }"
            "QToolButton:disabled { color: %5; }")
            .arg(Palette::surface().name(), Palette::ink().name(), Palette::outlineColor().name(),
                 Palette::meadow().name(), Palette::outlineColor().darker(130).name());
    down_->setStyleSheet(look + QStringLiteral("QToolButton { border-top-left-radius: 6px;"
                                               " border-bottom-left-radius: 6px; }"));
    // With no spacing between the buttons, the left border is dropped here so that down_'s right
    // border serves as the single divider.
    up_->setStyleSheet(look + QStringLiteral("QToolButton { border-left: none; border-top-right-radius: 6px;"
                                             " border-bottom-right-radius: 6px; }"));
    pair->addWidget(down_);
    pair->addWidget(up_);
    layout->addWidget(buttons, 0, Qt::AlignVCenter);

    connect(down_, &QToolButton::clicked, this, &Stepper::decrement);
    connect(up_, &QToolButton::clicked, this, &Stepper::increment);
    updateButtons();
}

void Stepper::setLabel(const QString& text) {
    LabelText::set(label_, text);
    setAccessibleName(text);
}

QString Stepper::labelText() const {
    return label_->text();
}

void Stepper::setValue(std::int64_t value) {
    value_ = value;
    updateButtons();
}

std::int64_t Stepper::incremented() const {
    if (value_ >= maximum_) {
        return value_;
    }
    // Clamping shortens the last step and pulls an outside value in: with range 0 to 10 and step
    // 4, 8 gives 12 and then 10, while -20 gives -16 and then 0.
    return std::clamp(value_ + step_, minimum_, maximum_);
}

std::int64_t Stepper::decremented() const {
    if (value_ <= minimum_) {
        return value_;
    }
    return std::clamp(value_ - step_, minimum_, maximum_);
}

void Stepper::increment() {
    const std::int64_t next = incremented();
    // At the range's end next equals value_, so a direct call there stays silent too, not just a
    // click on the disabled button.
    if (next != value_) {
        emit stepped(next);
    }
}

void Stepper::decrement() {
    const std::int64_t next = decremented();
    if (next != value_) {
        emit stepped(next);
    }
}

void Stepper::updateButtons() {
    // A value beyond one end disables the button leading further out and keeps the one leading
    // back.
    up_->setEnabled(value_ < maximum_);
    down_->setEnabled(value_ > minimum_);
}

}  // namespace pim
