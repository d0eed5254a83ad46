#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/Accessory.h"
#include "model/CompanionSize.h"
#include "model/Fur.h"
#include "model/Preferences.h"
#include "platform/core/Instant.h"
#include "platform/ui/Screens.h"

namespace pim {

class CompanionView;
class CompanionWindow;
class TabReminder;
class Timer;

// The companion's controller: owns its floating panel and view, and decides
// where it stands, when it patrols, naps, walks to a tab and back, and how it
// answers being dragged or petted. It never reads the model; its owner hands
// it the settings on every refresh. Points are screen coordinates with the
// origin at the lower left and y up; the companion's position is its panel's
// origin. Timers and callbacks hold the Mascot weakly, so it is made
// through `create` and owned by a shared pointer.
class Mascot : public std::enable_shared_from_this<Mascot> {
    struct Token {
        explicit Token() = default;
    };

  public:
    // The panel stands at `home` (or the default corner), clamped onto a
    // screen; it is not shown. `screens` must outlive the Mascot.
    static std::shared_ptr<Mascot> create(std::optional<QPointF> home, CompanionSize companionSize,
                                          const Screens& screens = Screens::shared());
    Mascot(Token, std::optional<QPointF> home, CompanionSize companionSize, const Screens& screens);
    ~Mascot();
    Mascot(const Mascot&) = delete;
    Mascot& operator=(const Mascot&) = delete;

    // Applies the look, the nap, the size, visibility, the idle pose and patrol.
    void update(const Preferences& preferences, bool resting, Instant now = Instant::now());
    // Walks to `point`; then reaches for it, or shows `reminder` in the bubble
    // beside it; after the wait calls `finished`. `reveal` keeps the companion
    // shown during the walk even when the settings hide it.
    void approach(const QPointF& point, const std::optional<QString>& reminder, bool reveal,
                  std::function<void()> onReminder, std::function<void()> finished);
    // Ends any walk or wait; hidden: jumps home and hides; else walks home.
    void goHome(bool visible, Instant now = Instant::now());
    // Moves home to the main screen's default corner and reports it.
    void rescue();
    void setAppearance(Fur fur, Accessory accessory);
    // Ends any walk or wait and stands still.
    void stop();

    CompanionWindow& panel() const { return *panel_; }
    const CompanionView& view() const { return *view_; }

    QPointF home;
    std::function<void(QPointF)> onMove;  // the home point changed
    std::function<void()> onPet;

    // What the owner and tests may look at.
    bool traveling() const { return traveling_; }
    bool dragging() const { return dragging_; }
    bool timerRunning() const { return timer_ != nullptr; }
    CompanionSize displayedSize() const { return displayedSize_; }
    const TabReminder* tabReminder() const { return tabReminder_.get(); }

    // The rules, as pure functions of their inputs.
    static QPointF defaultCorner(const QRectF& visibleFrame);
    // Keeps a companion of `size` at `point` inside the visible frame of the
    // screen holding the point (else the main screen); unchanged without screens.
    static QPointF clamp(const QPointF& point, const QSizeF& size,
                         const Screens& screens = Screens::shared());
    static QPointF clampInto(const QPointF& point, const QSizeF& size, const QRectF& visibleFrame);
    // Where the panel stands so that `point` lies 81 % across and 52 % up it.
    static QPointF approachTarget(const QPointF& point, const QSizeF& panelSize);
    // 390 points per second, between 0.85 and 2.65 seconds.
    static double approachDuration(const QPointF& from, const QPointF& to);
    static QSizeF panelSize(CompanionSize size);

  private:
    void connectView();
    void walk(const QPointF& to, double duration, std::function<void()> arrived);
    void arrive(const QPointF& point, const std::optional<QString>& reminder,
                std::function<void()> onReminder, std::function<void()> finished);
    void dragBegan();
    void dragEnded(const QPointF& origin, Instant now = Instant::now());
    void petted(Instant now = Instant::now());
    std::optional<Screen> screenContaining(const QPointF& point) const;

    std::unique_ptr<CompanionWindow> panel_;
    CompanionView* view_ = nullptr;  // owned by the panel
    std::unique_ptr<TabReminder> tabReminder_;
    std::unique_ptr<Timer> timer_;
    Instant petUntil_ = Instant::distantPast();
    Instant nextPatrol_ = Instant::distantPast();
    bool dragging_ = false;
    bool traveling_ = false;
    bool revealDuringWalk_ = false;
    bool goRight_ = false;
    CompanionSize displayedSize_;
    const Screens& screens_;
};

}  // namespace pim
