#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace pim {

// A run-loop timer on the main thread. Qt's timers keep firing while a menu is
// open or a window is dragged, so there is no separate "common modes" flag.
// Destroying the Timer invalidates it, also from inside its own callback.
class Timer {
  public:
    // Fires every `interval` seconds until invalidated. `tolerance` (seconds)
    // lets the system coalesce wake-ups; zero asks for precise timing.
    static std::unique_ptr<Timer> repeating(double interval, std::function<void()> fire,
                                            double tolerance = 0);
    // Fires once after `interval` seconds.
    static std::unique_ptr<Timer> once(double interval, std::function<void()> fire);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;
    // Seconds between firings, as set (to the millisecond).
    double interval() const;
    bool repeats() const { return repeats_; }

  private:
    Timer(double interval, bool repeats, std::function<void()> fire, double tolerance);

    QTimer* timer_ = nullptr;
    std::function<void()> fire_;
    bool repeats_ = false;
    std::shared_ptr<bool> firing_;
};

}  // namespace pim
