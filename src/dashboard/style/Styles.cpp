/*
 * Provides the fonts, labels, cards and self-painted buttons and symbols that pages are assembled
 * from. The Styles functions return plain Qt widgets that are set up once, while the classes below
 * them paint themselves from Palette colours and font metrics. Button sizes come from sizeHint
 * under a fixed size policy, so sizeHint and paintEvent have to measure text and symbol the same
 * way. Symbols all pass through Styles::drawSymbol, which fits and flips them. Creating either
 * kind of button also starts the focus ring's follower.
 */
#include "dashboard/style/Styles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dashboard/style/FocusRing.h"
#include "dashboard/style/Palette.h"
#include "platform/ui/Symbols.h"

namespace pim {

namespace {

constexpr double kCardRadius = 14;
constexpr double kCardPadding = 15;
constexpr double kLabelGap = 5;  // between a button's symbol and its title

// A rounded rectangle whose 1-point stroke lies wholly inside `rect`.
QPainterPath insetRoundedRect(const QRectF& rect, double radius, double lineWidth) {
    QPainterPath path;
    const double inset = lineWidth / 2;
    // For a line width of 1 the path moves in by 0.5 and a radius of 14 becomes 13.5, which keeps
    // the stroke's outer edge on the rectangle's own corner curve.
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    return path;
}

// Adding the content to the layout makes it a child of the card, so it is deleted with the card.
class Card : public QWidget {
  public:
    Card(QWidget* content, const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {
        auto* layout = new QVBoxLayout(this);
        const int padding = int(kCardPadding);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->setSpacing(0);
        layout->addWidget(content);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        // The fill covers the full shape first and the outline goes on top of its rim; the other
        // way round the fill would hide the outline.
        painter.fillPath(shape, fill_);
        painter.setPen(QPen(Palette::outlineColor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(insetRoundedRect(QRectF(rect()), kCardRadius, 1));
    }

  private:
    QColor fill_;
};

// Largest rectangle with the proportions of natural that fits in box, centred. A 20 by 10 picture
// in a 16 by 16 box gets the factor 0.8 and becomes 16 by 8, with 4 free above and below.
QRectF fitted(const QSizeF& natural, const QRectF& box) {
    // True when either side is zero or less, which would make the divisions below meaningless.
    if (natural.isEmpty()) {
        return box;
    }
    const double factor = std::min(box.width() / natural.width(), box.height() / natural.height());
    const QSizeF size = natural * factor;
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

constexpr char kHeaderProperty[] = "pimAccessibilityHeader";

// Reports a marked label as a heading to assistive technology.
class HeaderAccessible : public QAccessibleWidget {
  public:
    explicit HeaderAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}
    QString text(QAccessible::Text kind) const override {
        // The plain widget interface does not know a QLabel's text, so the name is read from the
        // label; reading it on each request keeps it right after setText.
        if (kind == QAccessible::Name) {
            return static_cast<QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// Qt offers this factory objects of many kinds. Returning null passes an object on to the next
// factory, so unmarked labels keep their usual interface.
QAccessibleInterface* headerFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kHeaderProperty).toBool()) {
        return new HeaderAccessible(label);
    }
    return nullptr;
}

}  // namespace

namespace Styles {

void markAsHeader(QLabel* label) {
    // The widgets' own factory may have been installed since; the newest is
    // asked first, so ours goes to the end again.
    QAccessible::removeFactory(headerFactory);
    QAccessible::installFactory(headerFactory);
    // Must be set before the query below: a query that has to create the interface runs
    // headerFactory, which looks at this property.
    label->setProperty(kHeaderProperty, true);
    // An interface made before the mark would stay cached as plain text.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(label);
    // Once the old interface is deleted, the next query builds a fresh one with the heading role.
    if (existing && existing->role() != QAccessible::Heading) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

bool isHeader(const QWidget* widget) {
    // A widget that was never marked has no such property, and the empty variant converts to
    // false.
    return widget->property(kHeaderProperty).toBool();
}

// Size and tracking are in pixels. The size is rounded to a whole number and kept at 1 or more,
// because QFont rejects a pixel size of zero or less. The serif choice replaces the system font
// entirely, so it has to come before size and weight are set.
QFont systemFont(double size, QFont::Weight weight, bool serif, double tracking) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (serif) {
        font = QFont(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    }
    // Points are logical pixels here, as on the platform the sizes come from.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    if (tracking != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    }
    return font;
}

// Maps a text style to a pixel size and a standard weight; a given weight wins over the standard
// one. The headline style alone is 13 DemiBold, while caption with DemiBold passed in gives 10
// DemiBold.
QFont font(TextStyle style, std::optional<QFont::Weight> weight, bool serif) {
    double size = 13;
    QFont::Weight standard = QFont::Normal;
    switch (style) {
        case TextStyle::title:
            size = 22;
            break;
        case TextStyle::title3:
            size = 15;
            break;
        case TextStyle::headline:
            size = 13;
            standard = QFont::DemiBold;
            break;
        case TextStyle::body:
            size = 13;
            break;
        case TextStyle::subheadline:
            size = 11;
            break;
        case TextStyle::caption:
            size = 10;
            break;
    }
    return systemFont(size, weight.value_or(standard), serif);
}

// Sets three roles because labels, text fields and buttons each read a different one. Setting a
// role this way covers the disabled and inactive groups too, so the widget does not grey its text
// by itself. The other roles are kept from the current palette.
void setForeground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, std::optional<QColor> colour, bool wraps,
              QWidget* parent) {
    auto* label = new QLabel(parent);
    // Texts come from string tables, records and the user: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(wraps);
    // Without a colour the label follows the palette of whatever parent it ends up in.
    if (colour) {
        setForeground(label, *colour);
    }
    return label;
}

QWidget* card(QWidget* content, const QColor& fill, QWidget* parent) {
    return new Card(content, fill, parent);
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* heading(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QLabel* titleLabel = label(title, systemFont(34, QFont::Medium, true, -1.1));
    markAsHeader(titleLabel);
    titleLabel->setObjectName(QStringLiteral("headingTitle"));
    QLabel* subtitleLabel = label(subtitle, font(TextStyle::subheadline), Palette::muted(), true);
    subtitleLabel->setObjectName(QStringLiteral("headingSubtitle"));
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);
    return box;
}

QWidget* metric(const QString& value, const QString& labelText, QWidget* parent) {
    // Made without a parent because the card at the end adopts it; only the card goes to the
    // caller's parent.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QLabel* valueLabel = label(value, font(TextStyle::title, std::nullopt, true));
    valueLabel->setObjectName(QStringLiteral("metricValue"));
    QLabel* captionLabel = label(labelText, font(TextStyle::caption, QFont::DemiBold), Palette::muted());
    captionLabel->setObjectName(QStringLiteral("metricLabel"));
    layout->addWidget(valueLabel);
    layout->addWidget(captionLabel);
    return card(box, Palette::meadow(), parent);
}

void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour) {
    const std::optional<SymbolImage> image = Symbols::image(name, colour);
    // A name that yields no image draws nothing and reports nothing.
    if (!image || rect.isEmpty()) {
        return;
    }
    const QRectF target = fitted(image->size(), rect);
    painter.save();
    // The symbol set draws into y-up painters; mirror about the target's middle.
    painter.translate(0, target.top() + target.bottom());
    // Together with the shift above, y becomes top + bottom - y. With a target from 10 to 30, 10
    // turns into 30 and 30 into 10, so the picture is flipped but stays in its rectangle.
    painter.scale(1, -1);
    image->draw(painter, target);
    painter.restore();
}

}  // namespace Styles

// ---- PimButtonStyle

QFont PimButtonStyle::font() {
    return Styles::systemFont(12, QFont::DemiBold);
}

QMargins PimButtonStyle::padding() {
    return QMargins(12, 7, 12, 7);
}

QColor PimButtonStyle::foreground() const {
    return primary ? QColor(Qt::white) : Palette::ink();
}

QColor PimButtonStyle::background() const {
    return primary ? Palette::forest() : Palette::surface();
}

QColor PimButtonStyle::border() const {
    return primary ? Palette::forest() : Palette::outlineColor();
}

// The factors multiply, so a style that is both pressed and disabled gives 0.72 * 0.55, about 0.4.
double PimButtonStyle::opacity(bool pressed) const {
    return (pressed ? 0.72 : 1.0) * (isEnabled ? 1.0 : 0.55);
}

void PimButtonStyle::paintBody(QPainter& painter, const QRectF& rect, bool pressed) const {
    painter.save();
    // Multiplies into the painter's own opacity rather than replacing it, so a caller's fading
    // still counts.
    painter.setOpacity(painter.opacity() * opacity(pressed));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, background());
    painter.setPen(QPen(border(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(insetRoundedRect(rect, cornerRadius, 1));
    painter.restore();
}

// ---- PimButton

PimButton::PimButton(const QString& title, bool primary, QWidget* parent)
    : QPushButton(title, parent), primary_(primary) {
    FocusRing::install();
    setFont(PimButtonStyle::font());
    // The layout gives the button just its sizeHint, so whatever changes the text or symbol has to
    // lead to updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

void PimButton::setPrimary(bool primary) {
    if (primary_ != primary) {
        primary_ = primary;
        // Only colours depend on this flag, so a repaint is enough and the layout is left alone.
        update();
    }
}

void PimButton::setSymbol(const QString& name) {
    if (symbol_ != name) {
        symbol_ = name;
        // The symbol counts in the width, so the layout must ask for the size again.
        updateGeometry();
        update();
    }
}

// A symbol takes a square as wide as the line is high, plus the gap if there is a title. With a
// text of 60, a line height of 15 and a symbol, the width is 60 + 15 + 5 + 24 = 104 and the height
// 15 + 14 = 29.
QSize PimButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins padding = PimButtonStyle::padding();
    const double lineHeight = std::ceil(metrics.height());
    double width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (!symbol_.isEmpty()) {
        width += lineHeight + (text().isEmpty() ? 0 : kLabelGap);
    }
    return QSize(int(std::ceil(width)) + padding.left() + padding.right(),
                 int(lineHeight) + padding.top() + padding.bottom());
}

void PimButton::paintEvent(QPaintEvent*) {
    const PimButtonStyle style = buttonStyle();
    const double ratio = devicePixelRatioF();
    // One layer for body and label, so the two opacities act on the whole
    // button at once rather than on body and label apart.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The image holds device pixels, but with the ratio set the painter works in logical ones: a
    // 100 by 29 button at ratio 2 uses 200 by 58 pixels and the same coordinates.
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The surrounding block ends this painter before the layer is drawn onto the widget.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        PimButtonStyle opaque = style;
        // Enabled and not pressed means opacity 1, so the body enters the layer at full strength.
        // The real state is applied once, when the layer is drawn; otherwise a disabled body would
        // fade twice.
        opaque.isEnabled = true;
        opaque.paintBody(painter, QRectF(rect()), false);

        const QFontMetricsF metrics(font());
        const double lineHeight = std::ceil(metrics.height());
        const double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
        const double symbolWidth = symbol_.isEmpty() ? 0 : lineHeight;
        const double gap = (!symbol_.isEmpty() && !text().isEmpty()) ? kLabelGap : 0;
        // Centres symbol, gap and text as one group. At the hinted width of 104 with 80 of
        // content, x is 12, the left padding.
        double x = (width() - (symbolWidth + gap + textWidth)) / 2;
        const double top = (height() - lineHeight) / 2;
        if (!symbol_.isEmpty()) {
            Styles::drawSymbol(painter, symbol_, QRectF(x, top + 1, symbolWidth, lineHeight - 2),
                               style.foreground());
            x += symbolWidth + gap;
        }
        if (!text().isEmpty()) {
            painter.setFont(font());
            painter.setPen(style.foreground());
            // The extra pixel is slack for rounding at the end of the text. No mnemonic flag is
            // passed, so an ampersand in the title is drawn as a character, as sizeHint measured
            // it.
            painter.drawText(QRectF(x, top, textWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             text());
        }
    }
    QPainter painter(this);
    painter.setOpacity(style.opacity(isDown()));
    painter.drawImage(QPointF(0, 0), layer);
}

// ---- LinkButton

LinkButton::LinkButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    FocusRing::install();
    setFont(Styles::font(TextStyle::caption, QFont::DemiBold));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Small allowances around the text: an advance of 50.3 and a line height of 12 give 53 by 16.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())) + 4);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor colour = Palette::forest();
    // Tested before the pressed state, so a disabled link looks disabled even if it is still
    // marked as down.
    if (!isEnabled()) {
        colour.setAlphaF(0.45f);
    } else if (isDown()) {
        colour.setAlphaF(0.65f);
    }
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect(), textFlags(), text());
}

// ---- SymbolView

SymbolView::SymbolView(const QString& name, const QColor& colour, double side, QWidget* parent)
    : QWidget(parent), name_(name), colour_(colour), side_(side) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Presses go through to the widget beneath, so a symbol laid over a clickable parent does not
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(const QString& name) {
    if (name_ != name) {
        name_ = name;
        // The size depends on side_ alone, so a new name needs no new layout.
        update();
    }
}

void SymbolView::setColour(const QColor& colour) {
    if (colour_ != colour) {
        colour_ = colour;
        update();
    }
}

QSize SymbolView::sizeHint() const {
    const int side = int(std::ceil(side_));
    return QSize(side, side);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour means following the palette, read at each paint so that a later palette
    // change is picked up.
    const QColor colour = colour_.isValid() ? colour_ : palette().color(QPalette::WindowText);
    Styles::drawSymbol(painter, name_, QRectF(rect()), colour);
}

// ---- SymbolLabel

SymbolLabel::SymbolLabel(const QString& title, const QString& symbol, const QFont& font, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Slightly less than the line height, rounded up: a font height of 15 gives 14.25 and so 15.
    const double side = std::ceil(QFontMetricsF(font).height() * 0.95);
    // The invalid colour here and the missing one for the title let both take their colour from
    // this widget's palette, so setForeground on the SymbolLabel recolours the pair.
    symbol_ = new SymbolView(symbol, QColor(), side, this);
    title_ = Styles::label(title, font, std::nullopt, false, this);
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    // The stretch gives the title all width left over by the symbol.
    layout->addWidget(title_, 1, Qt::AlignVCenter);
}

void SymbolLabel::setTitle(const QString& title) {
    if (title_->text() != title) {
        title_->setText(title);
    }
}

}  // namespace pim
