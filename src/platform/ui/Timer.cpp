#include "platform/ui/Timer.h"

#include <QTimer>
#include <cmath>

namespace pim {

Timer::Timer(double interval, bool repeats, std::function<void()> fire, double tolerance)
    : timer_(new QTimer), fire_(std::move(fire)), repeats_(repeats), firing_(std::make_shared<bool>(false)) {
    const int ms = std::max(0, static_cast<int>(std::lround(interval * 1000.0)));
    timer_->setInterval(ms);
    timer_->setSingleShot(!repeats);
    // Coarse timers allow about 5 % slack; use them only when the tolerance covers that.
    timer_->setTimerType(tolerance >= interval * 0.05 && tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    auto firing = firing_;
    QObject::connect(timer_, &QTimer::timeout, timer_, [this, firing] {
        // The callback may destroy this Timer; keep what the call needs on the stack.
        auto fire = fire_;
        *firing = true;
        if (!repeats_) {
            timer_->stop();
        }
        if (fire) {
            fire();
        }
        *firing = false;
    });
    timer_->start();
}

std::unique_ptr<Timer> Timer::repeating(double interval, std::function<void()> fire, double tolerance) {
    return std::unique_ptr<Timer>(new Timer(interval, true, std::move(fire), tolerance));
}

std::unique_ptr<Timer> Timer::once(double interval, std::function<void()> fire) {
    return std::unique_ptr<Timer>(new Timer(interval, false, std::move(fire), 0));
}

Timer::~Timer() {
    timer_->stop();
    if (*firing_) {
        // Still inside this timer's own signal: it is stopped and never fires
        // again; the event loop frees it once the signal has returned.
        timer_->deleteLater();
    } else {
        delete timer_;
    }
}

void Timer::invalidate() {
    timer_->stop();
}

double Timer::interval() const {
    return timer_->interval() / 1000.0;
}

bool Timer::isValid() const {
    return timer_->isActive();
}

}  // namespace pim
