#pragma once

// What the scene card's nap tests share: a record of the paints in one window, and
// a fixture that holds the media clock at a fixed reading.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPalette>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

#include "dashboard/style/Palette.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/MediaClock.h"

namespace pim {

constexpr double kNapTestStart = 1000;
constexpr double kNapTestRepeat = 3.4 / 5;  // the "Z"s look the same again after this

// A window in the dashboard's page colour, as the card sits on it.
inline void fillWithPaper(QWidget& window) {
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Palette::paper());
    window.setPalette(palette);
}

// Every paint in one window: which widget, where (window coordinates).
class PaintRecorder : public QObject {
  public:
    explicit PaintRecorder(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    struct Paint {
        QWidget* widget;
        QRect area;
    };
    std::vector<Paint> paints;

    // How many paints `widget` received.
    std::size_t count(const QWidget* widget) const {
        std::size_t n = 0;
        for (const Paint& paint : paints) {
            n += paint.widget == widget ? 1 : 0;
        }
        return n;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && event->type() == QEvent::Paint && widget->window() == window_) {
            const QRect area = static_cast<QPaintEvent*>(event)->region().boundingRect();
            paints.push_back({widget, area.translated(widget->mapTo(window_, QPoint()))});
        }
        return false;
    }

  private:
    QWidget* window_;
};

class SceneNapFixture : public ::testing::Test {
  protected:
    void SetUp() override { MediaClock::setNowOverride(kNapTestStart); }
    void TearDown() override {
        MediaClock::setNowOverride(std::nullopt);
        Accessibility::setReduceMotionOverride(std::nullopt);
    }
};

}  // namespace pim
