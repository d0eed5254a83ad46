// The scene card's napping companion on screen: each tick copies a frame
// composed once, only where it differs from the one shown, and the screen
// always shows what a fresh rendering of the card at that instant shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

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

// A card on a page-coloured window, napping, as the dashboard shows it.
struct Napping {
    QWidget window;
    SceneCard* card = nullptr;

    Napping(const QSize& size, std::optional<double> scale, Fur fur, Accessory accessory) {
        fillWithPaper(window);
        window.resize(size + QSize(40, 30));
        card = new SceneCard(QStringLiteral("Resting"), QStringLiteral("Back soon."),
                             MascotArtwork{Pose::nap, fur, accessory}, scale, &window);
        card->setGeometry(QRect(QPoint(20, 15), size));
        window.show();
    }

    QImage shown() {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage rendered() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Shows the kept frame `index` on screen: a later repeat of the "Z"s, so
// the frame the card composed is what a tick copies.
void tickTo(SceneCard& card, int index) {
    const CompanionView& view = *card.companion();
    ASSERT_TRUE(view.sleepAnimationStart());
    MediaClock::setNowOverride(*view.sleepAnimationStart() + 2 * kRepeat +
                               CompanionView::sleepFrameTime(index));
    // A tick at the new time, then the repaint it asked for.
    const auto ticked = [&] {
        const std::optional<quint64> key = view.reusedSleepFrameKey();
        return key && int(*key % CompanionView::kSleepFramesPerRepeat) == index;
    };
    ASSERT_TRUE(QTest::qWaitFor(ticked, 5000)) << "frame " << index;
    QTest::qWait(5);
}

QRect changedPixels(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

using SceneNapTest = SceneNapFixture;

}  // namespace

TEST_F(SceneNapTest, EachKeptFrameOnScreenEqualsAFreshRenderingAtItsInstant) {
    struct Case {
        QSize size;
        std::optional<double> scale;
        Fur fur;
        Accessory accessory;
    };
    const Case cases[] = {
        {QSize(420, 266), std::nullopt, Fur::lavender, Accessory::none},  // the focus page
        {QSize(300, 200), 0.636, Fur::honey, Accessory::bow},             // a preview
        {QSize(611, 352), std::nullopt, Fur::eucalyptus, Accessory::glasses},
    };
    for (const Case& c : cases) {
        MediaClock::setNowOverride(kStart);
        Napping scene(c.size, c.scale, c.fur, c.accessory);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        ASSERT_EQ(scene.card->companion()->sleepAnimationStart(), kStart);
        // In order, then skipping about; each tick shows one frame whole.
        for (const int index : {0, 1, 2, 9, 16, 0, 5}) {
            tickTo(*scene.card, index);
            const QImage shown = scene.shown();
            MediaClock::setNowOverride(kStart + CompanionView::sleepFrameTime(index));
            EXPECT_TRUE(shown == scene.rendered())
                << c.size.width() << "x" << c.size.height() << " frame " << index;
        }
        // A new coat while napping: frames of the new look.
        scene.card->setArtwork(MascotArtwork{Pose::nap, Fur::honey, Accessory::glasses});
        tickTo(*scene.card, 7);
        const QImage shown = scene.shown();
        MediaClock::setNowOverride(kStart + CompanionView::sleepFrameTime(7));
        EXPECT_TRUE(shown == scene.rendered()) << c.size.width() << "x" << c.size.height() << " new coat";
    }
}

TEST_F(SceneNapTest, ATickRepaintsOnlyTheRectangleThatChanges) {
    Napping scene(QSize(420, 266), std::nullopt, Fur::lavender, Accessory::none);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    const QRect area = scene.card->napArea().translated(scene.card->pos());
    ASSERT_FALSE(area.isEmpty());
    // Each frame is composed on its first tick; from then on a tick only copies.
    for (int index = 0; index < CompanionView::kSleepFramesPerRepeat; ++index) {
        tickTo(*scene.card, index);
    }
    for (const auto& [from, to] : {std::pair{0, 1}, std::pair{8, 9}, std::pair{16, 0}}) {
        tickTo(*scene.card, from);
        const QImage before = scene.shown();
        PaintRecorder recorder(&scene.window);
        tickTo(*scene.card, to);
        const QRect changed = changedPixels(before, scene.shown());
        ASSERT_FALSE(changed.isEmpty()) << from << " to " << to;
        EXPECT_TRUE(area.contains(changed));
        // The card copies exactly the changed rectangle, onto its layer over
        // the nap area; nothing paints beyond it.
        bool card = false;
        for (const PaintRecorder::Paint& paint : recorder.paints) {
            EXPECT_TRUE(changed.contains(paint.area))
                << paint.widget->metaObject()->className() << " " << from << " to " << to;
            EXPECT_EQ(qobject_cast<QLabel*>(paint.widget), nullptr);
            if (paint.widget == scene.card || paint.widget->parentWidget() == scene.card) {
                card = true;
                EXPECT_EQ(paint.area, changed) << from << " to " << to;
            }
        }
        EXPECT_TRUE(card) << from << " to " << to;
    }
    // The same frame again changes nothing and paints nothing.
    PaintRecorder recorder(&scene.window);
    QTest::qWait(110);
    EXPECT_TRUE(recorder.paints.empty());
}

// Where nothing repeats or the kept frames would not be opaque, each tick
// draws the glyph area and its shadow afresh, as a fresh rendering shows them.
TEST_F(SceneNapTest, TicksThatDrawAfreshMatchAFreshRendering) {
    struct Case {
        const char* name;
        QSize size;
        bool reduceMotion;
    };
    const Case cases[] = {
        {"reduced motion: the glyphs only pulse", QSize(420, 266), true},
        {"the glyphs reach a rounded corner", QSize(165, 150), false},
    };
    for (const Case& c : cases) {
        Accessibility::setReduceMotionOverride(c.reduceMotion);
        MediaClock::setNowOverride(kStart);
        Napping scene(c.size, std::nullopt, Fur::honey, Accessory::bow);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        for (const double t : {0.3, 1.7, 2.9}) {
            MediaClock::setNowOverride(kStart + t);
            // Until a tick has drawn the new instant.
            EXPECT_TRUE(QTest::qWaitFor([&] { return scene.shown() == scene.rendered(); }, 5000))
                << c.name << ", t " << t;
        }
    }
}

// The desktop's nap and the scene's share one timer; either stops and starts
// again on its own while the other keeps ticking.
TEST_F(SceneNapTest, TheDesktopAndTheSceneNapStopAndStartApart) {
    QWidget panel;
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.resize(124, 127);
    CompanionView* desktop = MascotArtwork{Pose::nap, Fur::lavender, {}}.makeView(&panel);
    desktop->setGeometry(panel.rect());
    panel.show();
    Napping scene(QSize(420, 266), std::nullopt, Fur::lavender, Accessory::none);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    ASSERT_TRUE(desktop->sleepAnimationStart());
    ASSERT_TRUE(scene.card->companion()->sleepAnimationStart());

    PaintRecorder onDesktop(&panel);
    scene.window.hide();
    EXPECT_FALSE(scene.card->companion()->sleepAnimationStart());
    EXPECT_TRUE(QTest::qWaitFor([&] { return onDesktop.paints.size() >= 3; }, 5000));

    MediaClock::setNowOverride(kStart + 5);
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    EXPECT_EQ(scene.card->companion()->sleepAnimationStart(), kStart + 5);  // from phase 0 again
    desktop->setPose(Pose::idle);
    EXPECT_FALSE(desktop->sleepAnimationStart());
    PaintRecorder onScene(&scene.window);
    tickTo(*scene.card, 4);
    EXPECT_FALSE(onScene.paints.empty());
}
