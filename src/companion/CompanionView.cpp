#include "companion/CompanionView.h"

#include <QEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "companion/Art.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/MediaClock.h"
#include "platform/ui/Mouse.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Timer.h"

namespace pim {

namespace {

constexpr double kDragThreshold = 4;      // points the mouse may wander before a press becomes a drag
constexpr double kPetHold = 0.42;         // seconds a still press takes to pet
constexpr double kSleepFrame = 1.0 / 24;  // the "Z"s' redraw interval
constexpr double kSleepFrameTolerance = 0.008;
constexpr double kZCycle = 3.4;  // seconds for one "Z" to rise and fade

}  // namespace

// The nap animations of all views tick on one timer: views napping at once
// (the companion and the dashboard's scene) are redrawn in one wake-up. Each
// view keeps its own phase; the ticks only ask for redraws.
class CompanionView::SleepTicks {
  public:
    explicit SleepTicks(std::function<void()> tick) : tick_(std::move(tick)) {
        all().push_back(this);
        if (!timer()) {
            timer() = Timer::repeating(kSleepFrame, fire, kSleepFrameTolerance);
        }
    }
    ~SleepTicks() {
        std::erase(all(), this);
        if (all().empty()) {
            timer().reset();
        }
    }
    SleepTicks(const SleepTicks&) = delete;
    SleepTicks& operator=(const SleepTicks&) = delete;

  private:
    static std::vector<SleepTicks*>& all() {
        static std::vector<SleepTicks*> ticks;
        return ticks;
    }
    static std::unique_ptr<Timer>& timer() {
        static std::unique_ptr<Timer> shared;
        return shared;
    }
    static void fire() {
        // A tick may stop others' animations: only those still running tick.
        const std::vector<SleepTicks*> now = all();
        for (SleepTicks* ticks : now) {
            if (std::find(all().begin(), all().end(), ticks) != all().end()) {
                const std::function<void()> tick = ticks->tick_;
                tick();
            }
        }
    }

    std::function<void()> tick_;
};

CompanionView::CompanionView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

CompanionView::~CompanionView() {
    sleepTimer_.reset();
    // A view that is its own window loses that window only after this: its
    // last notices must not reach a view that is half gone.
    if (observedWindow_) {
        observedWindow_->removeEventFilter(this);
        disconnect(observedWindow_, nullptr, this, nullptr);
    }
}

void CompanionView::setPose(Pose pose) {
    if (pose == pose_) {
        return;
    }
    const Pose old = pose_;
    pose_ = pose;
    if (old == Pose::nap || pose == Pose::nap) {
        updateSleepAnimation();
    }
    update();
}

void CompanionView::setFace(double face) {
    if (face == face_) {
        return;
    }
    face_ = face;
    update();
}

void CompanionView::setPetting(bool petting) {
    petting_ = petting;
    update();
}

void CompanionView::setInteractive(bool interactive) {
    interactive_ = interactive;
    // Not hit at all: presses go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
}

void CompanionView::setAppearance(Fur fur, Accessory accessory) {
    if (fur == fur_ && accessory == accessory_) {
        return;
    }
    Art::shared().prepareAccessory(accessory, fur);
    fur_ = fur;
    accessory_ = accessory;
    spriteLayers_.clear();
    dropSleepFrames();
    update();
}

void CompanionView::setReusesSleepFrames(bool reuse) {
    reusesSleepFrames_ = reuse;
    if (!reuse) {
        dropSleepFrames();
    }
}

std::optional<double> CompanionView::sleepAnimationStart() const {
    if (!sleepTimer_) {
        return std::nullopt;
    }
    return sleepAnimationStart_;
}

// ---- window and visibility

bool CompanionView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::ParentChange:
            windowChanged();
            break;
        case QEvent::Show:
            // The native window may only exist from now on.
            if (observedWindow_ != window()->windowHandle()) {
                windowChanged();
            } else {
                updateSleepAnimation();
            }
            break;
        case QEvent::Hide:
            updateSleepAnimation();
            break;
        default:
            break;
    }
    return handled;
}

void CompanionView::windowChanged() {
    if (observedWindow_) {
        observedWindow_->removeEventFilter(this);
        disconnect(observedWindow_, nullptr, this, nullptr);
    }
    observedWindow_ = window()->windowHandle();
    if (observedWindow_) {
        // Expose changes stand in for occlusion notices.
        observedWindow_->installEventFilter(this);
        connect(observedWindow_, &QWindow::visibilityChanged, this, [this] { windowVisibilityChanged(); });
    }
    updateSleepAnimation();
}

bool CompanionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == observedWindow_ && event->type() == QEvent::Expose) {
        // Qt updates the exposed state before delivering the event.
        windowVisibilityChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void CompanionView::windowVisibilityChanged() {
    updateSleepAnimation();
}

bool CompanionView::windowShowsView() const {
    // A minimised or unexposed window counts as covered.
    const QWindow* native = window()->windowHandle();
    return isVisible() && native && native->isVisible() && native->isExposed() &&
           native->visibility() != QWindow::Minimized && native->visibility() != QWindow::Hidden;
}

void CompanionView::updateSleepAnimation() {
    const bool shouldRun = pose_ == Pose::nap && windowShowsView();
    if (shouldRun) {
        if (sleepTimer_) {
            return;  // keep the phase
        }
        sleepAnimationStart_ = MediaClock::now();
        QPointer<CompanionView> weak(this);
        sleepTimer_ = std::make_unique<SleepTicks>([weak] {
            if (weak) {
                // Only the "Z"s move; the sprite beneath them stays as drawn.
                weak->sleepFrameDue_ = true;
                const double t = MediaClock::now() - weak->sleepAnimationStart_;
                weak->sleepFrameIndex_ =
                    static_cast<int>(std::lround(t / sleepFrameTime(1))) % kSleepFramesPerRepeat;
                if (weak->hostFrameDue_) {
                    weak->hostFrameDue_();
                } else {
                    weak->update(weak->sleepGlyphArea());
                }
            }
        });
        return;
    }
    sleepTimer_.reset();
}

// ---- gestures

void CompanionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    down_ = Mouse::location();
    downOrigin_ = Panel::originOf(window());
    didDrag_ = false;
    QPointer<CompanionView> weak(this);
    petTimer_ = Timer::once(kPetHold, [weak] {
        if (weak && !weak->didDrag_ && weak->onPet) {
            weak->onPet();
        }
    });
}

void CompanionView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !down_ || !downOrigin_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF location = Mouse::location();
    if (!didDrag_) {
        if (QLineF(*down_, location).length() <= kDragThreshold) {
            return;
        }
        didDrag_ = true;
        petTimer_.reset();
        if (onDragBegin) {
            QPointer<CompanionView> weak(this);
            onDragBegin();
            if (!weak) {
                return;
            }
        }
        if (!down_ || !downOrigin_) {
            return;
        }
    }
    // The window follows the mouse exactly, the first few points included.
    Panel::setOriginOf(window(), *downOrigin_ + (location - *down_));
}

void CompanionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    petTimer_.reset();
    if (didDrag_ && onDragEnd) {
        QPointer<CompanionView> weak(this);
        onDragEnd(Panel::originOf(window()));
        if (!weak) {
            return;
        }
    }
    down_.reset();  // the press origin and drag flag stay until the next press
}

// ---- drawing

std::array<CompanionView::SleepGlyph, 5> CompanionView::sleepGlyphs(const QRectF& sprite, double t,
                                                                    bool reduceMotion) {
    std::array<SleepGlyph, 5> glyphs;
    const double v = sprite.width();
    for (int i = 0; i < 5; ++i) {
        // Each glyph runs its own cycle, the five a fifth of a cycle apart.
        const double cycle = t / kZCycle + i / 5.0;
        const double p = cycle - std::floor(cycle);
        // In over the first 16 % of the cycle, out over the last 26 %.
        const double a = std::min({(1 - p) / 0.26, p / 0.16, 1.0});
        const double q = reduceMotion ? i / 5.0 : p;
        glyphs[i].alpha = reduceMotion ? 0.3 + 0.7 * a : a;
        glyphs[i].size = v * (0.082 + 0.065 * q);
        glyphs[i].at = QPointF(sprite.x() + (0.53 + 0.31 * q) * v, sprite.y() + (0.6 + 0.32 * q) * v);
    }
    return glyphs;
}

QRectF CompanionView::spriteRect(const QSizeF& size, Pose pose) {
    const double midX = size.width() / 2;
    const double midY = size.height() / 2;
    const double u = 0.94 * std::min(size.width(), size.height());
    const Pose::Registration registration = pose.registration();
    const double v = u * registration.scale;
    return QRectF(midX - v / 2 + u * registration.offset.x(), midY - v / 2 + u * registration.offset.y(), v,
                  v);
}

void CompanionView::drawSprite(QPainter& painter, const QSizeF& size, Pose pose, double face,
                               const QImage& frame) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Drawing::flipToYUp(painter, size.height());
    const double midX = size.width() / 2;
    const double midY = size.height() / 2;
    painter.translate(midX, midY);
    painter.scale(face, 1);
    painter.translate(-midX, -midY);
    Drawing::drawImage(painter, spriteRect(size, pose), frame);
    painter.restore();
}

Drawing::TextStyle CompanionView::sleepGlyphStyle() {
    Drawing::TextStyle style;
    style.font = Drawing::systemFont(12, QFont::ExtraBold);
    style.strokeWidth = -9;  // filled and outlined
    return style;
}

QRect CompanionView::sleepGlyphArea() const {
    if (glyphAreaSize_ == size()) {
        return glyphArea_;
    }
    // Each glyph grows and moves steadily over its cycle, so the glyphs at the
    // two ends of the cycle span every place a "Z" can be drawn.
    const QRectF sprite = spriteRect(QSizeF(size()), Pose::nap);
    Drawing::TextStyle style = sleepGlyphStyle();
    QRectF area;
    for (const double t : {0.0, 0.999 * kZCycle}) {
        for (const SleepGlyph& glyph : sleepGlyphs(sprite, t, false)) {
            style.size = glyph.size;
            area |= Drawing::textBounds(QStringLiteral("Z"), glyph.at, style);
        }
    }
    // From y up to the widget's y down.
    const QRectF flipped(area.x(), height() - area.bottom(), area.width(), area.height());
    glyphAreaSize_ = size();
    glyphArea_ = flipped.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
    return glyphArea_;
}

const QImage& CompanionView::spriteLayer(qreal devicePixelRatio) {
    if (size() != layerSize_ || devicePixelRatio != layerRatio_) {
        spriteLayers_.clear();
        dropSleepFrames();
        layerSize_ = size();
        layerRatio_ = devicePixelRatio;
    }
    for (const SpriteLayer& layer : spriteLayers_) {
        if (layer.pose == pose_ && layer.face == face_) {
            return layer.image;
        }
    }
    const QSize pixels = (QSizeF(size()) * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawSprite(painter, QSizeF(size()), pose_, face_, Art::shared().frame(pose_, fur_, accessory_));
    }
    // A turn of the walk makes the other facing's layers wait for the next
    // turn, seconds away: keep only the layers of the way it faces now.
    std::erase_if(spriteLayers_, [this](const SpriteLayer& layer) { return layer.face != face_; });
    spriteLayers_.push_back(SpriteLayer{pose_, face_, std::move(image)});
    return spriteLayers_.back().image;
}

// The sprite as laid out, then, y up from here on, the nap's "Z"s `t`
// seconds into their animation.
void CompanionView::drawSpriteAndGlyphs(QPainter& painter, const QImage& layer, double t) const {
    if (!layer.isNull()) {
        painter.drawImage(QPointF(0, 0), layer);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Drawing::flipToYUp(painter, height());
    if (pose_ == Pose::nap) {
        drawSleepGlyphs(painter, t);
    }
}

void CompanionView::drawSleepGlyphs(QPainter& painter, double t) const {
    const QRectF sprite = spriteRect(QSizeF(size()), Pose::nap);
    Drawing::TextStyle style = sleepGlyphStyle();
    for (const SleepGlyph& glyph : sleepGlyphs(sprite, t, Accessibility::reduceMotion())) {
        style.size = glyph.size;
        style.foreground = QColor::fromRgbF(0.19, 0.33, 0.26, glyph.alpha);
        style.stroke = QColor::fromRgbF(0.96, 0.97, 0.90, glyph.alpha);
        Drawing::drawText(painter, QStringLiteral("Z"), glyph.at, style);
    }
}

void CompanionView::dropSleepFrames() {
    for (QImage& frame : sleepFrames_) {
        frame = QImage();
    }
    ++sleepFramesDrawn_;
}

bool CompanionView::canReuseSleepFrames() const {
    // Reduced motion pulses each glyph on its own: nothing repeats sooner.
    return reusesSleepFrames_ && pose_ == Pose::nap && !petting_ && !Accessibility::reduceMotion();
}

double CompanionView::sleepFrameTime(int index) {
    return index * (kZCycle / 5 / kSleepFramesPerRepeat);
}

void CompanionView::setDrawnByHost(std::function<void()> frameDue) {
    hostFrameDue_ = std::move(frameDue);
    update();
}

std::optional<quint64> CompanionView::reusedSleepFrameKey() const {
    if (!sleepFrameDue_ || !sleepTimer_ || !canReuseSleepFrames()) {
        return std::nullopt;
    }
    return sleepFramesDrawn_ * kSleepFramesPerRepeat + static_cast<quint64>(sleepFrameIndex_);
}

// Kept frame `index` of the glyph area, drawn on first use exactly as
// paintEvent draws it onto clear pixels; null where frames cannot be reused.
const QImage* CompanionView::reusedSleepFrame(int index, qreal devicePixelRatio) {
    if (!canReuseSleepFrames()) {
        return nullptr;
    }
    QImage& frame = sleepFrames_[static_cast<std::size_t>(index)];
    if (frame.isNull()) {
        const QRect area = sleepGlyphArea();
        if (area.isEmpty()) {
            return nullptr;
        }
        const QImage& layer = spriteLayer(devicePixelRatio);
        frame =
            QImage((QSizeF(area.size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(devicePixelRatio);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.translate(-area.topLeft());
        drawSpriteAndGlyphs(painter, layer, sleepFrameTime(index));
    }
    return &frame;
}

void CompanionView::renderPicture(QPaintDevice* target, const QPoint& offset, const QRegion& region,
                                  double t) {
    hostTime_ = t;
    render(target, offset, region, QWidget::DrawChildren);
    hostTime_.reset();
}

void CompanionView::paintEvent(QPaintEvent* event) {
    if (hostFrameDue_) {
        // The host draws it, into its own picture.
        if (hostTime_) {
            QPainter painter(this);
            drawPicture(painter, *hostTime_);
        }
        return;
    }
    QPainter painter(this);
    // Between the animation's ticks, a redraw of part of the view copies the
    // glyph area from the frames drawn before; a whole redraw draws afresh.
    if ((QRegion(rect()) - event->region()).isEmpty()) {
        sleepFrameDue_ = false;
    } else if (sleepFrameDue_ && sleepTimer_) {
        const QRect area = sleepGlyphArea();
        if (const QImage* frame = reusedSleepFrame(sleepFrameIndex_, devicePixelRatioF())) {
            // Rectangle by rectangle: small copies that Qt's painter does at once.
            const QImage& layer = spriteLayer(devicePixelRatioF());
            const qreal ratio = devicePixelRatioF();
            for (const QRect& r : event->region() - area) {
                // No "Z" reaches out here: only the sprite.
                painter.drawImage(r.topLeft(), layer, QRect(r.topLeft() * ratio, r.size() * ratio));
            }
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : event->region() & area) {
                painter.drawImage(r.topLeft(), *frame,
                                  QRect((r.topLeft() - area.topLeft()) * ratio, r.size() * ratio));
            }
            return;
        }
    }
    drawPicture(painter, sleepTimer_ ? MediaClock::now() - sleepAnimationStart_ : 0);
}

void CompanionView::drawPicture(QPainter& painter, double t) {
    drawSpriteAndGlyphs(painter, spriteLayer(devicePixelRatioF()), t);

    const QRectF bounds(0, 0, width(), height());
    const double midX = bounds.center().x();
    const double u = 0.94 * std::min(bounds.width(), bounds.height());

    if (petting_) {
        const double s = 0.16 * u;
        const double k = face_ > 0 ? -0.36 : 0.2;
        const QRectF badge(midX + u * k, bounds.height() - s - 1, s, s);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 0.92, 0.94, 1));
        painter.drawEllipse(badge);
        if (auto heart = Symbols::image(QStringLiteral("heart.fill"), Symbols::systemPink());
            heart && heart->size().width() > 0 && heart->size().height() > 0) {
            const QRectF box = badge.adjusted(0.23 * s, 0.23 * s, -0.23 * s, -0.23 * s);
            const QSizeF fitted = heart->size().scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            heart->draw(painter, target);
        }
    }
}

}  // namespace pim
