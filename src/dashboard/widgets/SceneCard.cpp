#include "dashboard/widgets/SceneCard.h"

#include <sys/mman.h>

#include <QBackingStore>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "platform/ui/MediaClock.h"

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

QColor shade() {
    QColor colour = Palette::forest();
    colour.setAlphaF(0.18f);
    return colour;
}

// The 1-point outline inside the card's rounded rectangle, in card coordinates.
void strokeOutline(QPainter& painter, const QSize& card) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::outlineColor(), 1));
    painter.setBrush(Qt::NoBrush);
    const double radius = SceneCard::cornerRadius - 0.5;
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(card)).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                            radius);
}

// Whether `painter` draws into the window's backing store, not a picture.
bool onScreen(QPainter& painter, const QWidget& widget) {
    QBackingStore* store = widget.window()->backingStore();
    return store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
}

// An image in pages of its own: dropped, its memory goes back to the system
// at once instead of staying behind in the heap.
QImage pagedImage(const QSize& size) {
    struct Pages {
        void* data;
        std::size_t bytes;
    };
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    if (bytes == 0) {
        return QImage();
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return QImage();
    }
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine,
        QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            const auto* pages = static_cast<Pages*>(info);
            munmap(pages->data, pages->bytes);
            delete pages;
        },
        new Pages{data, bytes});
}

}  // namespace

// The band along the bottom edge: heading over note on translucent surface,
// and the card's outline where it runs over the band.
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
        painter.setClipping(false);
        painter.translate(-x(), -y());
        strokeOutline(painter, parentWidget()->size());
    }
};

// Over the nap area, opaque while a tick's copy is due: the tick repaints
// this layer alone, not the card and what lies beneath it. Opaque at other
// times, it would cut the card's rows, and the sky's gradient comes out as a
// whole redraw draws it only along whole rows.
class SceneCard::NapLayer : public QWidget {
  public:
    explicit NapLayer(SceneCard* card) : QWidget(card), card_(card) {
        setObjectName(QStringLiteral("sceneNap"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void copyDue(const QRect& area) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        update(area);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const bool screen = onScreen(painter, *this);
        painter.translate(-pos());
        card_->paintPart(painter, event->region().translated(pos()), true);
        painter.end();
        // A grab leaves a copy due on screen as it is.
        if (screen) {
            setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
    }

  private:
    SceneCard* card_;
};

SceneCard::SceneCard(const QString& heading, const QString& note, const MascotArtwork& artwork,
                     std::optional<double> scale, QWidget* parent)
    : QWidget(parent), artwork_(artwork), scale_(scale), shadow_(shade(), 4, QPointF(0, 3)) {
    setObjectName(QStringLiteral("sceneCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    companion_ = artwork_.makeView(this);
    companion_->setObjectName(QStringLiteral("sceneCompanion"));
    companion_->setReusesSleepFrames(true);
    companion_->setDrawnByHost([this] { napFrameDue(); });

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

    napLayer_ = new NapLayer(this);
    napLayer_->stackUnder(panel_);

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
    if (artwork.pose == artwork_.pose && artwork.fur == artwork_.fur &&
        artwork.accessory == artwork_.accessory) {
        return;
    }
    const bool moved = artwork.pose != artwork_.pose;
    artwork_ = artwork;
    artwork_.updateView(*companion_);
    // The card draws the companion and its shadow.
    updateRows(shadow_.boundingRectFor(companion_->geometry()));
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

void SceneCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    dropNapFrames();
    napLayer_->hide();
}

void SceneCard::placeChildren() {
    const QRect companion = companion_->geometry();
    const QRect panel = panel_->geometry();
    const QRectF frame = companionFrame(QSizeF(size()), artwork_.pose, scale_);
    companion_->setGeometry(frame.toAlignedRect());
    const int panelHeight = panel_->layout()->hasHeightForWidth() ? panel_->layout()->heightForWidth(width())
                                                                  : panel_->sizeHint().height();
    panel_->setGeometry(0, height() - panelHeight, width(), panelHeight);
    // A nap tick places the layer again where it still fits.
    if (napLayer_->isVisibleTo(this) && napArea() != napLayer_->geometry()) {
        napLayer_->hide();
    }
    // The shadow and the outline are the card's own drawing.
    if (companion_->geometry() != companion || panel_->geometry() != panel) {
        update();
    }
}

void SceneCard::updateRows(const QRect& area) {
    // Along whole rows, the sky's gradient comes out as a whole redraw draws it.
    update(QRect(0, area.top(), width(), area.height()) & rect());
}

double SceneCard::sleepTime() const {
    const std::optional<double> start = companion_->sleepAnimationStart();
    return start ? MediaClock::now() - *start : 0;
}

void SceneCard::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintPart(painter, event->region(), false);
}

void SceneCard::paintPart(QPainter& painter, const QRegion& region, bool layer) {
    // A tick of the nap: the kept frame, copied.
    if (dueNapFrame_ && napFramesArea_.contains(region.boundingRect()) && onScreen(painter, *this)) {
        const qreal ratio = napFrames_.devicePixelRatio();
        const QPoint origin(napFramesArea_.left(),
                            napFramesArea_.top() - *dueNapFrame_ * napFramesArea_.height());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region) {
            painter.drawImage(r.topLeft(), napFrames_,
                              QRect((r.topLeft() - origin) * ratio, r.size() * ratio));
        }
        shownNapFrame_ = dueNapFrame_;
        dueNapFrame_.reset();
        return;
    }
    // Beside the layer, the card paints around the area; the layer's copy is still due.
    if (region.intersects(napFramesArea_) || !napLayer_->isVisibleTo(this)) {
        dueNapFrame_.reset();
    }
    if (region.intersects(napFramesArea_)) {
        shownNapFrame_.reset();
    }
    if (layer) {
        paintAlongRows(painter, region, sleepTime());
        return;
    }
    // Cut by the opaque layer, the rows beside it come out off: drawn again
    // along whole rows once the copy is done.
    const QRect rows(0, napLayer_->y(), width(), napLayer_->height());
    if (napLayer_->isVisibleTo(this) && napLayer_->testAttribute(Qt::WA_OpaquePaintEvent) &&
        region.intersects(rows)) {
        QTimer::singleShot(0, this, [this, rows] { update(rows); });
    }
    paintLayer(painter, region, sleepTime(), onScreen(painter, *this));
}

bool SceneCard::paintAlongRows(QPainter& painter, const QRegion& region, double t) {
    const QRect bounds = region.boundingRect();
    const QRect rows(0, bounds.top(), width(), bounds.height());
    const qreal ratio = devicePixelRatioF();
    QImage strip((QSizeF(rows.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (strip.isNull()) {
        return false;
    }
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    {
        QPainter rowPainter(&strip);
        rowPainter.translate(0, -rows.top());
        paintLayer(rowPainter, QRegion(rows), t, false);
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region) {
        painter.drawImage(r.topLeft(), strip,
                          QRect((r.topLeft() - rows.topLeft()) * ratio, r.size() * ratio));
    }
    painter.restore();
    return true;
}

void SceneCard::paintLayer(QPainter& painter, const QRegion& region, double t, bool partial) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(cardShape(QRectF(rect())));
    painter.setClipRegion(region, Qt::IntersectClip);
    paintScene(painter, region.boundingRect());
    painter.restore();

    // The companion is not cut by the rounded corners, as a view over the card would not be.
    painter.save();
    painter.setClipRegion(region);
    shadow_.draw(
        painter, companion_->geometry(),
        [this, t](QImage& image, const QPoint& offset, const QRegion& part) {
            companion_->renderPicture(&image, offset, part, t);
        },
        region, partial);
    painter.restore();

    // Over the band, the band draws the outline over itself.
    painter.save();
    painter.setClipRegion(panel_->isVisible() ? region - panel_->geometry() : region);
    strokeOutline(painter, size());
    painter.restore();
}

void SceneCard::paintScene(QPainter& painter, const QRect& changed) const {
    // A frame of the companion's animation redraws the scene behind it; in
    // bands of rows, no fill is large enough for Qt to hand it to its thread pool.
    const bool whole = changed.height() <= DropShadow::kBandRows || changed.width() >= width();
    for (int top = changed.top(); top <= changed.bottom(); top += DropShadow::kBandRows) {
        painter.save();
        if (!whole) {
            painter.setClipRect(QRect(changed.left(), top, changed.width(), DropShadow::kBandRows),
                                Qt::IntersectClip);
        }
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
        painter.restore();
        if (whole) {
            break;
        }
    }
}

// ---- the nap's kept frames

QRect SceneCard::napArea() const {
    if (artwork_.pose != Pose::nap) {
        return QRect();
    }
    const QRect glyphs = companion_->sleepGlyphArea().translated(companion_->pos());
    return shadow_.boundingRectFor(glyphs) & rect();
}

void SceneCard::napFrameDue() {
    const std::optional<quint64> key = companion_->reusedSleepFrameKey();
    const QRect area = napArea();
    // Only where the card's own picture is opaque: the rounded corners blend
    // with what lies beneath.
    const int corner = int(cornerRadius) + 1;
    const QRegion inner =
        QRegion(rect().adjusted(0, corner, 0, -corner)) + QRegion(rect().adjusted(corner, 0, -corner, 0));
    const bool corners = !(QRegion(area) - inner).isEmpty();
    // Frames stack in one image on whole pixel rows.
    const bool whole = devicePixelRatioF() == std::floor(devicePixelRatioF());
    if (!key || area.isEmpty() || corners || !whole) {
        // Drawn afresh: the glyph area and its shadow, on the card.
        dueNapFrame_.reset();
        napLayer_->hide();
        updateRows(shadow_.boundingRectFor(companion_->sleepGlyphArea().translated(companion_->pos())));
        return;
    }
    const int index = int(*key % kNapFrames);
    const NapLook look{size(), companion_->geometry(), panel_->isVisible() ? panel_->geometry() : QRect(),
                       *key / kNapFrames, devicePixelRatioF()};
    if (napLook_ != look || napFramesArea_ != area) {
        dropNapFrames();
        napLook_ = look;
        napFramesArea_ = area;
    }
    if (!composeNapFrame(index)) {
        napLayer_->hide();
        return;
    }
    // Placed anew, the layer shows the kept frame whole.
    const bool placed = !napLayer_->isVisibleTo(this) || napLayer_->geometry() != area;
    placeNapLayer(area);
    const QRect changed = shownNapFrame_ && !placed ? changedBetween(*shownNapFrame_, index) : area;
    if (changed.isEmpty()) {
        shownNapFrame_ = index;
        return;
    }
    dueNapFrame_ = index;
    if (napLayer_->isVisibleTo(this)) {
        napLayer_->copyDue(changed.translated(-napLayer_->pos()));
    } else {
        update(changed);
    }
}

void SceneCard::placeNapLayer(const QRect& area) {
    if (napLayer_->geometry() != area) {
        napLayer_->setGeometry(area);
    }
    if (!napLayer_->isVisibleTo(this)) {
        napLayer_->show();
    }
}

bool SceneCard::composeNapFrame(int index) {
    if (napComposed_[std::size_t(index)]) {
        return true;
    }
    const qreal ratio = devicePixelRatioF();
    if (napFrames_.isNull()) {
        const QSize one = (QSizeF(napFramesArea_.size()) * ratio).toSize();
        napFrames_ = pagedImage(QSize(one.width(), one.height() * kNapFrames));
        if (napFrames_.isNull()) {
            return false;
        }
        napFrames_.setDevicePixelRatio(ratio);
    }
    // Drawn over whole rows of the card, as a whole redraw draws them: the
    // sky's gradient comes out the same only along rows that start where
    // the card's do; and the whole shadow is worked out at once.
    QPainter painter(&napFrames_);
    painter.translate(-napFramesArea_.left(), index * napFramesArea_.height() - napFramesArea_.top());
    if (!paintAlongRows(painter, QRegion(napFramesArea_), CompanionView::sleepFrameTime(index))) {
        return false;
    }
    napComposed_[std::size_t(index)] = true;
    return true;
}

// The smallest rectangle in which two kept frames differ.
QRect SceneCard::changedBetween(int from, int to) {
    std::optional<QRect>& known = napChanges_[std::size_t(from)][std::size_t(to)];
    if (!known) {
        const int rows = napFrames_.height() / kNapFrames;
        const int columns = napFrames_.width();
        int top = rows, bottom = -1, left = columns, right = -1;
        for (int y = 0; y < rows; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(napFrames_.constScanLine(from * rows + y));
            const auto* b = reinterpret_cast<const QRgb*>(napFrames_.constScanLine(to * rows + y));
            for (int x = 0; x < columns; ++x) {
                if (a[x] != b[x]) {
                    top = std::min(top, y);
                    bottom = y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QRect pixels;
        if (bottom >= 0) {
            pixels = QRect(QPoint(left, top), QPoint(right, bottom));
        }
        // Back to points, whole ones covering the pixels.
        const qreal ratio = napFrames_.devicePixelRatio();
        const QRect points = pixels.isEmpty()
                                 ? QRect()
                                 : QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio)
                                       .toAlignedRect()
                                       .translated(napFramesArea_.topLeft());
        known = points & napFramesArea_;
        napChanges_[std::size_t(to)][std::size_t(from)] = known;
    }
    return *known;
}

void SceneCard::dropNapFrames() {
    napFrames_ = QImage();
    napComposed_.fill(false);
    for (auto& row : napChanges_) {
        row.fill(std::nullopt);
    }
    napLook_.reset();
    napFramesArea_ = QRect();
    shownNapFrame_.reset();
    dueNapFrame_.reset();
}

}  // namespace pim
