#include "dashboard/widgets/SceneCard.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "companion/CompanionView.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/DropShadow.h"

namespace pim {

namespace {

const QColor& skyStart() {
    static const QColor colour = QColor::fromRgbF(0.67f, 0.79f, 0.75f);
    return colour;
}
const QColor& sun() {
    static const QColor colour = QColor::fromRgbF(0.94f, 0.92f, 0.75f);
    return colour;
}
const QColor& lightHill() {
    static const QColor colour = QColor::fromRgbF(0.66f, 0.76f, 0.65f);
    return colour;
}
const QColor& darkHill() {
    static const QColor colour = QColor::fromRgbF(0.47f, 0.62f, 0.52f);
    return colour;
}

QPainterPath cardShape(const QRectF& bounds) {
    QPainterPath path;
    path.addRoundedRect(bounds, SceneCard::cornerRadius, SceneCard::cornerRadius);
    return path;
}

// An ellipse `width` by `height` centred at `centre`, turned `degrees` clockwise.
void fillTurnedEllipse(QPainter& painter, QPointF centre, double width, double height, double degrees,
                       const QColor& colour) {
    painter.save();
    painter.translate(centre);
    painter.rotate(degrees);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(-width / 2, -height / 2, width, height));
    painter.restore();
}

}  // namespace

// The band along the bottom edge: heading over note on translucent surface.
class SceneCard::Panel : public QWidget {
  public:
    explicit Panel(QWidget* parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card's rounded outline, in this widget's coordinates.
        const QRectF card(QPointF(-x(), -y()), QSizeF(parentWidget()->size()));
        QColor fill = Palette::surface();
        fill.setAlphaF(0.91f);
        painter.setClipPath(cardShape(card));
        painter.fillRect(rect(), fill);
    }
};

// The 1-point outline, drawn over everything inside the card.
class SceneCard::Border : public QWidget {
  public:
    explicit Border(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::outlineColor(), 1));
        painter.setBrush(Qt::NoBrush);
        const double radius = SceneCard::cornerRadius - 0.5;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

SceneCard::SceneCard(const QString& heading, const QString& note, const MascotArtwork& artwork,
                     std::optional<double> scale, QWidget* parent)
    : QWidget(parent), artwork_(artwork), scale_(scale) {
    setObjectName(QStringLiteral("sceneCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    companion_ = artwork_.makeView(this);
    companion_->setObjectName(QStringLiteral("sceneCompanion"));
    QColor shade = Palette::forest();
    shade.setAlphaF(0.18f);
    auto* shadow = new DropShadow(companion_, shade, 4, QPointF(0, 3));
    companion_->setGraphicsEffect(shadow);
    companion_->setReusesSleepFrames(true);  // the shadow draws it onto clear pixels first
    shadow->setSourceFrame([view = QPointer<CompanionView>(companion_)] {
        return view ? view->reusedSleepFrameKey() : std::nullopt;
    });

    panel_ = new Panel(this);
    panel_->setObjectName(QStringLiteral("scenePanel"));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    heading_ =
        Styles::label(heading, Styles::font(TextStyle::title3, QFont::DemiBold, true), std::nullopt, true);
    heading_->setObjectName(QStringLiteral("sceneHeading"));
    note_ = Styles::label(note, Styles::font(TextStyle::caption, QFont::Medium), std::nullopt, true);
    note_->setObjectName(QStringLiteral("sceneNote"));
    layout->addWidget(heading_);
    layout->addWidget(note_);

    border_ = new Border(this);
    border_->raise();
    placeChildren();
}

void SceneCard::setContent(const QString& heading, const QString& note, Pose pose,
                           std::optional<double> scale) {
    // Placing the parts measures the texts: nothing to do for the same content.
    if (heading_->text() == heading && note_->text() == note && artwork_.pose == pose && scale_ == scale) {
        return;
    }
    if (heading_->text() != heading) {
        heading_->setText(heading);
    }
    if (note_->text() != note) {
        note_->setText(note);
    }
    scale_ = scale;
    setArtwork(MascotArtwork{pose, artwork_.fur, artwork_.accessory});
    // Pose and scale move the companion; the texts may change the panel's height.
    placeChildren();
}

void SceneCard::setArtwork(const MascotArtwork& artwork) {
    const bool moved = artwork.pose != artwork_.pose;
    artwork_ = artwork;
    artwork_.updateView(*companion_);
    if (moved) {
        placeChildren();
    }
}

QString SceneCard::heading() const {
    return heading_->text();
}

QString SceneCard::note() const {
    return note_->text();
}

QRectF SceneCard::companionFrame(const QSizeF& size, Pose pose, std::optional<double> scale) {
    const double w = size.width();
    const double h = size.height();
    const double side = std::min(0.88 * h, 0.78 * w) * scale.value_or(1);
    double y = 0.42 * h;
    if (scale) {
        // Scaled companions stand on the hills, a napping one a little lower.
        y = 0.76 * h - side * (pose == Pose::nap ? 0.43 : 0.39);
    }
    return QRectF(0.54 * w - side / 2, y - side / 2, side, side);
}

QSize SceneCard::sizeHint() const {
    return QSize(420, 266);
}

QSize SceneCard::minimumSizeHint() const {
    return QSize(160, 140);
}

void SceneCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void SceneCard::placeChildren() {
    const QRectF frame = companionFrame(QSizeF(size()), artwork_.pose, scale_);
    companion_->setGeometry(frame.toAlignedRect());
    const int panelHeight = panel_->layout()->hasHeightForWidth() ? panel_->layout()->heightForWidth(width())
                                                                  : panel_->sizeHint().height();
    panel_->setGeometry(0, height() - panelHeight, width(), panelHeight);
    border_->setGeometry(rect());
    border_->raise();
}

void SceneCard::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(cardShape(QRectF(rect())));
    // A frame of the companion's animation redraws the scene behind it; in
    // bands of rows, no fill is large enough for Qt to hand it to its thread pool.
    const QRect changed = event->region().boundingRect();
    if (changed.height() <= DropShadow::kBandRows || changed.width() >= width()) {
        paintScene(painter);
        return;
    }
    for (int top = changed.top(); top <= changed.bottom(); top += DropShadow::kBandRows) {
        painter.save();
        painter.setClipRect(QRect(changed.left(), top, changed.width(), DropShadow::kBandRows),
                            Qt::IntersectClip);
        paintScene(painter);
        painter.restore();
    }
}

void SceneCard::paintScene(QPainter& painter) const {
    const double w = width();
    const double h = height();
    QLinearGradient sky(QPointF(0, 0), QPointF(w, h));
    sky.setColorAt(0, skyStart());
    sky.setColorAt(1, Palette::meadow());
    painter.fillRect(rect(), sky);

    const double sunSide = 0.37 * h;
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun());
    painter.drawEllipse(QRectF(0.73 * w - sunSide / 2, 0.28 * h - sunSide / 2, sunSide, sunSide));

    fillTurnedEllipse(painter, QPointF(0.69 * w, 0.85 * h), 1.27 * w, 0.58 * h, -14, lightHill());
    fillTurnedEllipse(painter, QPointF(0.32 * w, 1.04 * h), 1.15 * w, 0.61 * h, 11, darkHill());
}

}  // namespace pim
