// What a tick of the running clock costs the dashboard: nothing when the shown
// texts stay as they are, and never a picture on screen that differs from a
// fresh rendering of the same state.
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <functional>

#include "focus_fixture.h"

namespace pim::testing {
namespace {

constexpr Instant kStart{800000000};

// Counts repaints and layout passes of every widget in one window.
class RepaintCounter : public QObject {
  public:
    explicit RepaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~RepaintCounter() override { qApp->removeEventFilter(this); }

    QStringList paints;
    QStringList layouts;
    std::vector<QWidget*> painted;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_) {
            return false;
        }
        const QString name =
            QString::fromLatin1(widget->metaObject()->className()) + u'#' + widget->objectName();
        if (event->type() == QEvent::Paint) {
            paints << name;
            painted.push_back(widget);
        } else if (event->type() == QEvent::LayoutRequest && widget->layout()) {
            layouts << name;
        }
        return false;
    }

  private:
    QWidget* window_;
};

class TickRefreshTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        open(Page::focus);
        model().updateClock(
            [](FocusClock& clock) { clock.start(kStart, QStringLiteral("Write the report")); });
        drain();
    }

    // Refreshes, layout passes and repaints until nothing more is pending.
    void drain() {
        for (int i = 0; i < 6; ++i) {
            settle();
            QCoreApplication::processEvents();
        }
    }

    // What the window holds on screen now, after its incremental repaints.
    QImage onScreen() {
        QWidget* window = dashboard().window();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QImage rendered() { return dashboard().grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(TickRefreshTest, ATickThatChangesNoShownTextRepaintsAndLaysOutNothing) {
    ASSERT_EQ(labelText("countdown"), "25:00");
    for (const double seconds : {0.1, 0.4, 0.8}) {
        RepaintCounter counter(dashboard().window());
        model().tick(kStart.adding(seconds));
        drain();
        EXPECT_EQ(labelText("countdown"), "25:00");
        EXPECT_TRUE(counter.paints.isEmpty()) << seconds << ": " << counter.paints.join(", ").toStdString();
        EXPECT_TRUE(counter.layouts.isEmpty()) << seconds << ": " << counter.layouts.join(", ").toStdString();
    }
}

TEST_F(TickRefreshTest, ANewSecondRepaintsTheCountdownWithoutLayingThePageOut) {
    auto* countdown = find<QLabel>(QStringLiteral("countdown"));
    ASSERT_NE(countdown, nullptr);
    const QRect before = countdown->geometry();
    RepaintCounter counter(dashboard().window());
    model().tick(kStart.adding(1.2));
    drain();
    EXPECT_EQ(countdown->text(), "24:59");
    EXPECT_TRUE(counter.paints.contains(QStringLiteral("QLabel#countdown")));
    // The countdown and the flat slot it stands on; nothing beneath, no tab.
    for (std::size_t i = 0; i < counter.painted.size(); ++i) {
        const QWidget* widget = counter.painted[i];
        EXPECT_TRUE(widget == countdown || widget == countdown->parentWidget())
            << counter.paints[int(i)].toStdString();
    }
    EXPECT_TRUE(counter.layouts.isEmpty()) << counter.layouts.join(", ").toStdString();
    EXPECT_EQ(countdown->geometry(), before);
}

// Each change reaches the screen: the window's picture after the repaints it
// asked for equals a fresh rendering.
TEST_F(TickRefreshTest, WhatTheScreenShowsMatchesAFreshRenderingAfterEachChange) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"new second", [&] { model().tick(kStart.adding(1.2)); }},
        {"new minute", [&] { model().tick(kStart.adding(61.5)); }},
        {"ring on a tab",
         [&] {
             dashboard().setShowsKeyboardFocus(true);
             dashboard().setFocusedPage(Page::activity);
         }},
        {"ring moves", [&] { dashboard().setFocusedPage(Page::focus); }},
        {"ring off", [&] { dashboard().setShowsKeyboardFocus(false); }},
        {"pending tab", [&] { model().setPendingDomain(QStringLiteral("news.example.com")); }},
        {"reopen offered",
         [&] {
             model().setPendingDomain(std::nullopt);
             model().setCanReopen(true);
         }},
        {"reopen gone", [&] { model().setCanReopen(false); }},
        {"language",
         [&] { model().updatePreferences([](Preferences& p) { p.language = Language::spanish; }); }},
        {"paused", [&] { controller().toggleClock(kStart.adding(70)); }},
        {"started again", [&] { controller().toggleClock(kStart.adding(80)); }},
        {"other page", [&] { controller().setPage(Page::activity); }},
        {"back", [&] { controller().setPage(Page::focus); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        drain();
        EXPECT_TRUE(onScreen() == rendered()) << name;
    }
}

}  // namespace
}  // namespace pim::testing
