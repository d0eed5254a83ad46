// The scene card's nap ticks inside a page as the dashboard holds it: a tick
// repaints nothing that contains the card, and what the window shows or
// renders stays what a card that never ticked renders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <set>

#include "companion/CompanionView.h"
#include "dashboard/style/Palette.h"
#include "dashboard/widgets/MascotArtwork.h"
#include "dashboard/widgets/SceneCard.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/MediaClock.h"
#include "scene_fixture.h"

using namespace pim;

namespace {

constexpr double kStart = kNapTestStart;
constexpr double kRepeat = kNapTestRepeat;

// A napping card in a column in a scroll area on a page-coloured window.
struct Page {
    QWidget window;
    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    SceneCard* card = nullptr;

    explicit Page(const QSize& size) {
        fillWithPaper(window);
        window.resize(size + QSize(60, 50));
        scroll = new QScrollArea(&window);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setGeometry(window.rect());
        column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(20, 15, 20, 15);
        card = new SceneCard(QStringLiteral("Resting"), QStringLiteral("Back soon."),
                             MascotArtwork{Pose::nap, Fur::lavender, Accessory::none}, std::nullopt);
        card->setFixedSize(size);
        layout->addWidget(card);
        scroll->setWidget(column);
    }

    QImage shown() {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage rendered() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// The same without the scroll area, placed by hand.
struct Plain {
    QWidget window;
    QWidget* column = nullptr;
    SceneCard* card = nullptr;

    explicit Plain(const QSize& size) {
        fillWithPaper(window);
        column = new QWidget(&window);
        card = new SceneCard(QStringLiteral("Resting"), QStringLiteral("Back soon."),
                             MascotArtwork{Pose::nap, Fur::lavender, Accessory::none}, std::nullopt, column);
        resize(size);
    }
    void resize(const QSize& size) {
        window.resize(size + QSize(60, 50));
        column->setGeometry(QRect(QPoint(10, 10), size + QSize(40, 30)));
        card->setGeometry(QRect(QPoint(10, 5), size));
    }

    QImage shown() {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage rendered() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

void tickTo(SceneCard& card, double repeat, int index) {
    const CompanionView& view = *card.companion();
    ASSERT_TRUE(view.sleepAnimationStart());
    MediaClock::setNowOverride(*view.sleepAnimationStart() + repeat * kRepeat +
                               CompanionView::sleepFrameTime(index));
    const auto ticked = [&] {
        const std::optional<quint64> key = view.reusedSleepFrameKey();
        return key && int(*key % CompanionView::kSleepFramesPerRepeat) == index;
    };
    ASSERT_TRUE(QTest::qWaitFor(ticked, 5000)) << "frame " << index;
    QTest::qWait(5);
}

using SceneNapLayerTest = SceneNapFixture;

}  // namespace

TEST_F(SceneNapLayerTest, ANapTickPaintsNoneOfTheCardsAncestors) {
    for (const QSize size : {QSize(420, 266), QSize(611, 352), QSize(300, 200)}) {
        Page page(size);
        page.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
        // Each frame composed once first.
        for (int index = 0; index < CompanionView::kSleepFramesPerRepeat; ++index) {
            tickTo(*page.card, 2, index);
        }
        std::vector<QWidget*> ancestors;
        for (QWidget* w = page.card->parentWidget(); w; w = w->parentWidget()) {
            ancestors.push_back(w);
        }
        ASSERT_GE(ancestors.size(), 4u);
        PaintRecorder counter(&page.window);
        for (int index = 0; index < CompanionView::kSleepFramesPerRepeat; ++index) {
            tickTo(*page.card, 3, index);
        }
        for (QWidget* ancestor : ancestors) {
            EXPECT_EQ(counter.count(ancestor), 0u)
                << size.width() << "x" << size.height() << " " << ancestor->metaObject()->className();
        }
        EXPECT_EQ(counter.count(page.card), 0u) << size.width() << "x" << size.height();
        // The ticks did paint, within the card.
        std::size_t within = 0;
        for (const PaintRecorder::Paint& paint : counter.paints) {
            within += page.card->isAncestorOf(paint.widget) ? 1 : 0;
        }
        EXPECT_GE(within, std::size_t(CompanionView::kSleepFramesPerRepeat / 2))
            << size.width() << "x" << size.height();
    }
}

// A card that has not ticked yet, rendered at the nap's first instant, against the
// ticking card on screen and grabbed; also when a whole redraw of the window
// meets a tick, and after the card changes size and look.
TEST_F(SceneNapLayerTest, TheScreenAndGrabsEqualAFreshRendering) {
    Plain page(QSize(420, 266));
    page.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
    const auto fresh = [&] {
        Plain other(page.card->size());
        other.card->setArtwork(page.card->artwork());
        // Shown, and rendered before its first tick.
        other.window.show();
        return other.rendered();
    };
    const auto atFirstInstant = [&](const char* name) {
        MediaClock::setNowOverride(*page.card->companion()->sleepAnimationStart());
        const QImage expected = fresh();
        EXPECT_TRUE(page.rendered() == expected) << name << ": grabbed";
        EXPECT_TRUE(page.shown() == expected) << name << ": on screen";
    };
    for (int index = 0; index < CompanionView::kSleepFramesPerRepeat; ++index) {
        tickTo(*page.card, 2, index);
    }
    tickTo(*page.card, 3, 0);
    atFirstInstant("kept frame");

    // A whole redraw in the same pass as a tick.
    tickTo(*page.card, 3, 6);
    page.window.update();
    tickTo(*page.card, 4, 0);
    QTest::qWait(20);
    atFirstInstant("redraw with a tick");

    page.card->setArtwork(MascotArtwork{Pose::nap, Fur::honey, Accessory::glasses});
    tickTo(*page.card, 5, 3);
    tickTo(*page.card, 6, 0);
    atFirstInstant("new look");

    page.resize(QSize(611, 352));
    tickTo(*page.card, 7, 2);
    tickTo(*page.card, 8, 0);
    atFirstInstant("new size");

    // Reduced motion draws on the card's own path.
    Accessibility::setReduceMotionOverride(true);
    MediaClock::setNowOverride(*page.card->companion()->sleepAnimationStart());
    const QImage expected = fresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.shown() == expected; }, 5000)) << "reduced motion";
    EXPECT_TRUE(page.rendered() == expected) << "reduced motion: grabbed";
}
