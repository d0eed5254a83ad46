#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "companion/Pose.h"
#include "model/Accessory.h"
#include "model/Fur.h"
#include "platform/ui/Drawing.h"

class QPainter;
class QWindow;

namespace pim {

class Timer;

// Draws the companion: the pose's frame in its fur and accessory, mirrored
// when it faces left, "Z"s while it naps and a heart while it is petted. It
// turns the mouse into two gestures, dragging its window and petting (press
// and hold), and reports them; it decides nothing itself.
class CompanionView : public QWidget {
    Q_OBJECT

  public:
    explicit CompanionView(QWidget* parent = nullptr);
    ~CompanionView() override;

    Pose pose() const { return pose_; }
    void setPose(Pose pose);
    // +1 draws the sprite as it is (facing right), -1 mirrors it.
    double face() const { return face_; }
    void setFace(double face);
    bool petting() const { return petting_; }
    void setPetting(bool petting);
    // False makes the view transparent to the mouse.
    bool interactive() const { return interactive_; }
    void setInteractive(bool interactive);

    Fur fur() const { return fur_; }
    Accessory accessory() const { return accessory_; }
    void setAppearance(Fur fur, Accessory accessory);

    std::function<void()> onDragBegin;
    std::function<void(QPointF)> onDragEnd;  // the window's new origin
    std::function<void()> onPet;

    // When the running sleep animation started, on the media clock; none while it is stopped.
    std::optional<double> sleepAnimationStart() const;

    // One sleeping "Z": the bottom left of its line, its font size and opacity.
    struct SleepGlyph {
        QPointF at;
        double size = 0;
        double alpha = 0;
    };
    // The five "Z"s `t` seconds into the animation over the sprite rectangle
    // (y up); with reduced motion they stand still and only pulse.
    static std::array<SleepGlyph, 5> sleepGlyphs(const QRectF& sprite, double t, bool reduceMotion);
    // Where the "Z"s can be at any point of their cycle, in widget
    // coordinates: each frame of the nap redraws only this.
    QRect sleepGlyphArea() const;

    // When the view is drawn only onto clear pixels (its own translucent
    // window, or an effect's source), each frame of the nap can be copied from
    // a few frames drawn once per look and size: the "Z"s repeat every fifth
    // of their cycle. Off by default.
    void setReusesSleepFrames(bool reuse);
    // The frames kept per repeat of the "Z"s; a frame shows the one nearest its time.
    static constexpr int kSleepFramesPerRepeat = 17;
    // Which kept frame the next redraw of part of the view copies, as a key
    // that changes with the frame and with anything that redraws the frames;
    // none while it would draw afresh. What lies over the view can be kept by it.
    std::optional<quint64> reusedSleepFrameKey() const;
    // When kept frame `index` of a repeat of the "Z"s is due, into the nap.
    static double sleepFrameTime(int index);

    // For a host that draws the view into a picture of its own (the
    // dashboard's scene, with a shadow beneath it): the view then paints
    // nothing itself, and each frame of the nap calls `frameDue` instead of
    // redrawing the glyph area. None hands the drawing back to the view.
    void setDrawnByHost(std::function<void()> frameDue);
    // For that host: renders the view as render() does, drawn afresh `t`
    // seconds into the nap.
    void renderPicture(QPaintDevice* target, const QPoint& offset, const QRegion& region, double t);

    // Where the pose's square goes in a view of `size` (y up).
    static QRectF spriteRect(const QSizeF& size, Pose pose);
    // Draws `frame` for the pose into a view of `size`, mirrored when `face`
    // is negative; the view draws exactly this, once per look, into a cached layer.
    static void drawSprite(QPainter& painter, const QSizeF& size, Pose pose, double face,
                           const QImage& frame);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void windowChanged();
    void windowVisibilityChanged();
    void updateSleepAnimation();
    bool windowShowsView() const;
    const QImage& spriteLayer(qreal devicePixelRatio);
    void drawPicture(QPainter& painter, double t);
    void drawSpriteAndGlyphs(QPainter& painter, const QImage& layer, double t) const;
    void drawSleepGlyphs(QPainter& painter, double t) const;
    bool canReuseSleepFrames() const;
    const QImage* reusedSleepFrame(int index, qreal devicePixelRatio);
    void dropSleepFrames();
    static Drawing::TextStyle sleepGlyphStyle();

    Pose pose_ = Pose::idle;
    double face_ = 1;
    Fur fur_ = Fur::lavender;
    Accessory accessory_ = Accessory::none;
    bool petting_ = false;
    bool interactive_ = true;
    std::optional<QPointF> down_;
    std::optional<QPointF> downOrigin_;
    bool didDrag_ = false;
    std::unique_ptr<Timer> petTimer_;
    class SleepTicks;
    std::unique_ptr<SleepTicks> sleepTimer_;
    double sleepAnimationStart_ = 0;
    std::function<void()> hostFrameDue_;
    std::optional<double> hostTime_;  // while rendering for the host

    QPointer<QWindow> observedWindow_;

    // The sprite drawn at the view's size, per pose and face, so a frame of
    // animation only copies pixels. Cleared when the size or the look changes.
    struct SpriteLayer {
        Pose pose;
        double face;
        QImage image;
    };
    std::vector<SpriteLayer> spriteLayers_;
    QSize layerSize_;
    // The nap's frames over the glyph area, kept like the sprite layers.
    bool reusesSleepFrames_ = false;
    bool sleepFrameDue_ = false;
    int sleepFrameIndex_ = 0;       // the kept frame the last tick asked for
    quint64 sleepFramesDrawn_ = 0;  // counts redraws of the kept frames
    std::array<QImage, kSleepFramesPerRepeat> sleepFrames_;
    mutable QSize glyphAreaSize_;
    mutable QRect glyphArea_;
    qreal layerRatio_ = 0;
};

}  // namespace pim
