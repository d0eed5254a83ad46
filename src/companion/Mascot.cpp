/*
 * Turns refreshes, tab visits and mouse gestures into panel moves and view poses. A single timer
 * slot serves both a walk's frames and the wait after arrival, and stop() clears it before a new
 * activity begins. approach() leads through walk() and arrive() to the caller's callback, and the
 * traveling flag stays set past that callback until stop() runs, for instance through goHome().
 * Walks move only the panel, while drags, resizes and rescue() change the home point and report
 * it.
 */
#include "companion/Mascot.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "companion/CompanionView.h"
#include "companion/CompanionWindow.h"
#include "companion/TabReminder.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/MediaClock.h"
#include "platform/ui/Timer.h"

namespace pim {

namespace {

// Times are in seconds. The patrol distances are points measured from home, so the two turning
// points lie up to 210 apart.
constexpr double kWalkFrame = 1.0 / 32;
constexpr double kPatrolEvery = 6;
constexpr double kPatrolWalk = 1.45;
constexpr double kPatrolRight = 120;
constexpr double kPatrolLeft = 90;
constexpr double kHomeWalk = 1.1;
constexpr double kPetLasts = 1.35;
constexpr double kReachWait = 0.36;

// Half-open, unlike QRectF::contains: the left and bottom edges count, the right and top do not,
// so a point on the border of two adjoining screens belongs to just one.
bool contains(const QRectF& rect, const QPointF& point) {
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

double distance(const QPointF& a, const QPointF& b) {
    return QLineF(a, b).length();
}

}  // namespace

// ---- rules

QSizeF Mascot::panelSize(CompanionSize size) {
    return QSizeF(size.width(), size.width() + 3);
}

QPointF Mascot::defaultCorner(const QRectF& visibleFrame) {
    return QPointF(visibleFrame.x() + visibleFrame.width() - 170, visibleFrame.y() + 28);
}

// The upper bound is applied last, which stays defined when the bounds cross, as std::clamp would
// not. A width of 100 in a frame from 0 to 80 gives x = -20.
QPointF Mascot::clampInto(const QPointF& point, const QSizeF& size, const QRectF& visibleFrame) {
    // When the companion is larger than the frame, the right and top edges win.
    const double x = std::min(visibleFrame.x() + visibleFrame.width() - size.width(),
                              std::max(visibleFrame.x(), point.x()));
    const double y = std::min(visibleFrame.y() + visibleFrame.height() - size.height(),
                              std::max(visibleFrame.y(), point.y()));
    return QPointF(x, y);
}

// The full frame picks the screen but the visible frame bounds the result, so a point under a menu
// bar or dock still finds its own screen.
QPointF Mascot::clamp(const QPointF& point, const QSizeF& size, const Screens& screens) {
    std::optional<Screen> screen;
    for (const Screen& candidate : screens.screens()) {
        if (contains(candidate.frame, point)) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        screen = screens.mainScreen();
    }
    if (!screen) {
        return point;
    }
    return clampInto(point, size, screen->visibleFrame);
}

// Not clamped, so the point keeps its place within the panel even near a screen edge. For a 100 by
// 103 panel, (500, 400) gives (419, 346.44).
QPointF Mascot::approachTarget(const QPointF& point, const QSizeF& panelSize) {
    return QPointF(point.x() - 0.81 * panelSize.width(), point.y() - 0.52 * panelSize.height());
}

// 780 points take 2 seconds; the limits take over below 331.5 and above 1033.5 points.
double Mascot::approachDuration(const QPointF& from, const QPointF& to) {
    return std::clamp(distance(from, to) / 390.0, 0.85, 2.65);
}

// ---- making

std::shared_ptr<Mascot> Mascot::create(std::optional<QPointF> home, CompanionSize companionSize,
                                       const Screens& screens) {
    // The callbacks are connected after construction because weak_from_this() is still empty
    // inside the constructor. The private Token keeps that constructor public for make_shared yet
    // out of other callers' reach.
    auto mascot = std::make_shared<Mascot>(Token(), home, companionSize, screens);
    mascot->connectView();
    return mascot;
}

Mascot::Mascot(Token, std::optional<QPointF> home, CompanionSize companionSize, const Screens& screens)
    : displayedSize_(companionSize), screens_(screens) {
    const QSizeF size = panelSize(companionSize);
    QPointF origin;
    if (home) {
        origin = *home;
    } else if (const auto main = screens_.mainScreen()) {
        origin = defaultCorner(main->visibleFrame);
    } else {
        origin = defaultCorner(QRectF(0, 0, 1024, 768));
    }
    this->home = clamp(origin, size, screens_);

    panel_ = std::make_unique<CompanionWindow>(QRectF(this->home, size));
    panel_->setHasShadow(false);
    view_ = new CompanionView;
    view_->setReusesSleepFrames(true);  // the panel is see-through: the view draws onto clear pixels
    panel_->setContentView(view_);      // fills the panel and follows its size
}

// Defined here, where the types behind the unique_ptrs are complete. The timer and bubble go
// before the panel.
Mascot::~Mascot() {
    timer_.reset();
    tabReminder_.reset();
}

// The view belongs to this Mascot, so strong captures would form a cycle. The locked pointer keeps
// the Mascot alive until its handler returns.
void Mascot::connectView() {
    std::weak_ptr<Mascot> weak = weak_from_this();
    view_->onDragBegin = [weak] {
        if (auto self = weak.lock()) {
            self->dragBegan();
        }
    };
    view_->onDragEnd = [weak](QPointF origin) {
        if (auto self = weak.lock()) {
            self->dragEnded(origin);
        }
    };
    view_->onPet = [weak] {
        if (auto self = weak.lock()) {
            self->petted();
        }
    };
}

// ---- refresh

void Mascot::update(const Preferences& preferences, bool resting, Instant now) {
    view_->setAppearance(preferences.fur, preferences.accessory);

    // Checked only on a refresh, so the heart stays until the first update at or after petUntil_.
    if (view_->petting() && !(now < petUntil_)) {
        view_->setPetting(false);
    }

    // The pose test lets this run on falling asleep, not on each refresh. The nap pose must follow
    // stop(), which sets idle.
    if (resting && !dragging_ && view_->pose() != Pose::nap) {
        // Cuts short any approach, wait or walk home; their callbacks never come.
        stop();
        panel_->setOrigin(home);
        view_->setFace(1);
        view_->setPose(Pose::nap);
    }

    const CompanionSize wanted = preferences.companionSize.value_or(CompanionSize::medium);
    // A trip or drag postpones the resize; displayedSize_ still differs afterwards, so a later
    // update applies it. Going from 100 to 140 wide shifts home 20 to the left before clamping.
    if (!traveling_ && !dragging_ && wanted != displayedSize_) {
        stop();
        const QSizeF size = panelSize(wanted);
        // The centre line and the bottom edge stay where they are.
        home =
            clamp(QPointF(home.x() + (panel_->frame().width() - size.width()) / 2, home.y()), size, screens_);
        displayedSize_ = wanted;
        panel_->setFrame(QRectF(home, size), true);
        if (onMove) {
            onMove(home);
        }
    }

    if (!preferences.visible && !revealDuringWalk_) {
        if (panel_->isVisible()) {
            panel_->orderOut();
        }
        return;
    }
    if (!panel_->isVisible()) {
        panel_->orderFrontWithoutActivating();
    }
    if (!preferences.visible || resting || traveling_) {
        return;
    }
    if (dragging_) {
        return;
    }
    if (petUntil_ > now) {
        return;
    }
    // After the returns above, a running timer can only be a patrol walk, which sets its own
    // poses. Without one, this also wakes the companion from a nap.
    if (!timer_) {
        view_->setPose(Pose::idle);
    }

    if (!preferences.patrol) {
        stop();
        return;
    }
    if (timer_ || now < nextPatrol_ || Accessibility::reduceMotion()) {
        return;
    }
    // The interval counts from the start of the walk. Targets are measured from home, not from
    // where the panel stands, so with home at x = 500 they alternate between 620 and 410 and never
    // drift.
    nextPatrol_ = now.adding(kPatrolEvery);
    goRight_ = !goRight_;
    const QPointF wish(goRight_ ? home.x() + kPatrolRight : home.x() - kPatrolLeft, home.y());
    std::optional<Screen> screen = panel_->panelScreen(screens_);
    if (!screen) {
        screen = screens_.mainScreen();
    }
    const QPointF target = screen ? clampInto(wish, panel_->frame().size(), screen->visibleFrame) : home;
    // Clamping near an edge can put the target where the panel already stands; this turn is then
    // skipped.
    if (distance(target, panel_->origin()) > 6) {
        walk(target, kPatrolWalk, nullptr);
    }
}

// Dropping the timer discards its pending callbacks uncalled. The panel stays where it is, and
// petUntil_ and dragging_ are untouched.
void Mascot::stop() {
    timer_.reset();
    traveling_ = false;
    revealDuringWalk_ = false;
    panel_->setIgnoresMouseEvents(false);
    if (tabReminder_) {
        tabReminder_->dismiss();
    }
    view_->setPose(Pose::idle);
}

void Mascot::setAppearance(Fur fur, Accessory accessory) {
    view_->setAppearance(fur, accessory);
}

// ---- walking

void Mascot::walk(const QPointF& to, double duration, std::function<void()> arrived) {
    const QPointF from = panel_->origin();
    const double face = to.x() < from.x() ? -1 : 1;

    // Here `arrived` runs before walk() returns, so callers must set their travel state first.
    if (Accessibility::reduceMotion()) {
        panel_->setOrigin(to);
        view_->setFace(face);
        if (arrived) {
            arrived();
        }
        return;
    }

    const double start = MediaClock::now();
    std::weak_ptr<Mascot> weak = weak_from_this();
    timer_ = Timer::repeating(kWalkFrame, [weak, from, to, duration, face, start, arrived] {
        auto self = weak.lock();
        if (!self) {
            return;  // the timer went with its Mascot
        }
        // Progress follows the clock rather than a tick count, so late ticks do not lengthen the
        // walk. The bob vanishes at p = 1, which lands the panel on `to`.
        const double t = MediaClock::now() - start;
        const double p = duration > 0 ? std::min(t / duration, 1.0) : 1.0;
        // A small bob: one up and down per two walk frames, fading in and out over the walk.
        const double bob =
            0.8 * std::sin(std::numbers::pi * t / Pose::stepDuration) * std::sin(std::numbers::pi * p);
        self->panel_->setOrigin(from + (to - from) * p + QPointF(0, bob));
        self->view_->setFace(face);
        if (p >= 1) {
            // Cleared before `arrived`, which may put the next timer into the same slot.
            self->timer_.reset();
            self->view_->setPose(Pose::idle);
            if (arrived) {
                arrived();
            }
        } else {
            self->view_->setPose(Pose::walking(t));
        }
    });
}

// ---- approaching a tab

void Mascot::approach(const QPointF& point, const std::optional<QString>& reminder, bool reveal,
                      std::function<void()> onReminder, std::function<void()> finished) {
    // stop() comes first because it resets the flags set below.
    stop();
    view_->setPetting(false);
    petUntil_ = Instant::distantPast();

    traveling_ = true;
    revealDuringWalk_ = reveal;
    // Lets clicks pass through, so no new drag or petting starts during the trip.
    panel_->setIgnoresMouseEvents(true);
    if (reveal) {
        if (!panel_->isVisible()) {
            panel_->orderFrontWithoutActivating();
        }
    } else if (panel_->isVisible()) {
        panel_->orderOut();  // the walk happens unseen
    }

    const QPointF target = approachTarget(point, panel_->frame().size());
    const double duration = approachDuration(panel_->origin(), target);
    std::weak_ptr<Mascot> weak = weak_from_this();
    walk(target, duration, [weak, point, reminder, onReminder, finished] {
        if (auto self = weak.lock()) {
            self->arrive(point, reminder, onReminder, finished);
        }
    });
}

// Has no fallback to the main screen, unlike clamp(); goHome() uses the empty result to notice
// that home lies on no screen.
std::optional<Screen> Mascot::screenContaining(const QPointF& point) const {
    for (const Screen& screen : screens_.screens()) {
        if (contains(screen.frame, point)) {
            return screen;
        }
    }
    return std::nullopt;
}

void Mascot::arrive(const QPointF& point, const std::optional<QString>& reminder,
                    std::function<void()> onReminder, std::function<void()> finished) {
    // Facing right turns the companion toward the point, which lies 81 % across the panel.
    view_->setFace(1);
    view_->setPose(reminder ? Pose::idle : Pose::reach);
    if (reminder) {
        std::optional<Screen> screen = screenContaining(point);
        if (!screen) {
            screen = panel_->panelScreen(screens_);
        }
        if (!screen) {
            screen = screens_.mainScreen();
        }
        if (screen) {
            if (!tabReminder_) {
                tabReminder_ = std::make_unique<TabReminder>();
            }
            tabReminder_->show(*reminder, point, screen->visibleFrame);
        }
        // Called even when no screen was found and no bubble shown.
        if (onReminder) {
            onReminder();
        }
    }
    std::weak_ptr<Mascot> weak = weak_from_this();
    timer_ = Timer::once(reminder ? TabReminder::displayTime : kReachWait, [weak, finished] {
        if (auto self = weak.lock()) {
            self->timer_.reset();
            if (finished) {
                finished();
            }
        }
    });
}

// ---- going home

void Mascot::goHome(bool visible, Instant now) {
    stop();
    if (!visible) {
        panel_->setOrigin(home);
        if (panel_->isVisible()) {
            panel_->orderOut();
        }
        return;
    }
    if (!screenContaining(home)) {
        home = clamp(home, panel_->frame().size(), screens_);  // not reported
    }
    if (distance(panel_->origin(), home) > 5) {
        // Set before walk(): with reduced motion the arrival callback calls stop() at once, and
        // setting it later would leave the companion travelling.
        traveling_ = true;
        panel_->setIgnoresMouseEvents(true);
        std::weak_ptr<Mascot> weak = weak_from_this();
        walk(home, kHomeWalk, [weak] {
            if (auto self = weak.lock()) {
                self->stop();
            }
        });
    }
    nextPatrol_ = now.adding(3);
}

void Mascot::rescue() {
    const auto main = screens_.mainScreen();
    if (!main) {
        return;
    }
    // A walk left running would pull the panel away again on its next tick.
    stop();
    home = defaultCorner(main->visibleFrame);
    panel_->setOrigin(home);
    if (onMove) {
        onMove(home);
    }
}

// ---- the user's hands

void Mascot::dragBegan() {
    // Read before stop(), which overwrites the pose with idle.
    const bool napping = view_->pose() == Pose::nap;
    stop();
    if (napping) {
        view_->setPose(Pose::nap);  // a sleeping companion stays asleep while carried
    }
    dragging_ = true;
}

void Mascot::dragEnded(const QPointF& origin, Instant now) {
    dragging_ = false;
    // The screen is chosen by the panel's lower left corner; if that lies on no screen, the main
    // screen is used.
    home = clamp(origin, panel_->frame().size(), screens_);
    panel_->setOrigin(home);
    nextPatrol_ = now.adding(3);
    if (onMove) {
        onMove(home);
    }
}

void Mascot::petted(Instant now) {
    // Petting must not cut a trip short: stop() would discard its `finished` callback.
    if (traveling_) {
        return;
    }
    const bool napping = view_->pose() == Pose::nap;
    stop();
    if (napping) {
        view_->setPose(Pose::nap);
    }
    petUntil_ = now.adding(kPetLasts);
    view_->setPetting(true);
    // Patrol may resume 3.35 seconds after the petting at the earliest: 1.35 for the heart and 2
    // more.
    nextPatrol_ = petUntil_.adding(2);
    if (onPet) {
        onPet();
    }
}

}  // namespace pim
