#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <cmath>

#include "companion/Art.h"
#include "companion/CompanionView.h"
#include "companion/CompanionWindow.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/MediaClock.h"
#include "platform/ui/Mouse.h"
#include "platform/ui/Symbols.h"

using pim::CompanionView;
using pim::CompanionWindow;
using pim::Pose;

namespace {

class PaintCounter : public QObject {
  public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

// A companion view filling a shown panel, as on the desktop.
class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel = std::make_unique<CompanionWindow>(QRectF(200, 300, 124, 127));
        view = new CompanionView;
        panel->setContentView(view);
        panel->orderFrontWithoutActivating();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->windowHandle()));
        view->installEventFilter(&paints);
        settle();
        paints.count = 0;
    }
    void TearDown() override {
        pim::Mouse::setLocationOverride(std::nullopt);
        pim::Accessibility::setReduceMotionOverride(std::nullopt);
        panel.reset();
    }
    static void settle() {
        QApplication::processEvents();
        QTest::qWait(10);
        QApplication::processEvents();
    }
    int paintsAfter(const std::function<void()>& change) {
        settle();
        paints.count = 0;
        change();
        settle();
        return paints.count;
    }

    // Presses and moves through the window, so hit testing applies as for a real mouse.
    void press(QPointF at) {
        pim::Mouse::setLocationOverride(at);
        QTest::mousePress(panel->windowHandle(), Qt::LeftButton, {}, QPoint(60, 60));
    }
    // Qt drops a move to the spot of the last one, so each goes one point further.
    void moveTo(QPointF at) {
        pim::Mouse::setLocationOverride(at);
        QTest::mouseMove(panel->windowHandle(), QPoint(60 + ++moves, 60));
    }
    void release() { QTest::mouseRelease(panel->windowHandle(), Qt::LeftButton, {}, QPoint(60 + moves, 60)); }

    std::unique_ptr<CompanionWindow> panel;
    CompanionView* view = nullptr;
    PaintCounter paints;
    int moves = 0;
};

}  // namespace

TEST_F(ViewTest, SettersRedrawOnlyWhenTheirRulesSaySo) {
    view->setPose(Pose::walk(2));
    EXPECT_EQ(paintsAfter([&] { view->setPose(Pose::walk(2)); }), 0);
    EXPECT_GE(paintsAfter([&] { view->setPose(Pose::walk(3)); }), 1);
    EXPECT_EQ(view->pose(), Pose::walk(3));

    EXPECT_EQ(paintsAfter([&] { view->setFace(1); }), 0);
    EXPECT_GE(paintsAfter([&] { view->setFace(-1); }), 1);

    view->setPetting(false);
    EXPECT_GE(paintsAfter([&] { view->setPetting(false); }), 1);

    EXPECT_EQ(paintsAfter([&] { view->setInteractive(false); }), 0);
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    view->setInteractive(true);

    EXPECT_EQ(paintsAfter([&] { view->setAppearance(pim::Fur::lavender, pim::Accessory::none); }), 0);
    EXPECT_GE(paintsAfter([&] { view->setAppearance(pim::Fur::honey, pim::Accessory::bow); }), 1);
    EXPECT_EQ(view->fur(), pim::Fur::honey);
    EXPECT_EQ(view->accessory(), pim::Accessory::bow);
    const auto dressed = pim::Art::shared().dressedFrameCount();
    EXPECT_EQ(paintsAfter([&] { view->setAppearance(pim::Fur::honey, pim::Accessory::bow); }), 0);
    EXPECT_EQ(pim::Art::shared().dressedFrameCount(), dressed);
}

TEST_F(ViewTest, SleepAnimationRunsOnlyWhileNappingAndShown) {
    EXPECT_FALSE(view->sleepAnimationStart());
    view->setPose(Pose::nap);
    ASSERT_TRUE(view->sleepAnimationStart());
    const double firstStart = *view->sleepAnimationStart();
    paints.count = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count >= 4; }, 2000));  // 24 a second

    // Other changes while napping do not restart the phase: a turn, or a new
    // size, which exposes the window anew. The clock moves on, so a restart
    // would show.
    pim::MediaClock::setNowOverride(firstStart + 2);
    view->setFace(-1);
    EXPECT_EQ(view->sleepAnimationStart(), firstStart);
    panel->setFrame(QRectF(200, 300, 154, 157), true);
    settle();
    EXPECT_EQ(view->size(), QSize(154, 157));
    EXPECT_EQ(view->sleepAnimationStart(), firstStart) << "after a resize";
    pim::MediaClock::setNowOverride(std::nullopt);

    view->setPose(Pose::idle);
    EXPECT_FALSE(view->sleepAnimationStart());
    paints.count = 0;
    QTest::qWait(200);
    EXPECT_LE(paints.count, 1);

    view->setPose(Pose::nap);
    ASSERT_TRUE(view->sleepAnimationStart());
    panel->orderOut();
    settle();
    EXPECT_FALSE(view->sleepAnimationStart());
    panel->orderFrontWithoutActivating();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->windowHandle()));
    settle();
    ASSERT_TRUE(view->sleepAnimationStart());
    EXPECT_GT(*view->sleepAnimationStart(), firstStart);
}

TEST_F(ViewTest, CoveringTheWindowStopsTheAnimationAndUncoveringRestartsIt) {
    view->setPose(Pose::nap);
    ASSERT_TRUE(view->sleepAnimationStart());
    const double before = *view->sleepAnimationStart();

    // Minimising is the one way to cover a window completely on this platform.
    panel->showMinimized();
    settle();
    EXPECT_FALSE(view->sleepAnimationStart());

    QTest::qWait(20);
    panel->showNormal();
    settle();
    ASSERT_TRUE(view->sleepAnimationStart());
    EXPECT_GT(*view->sleepAnimationStart(), before);  // from phase 0 again
}

TEST(CompanionViewAlone, NoSleepAnimationOutsideAShownWindow) {
    CompanionView view;
    view.setPose(Pose::nap);
    EXPECT_FALSE(view.sleepAnimationStart());
}

TEST_F(ViewTest, AShortClickDoesNothing) {
    int pets = 0, begins = 0, ends = 0;
    view->onPet = [&] { ++pets; };
    view->onDragBegin = [&] { ++begins; };
    view->onDragEnd = [&](QPointF) { ++ends; };
    QElapsedTimer held;
    held.start();
    press({300, 360});
    QTest::qWait(300);
    release();
    if (held.elapsed() >= 420) {
        GTEST_SKIP() << "the machine was too busy to release within 0.42 second";
    }
    QTest::qWait(300);
    EXPECT_EQ(pets, 0);
    EXPECT_EQ(begins, 0);
    EXPECT_EQ(ends, 0);
}

TEST_F(ViewTest, AHoldPetsOnce) {
    int pets = 0;
    view->onPet = [&] { ++pets; };
    press({300, 360});
    QTest::qWait(500);
    (void)QTest::qWaitFor([&] { return pets > 0; }, 2000);
    release();
    QTest::qWait(200);
    EXPECT_EQ(pets, 1);
}

TEST_F(ViewTest, FourPointsIsNotADragAndTheWindowFollowsTheMouseFromThePress) {
    int begins = 0;
    std::vector<QPointF> ends;
    int pets = 0;
    view->onPet = [&] { ++pets; };
    view->onDragBegin = [&] { ++begins; };
    view->onDragEnd = [&](QPointF origin) { ends.push_back(origin); };
    const QPointF start = panel->origin();

    press({300, 360});
    moveTo({304, 360});
    EXPECT_EQ(begins, 0);
    EXPECT_EQ(panel->origin(), start);
    moveTo({304.1, 360});
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(panel->origin(), start + QPointF(4.1, 0));
    moveTo({330, 340});
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(panel->origin(), start + QPointF(30, -20));
    QTest::qWait(500);  // a drag never turns into a pet
    release();
    EXPECT_EQ(pets, 0);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], start + QPointF(30, -20));
}

TEST_F(ViewTest, AHoldThatMovesLaterPetsFirstThenDrags) {
    std::vector<std::string> calls;
    view->onPet = [&] { calls.push_back("pet"); };
    view->onDragBegin = [&] { calls.push_back("begin"); };
    view->onDragEnd = [&](QPointF) { calls.push_back("end"); };
    press({300, 360});
    QTest::qWait(500);
    (void)QTest::qWaitFor([&] { return !calls.empty(); }, 2000);
    moveTo({290, 360});
    release();
    EXPECT_EQ(calls, (std::vector<std::string>{"pet", "begin", "end"}));
}

TEST_F(ViewTest, ANonInteractiveViewStartsNoGesture) {
    int pets = 0, begins = 0;
    view->onPet = [&] { ++pets; };
    view->onDragBegin = [&] { ++begins; };
    view->setInteractive(false);
    const QPointF start = panel->origin();
    press({300, 360});
    QTest::qWait(500);
    moveTo({340, 360});
    release();
    EXPECT_EQ(pets, 0);
    EXPECT_EQ(begins, 0);
    EXPECT_EQ(panel->origin(), start);
}

TEST(SleepGlyphs, ReducedMotionStandsStillAndOnlyPulses) {
    const QRectF sprite(10, 20, 100, 100);
    const auto atStart = CompanionView::sleepGlyphs(sprite, 0, true);
    for (double t : {0.3, 1.1, 2.9, 7.7}) {
        const auto later = CompanionView::sleepGlyphs(sprite, t, true);
        for (int i = 0; i < 5; ++i) {
            const double q = i / 5.0;
            EXPECT_DOUBLE_EQ(later[i].size, 100 * (0.082 + 0.065 * q));
            EXPECT_DOUBLE_EQ(later[i].at.x(), 10 + (0.53 + 0.31 * q) * 100);
            EXPECT_DOUBLE_EQ(later[i].at.y(), 20 + (0.6 + 0.32 * q) * 100);
            EXPECT_EQ(later[i].at, atStart[i].at);
            EXPECT_GE(later[i].alpha, 0.3);
            EXPECT_LE(later[i].alpha, 1.0);
        }
    }
}

TEST(SleepGlyphs, EachRisesGrowsAndFadesOverItsCycle) {
    const QRectF sprite(0, 0, 100, 100);
    // At t = 0 glyph i is i fifths into its cycle.
    const auto start = CompanionView::sleepGlyphs(sprite, 0, false);
    EXPECT_DOUBLE_EQ(start[0].alpha, 0);  // just starting to fade in
    EXPECT_DOUBLE_EQ(start[1].alpha, 1);
    EXPECT_NEAR(start[4].alpha, 0.2 / 0.26, 1e-12);  // fading out
    EXPECT_LT(start[1].at.y(), start[2].at.y());
    EXPECT_LT(start[1].size, start[2].size);
    // Half a fifth in, glyph 0 is at p = 0.1: fading in, a little higher up.
    const auto later = CompanionView::sleepGlyphs(sprite, 0.34, false);
    EXPECT_NEAR(later[0].alpha, 0.1 / 0.16, 1e-9);
    EXPECT_GT(later[0].at.y(), start[0].at.y());
    // One whole cycle later everything is back.
    const auto cycle = CompanionView::sleepGlyphs(sprite, 3.4, false);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(cycle[i].at.y(), start[i].at.y(), 1e-9);
    }
}

// ---- what is drawn where

namespace {

QImage render(CompanionView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The registration table, written out here so the drawing is checked against it.
struct Placement {
    Pose pose;
    double scale, dx, dy;
};
const Placement kPlacements[] = {
    {Pose::idle, 1, 0, 0},
    {Pose::reach, 0.964, 0.02, -0.01},
    {Pose::nap, 1, 0, -0.07},
    {Pose::walk(0), 1.11, -0.01, -0.038},
    {Pose::walk(1), 1.11, 0.036, -0.037},
    {Pose::walk(2), 1.11, -0.01, -0.038},
    {Pose::walk(3), 1.11, 0.036, -0.04},
};

// The sprite alone as it should stand in a view of `size`: the frame drawn
// into the registered square (y down here), mirrored about the centre when facing left.
QImage expectedSprite(const Placement& placement, double face, QSize size, double* spriteBottomRow = nullptr,
                      double* spriteSide = nullptr) {
    const double w = size.width(), h = size.height();
    const double u = 0.94 * std::min(w, h);
    const double v = u * placement.scale;
    const double left = w / 2 - v / 2 + u * placement.dx;
    const double bottom = h / 2 - v / 2 + u * placement.dy;  // y up
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(left, h - (bottom + v), v, v),
                          pim::Art::shared().frame(placement.pose, pim::Fur::lavender));
    }
    if (spriteBottomRow) {
        *spriteBottomRow = h - bottom;
    }
    if (spriteSide) {
        *spriteSide = v;
    }
    return face < 0 ? expected.mirrored(true, false) : expected;
}

bool differs(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))}) > 60;
}

}  // namespace

TEST_F(ViewTest, EachPoseIsDrawnWhereItsRegistrationPutsIt) {
    ASSERT_EQ(view->size(), QSize(124, 127));
    pim::Accessibility::setReduceMotionOverride(true);
    for (const Placement& placement : kPlacements) {
        ASSERT_FALSE(pim::Art::shared().frame(placement.pose, pim::Fur::lavender).isNull())
            << "companion artwork missing from the resources";
        for (double face : {1.0, -1.0}) {
            view->setPose(placement.pose);
            view->setFace(face);
            const QImage drawn = render(*view);
            double bottomRow = 0, side = 0;
            const QImage expected = expectedSprite(placement, face, view->size(), &bottomRow, &side);
            // The "Z"s of the nap stand above 0.6 of the sprite's height; compare below them.
            const int firstRow = placement.pose == Pose::nap ? int(std::ceil(bottomRow - 0.6 * side)) : 0;
            double difference = 0;
            int inked = 0;
            for (int y = firstRow; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    difference += std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(expected.pixel(x, y)));
                    inked += qAlpha(expected.pixel(x, y)) > 128;
                }
            }
            const int pixels = (drawn.height() - firstRow) * drawn.width();
            const auto label = ::testing::Message() << "pose " << int(placement.pose.kind()) << "/"
                                                    << placement.pose.frame() << " face " << face;
            EXPECT_GT(inked, pixels / 20) << label;
            EXPECT_LT(difference / pixels, 3.0) << label;
        }
    }
}

TEST_F(ViewTest, TheZsStandAtTheUpperRightAndAreNeverMirrored) {
    pim::Accessibility::setReduceMotionOverride(true);
    view->setPose(Pose::nap);
    // Hidden, the animation stands at its start, so both drawings see the same instant.
    panel->orderOut();
    ASSERT_FALSE(view->sleepAnimationStart());
    const Placement nap = kPlacements[2];
    std::vector<QPoint> glyphs[2];
    for (int k = 0; k < 2; ++k) {
        const double face = k == 0 ? 1 : -1;
        view->setFace(face);
        const QImage drawn = render(*view);
        const QImage sprite = expectedSprite(nap, face, view->size());
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (differs(drawn.pixel(x, y), sprite.pixel(x, y))) {
                    glyphs[k].push_back(QPoint(x, y));
                }
            }
        }
    }
    ASSERT_GT(glyphs[0].size(), 40u);
    for (const QPoint& p : glyphs[0]) {
        EXPECT_GT(p.x(), view->width() / 2);
        EXPECT_LT(p.y(), view->height() / 2);
    }
    // The same pixels whichever way the companion faces.
    EXPECT_EQ(glyphs[0], glyphs[1]);
}

namespace {

// Pixels close to a colour in the top rows, counted left and right of the centre.
std::pair<int, int> countNear(const QImage& image, QColor colour, int rows, QRect* box = nullptr) {
    int left = 0, right = 0;
    QRect found;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 12 &&
                std::abs(c.green() - colour.green()) < 12 && std::abs(c.blue() - colour.blue()) < 12) {
                (x < image.width() / 2 ? left : right)++;
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    if (box) {
        *box = found;
    }
    return {left, right};
}

}  // namespace

TEST_F(ViewTest, TheHeartSitsOnTheSideTheCompanionFacesAwayFrom) {
    const QColor badge = QColor::fromRgbF(1, 0.92, 0.94);
    view->setPetting(true);
    view->setFace(1);
    QRect box;
    auto [left, right] = countNear(render(*view), badge, 30, &box);
    EXPECT_GT(left, 20);
    EXPECT_EQ(right, 0);
    // The circle is 0.16 u wide, u = 0.94 x 124; its left edge 0.36 u left of the
    // centre (0.2 u right of it when facing left), its top 1 point below the view's.
    const double u = 0.94 * 124, s = 0.16 * u;
    const auto expectBox = [&](const QRect& found, double left) {
        EXPECT_NEAR(found.left(), left, 1.5);
        EXPECT_NEAR(found.right() + 1, left + s, 1.5);
        EXPECT_NEAR(found.top(), 1, 1.5);
        EXPECT_NEAR(found.bottom() + 1, 1 + s, 1.5);
    };
    expectBox(box, 62 - 0.36 * u);
    // The pink heart is drawn inside the badge.
    const auto [pinkLeft, pinkRight] = countNear(render(*view), pim::Symbols::systemPink(), 30);
    EXPECT_GT(pinkLeft, 5);
    EXPECT_EQ(pinkRight, 0);

    view->setFace(-1);
    std::tie(left, right) = countNear(render(*view), badge, 30, &box);
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 20);
    expectBox(box, 62 + 0.2 * u);

    view->setPetting(false);
    std::tie(left, right) = countNear(render(*view), badge, 30);
    EXPECT_EQ(left + right, 0);
}

// The view keeps its sprite drawn per pose and face at its size; every change
// of look, pose, face or size must still show exactly what direct drawing does.
TEST(CompanionViewDrawing, TheKeptSpriteMatchesDrawingItAfreshAfterEveryChange) {
    using pim::Accessory;
    using pim::Fur;
    CompanionView view;
    view.resize(124, 127);
    struct Step {
        Pose pose;
        double face;
        Fur fur;
        Accessory accessory;
        QSize size;
    };
    const Step steps[] = {
        {Pose::idle, 1, Fur::lavender, Accessory::none, {124, 127}},
        {Pose::walk(0), 1, Fur::lavender, Accessory::none, {124, 127}},
        {Pose::walk(0), -1, Fur::lavender, Accessory::none, {124, 127}},
        {Pose::walk(1), -1, Fur::lavender, Accessory::none, {124, 127}},
        {Pose::walk(0), 1, Fur::lavender, Accessory::none, {124, 127}},  // back to a kept one
        {Pose::walk(0), 1, Fur::honey, Accessory::none, {124, 127}},
        {Pose::walk(0), 1, Fur::honey, Accessory::sunglasses, {124, 127}},
        {Pose::reach, 1, Fur::honey, Accessory::sunglasses, {124, 127}},
        {Pose::reach, 1, Fur::honey, Accessory::sunglasses, {98, 101}},
        {Pose::idle, -1, Fur::slate, Accessory::bow, {231, 200}},
    };
    for (const Step& step : steps) {
        view.setAppearance(step.fur, step.accessory);
        view.setPose(step.pose);
        view.setFace(step.face);
        view.resize(step.size);
        QImage expected(step.size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            CompanionView::drawSprite(painter, QSizeF(step.size), step.pose, step.face,
                                      pim::Art::shared().frame(step.pose, step.fur, step.accessory));
        }
        const auto label = ::testing::Message()
                           << "pose " << int(step.pose.kind()) << "/" << step.pose.frame() << " face "
                           << step.face << " fur " << step.fur.rawValue().toStdString() << " size "
                           << step.size.width();
        ASSERT_FALSE(expected.isNull());
        EXPECT_TRUE(render(view) == expected) << label;
    }
}

// Each frame of the nap redraws only the glyphs' area, so nothing may change
// outside it as the "Z"s rise, grow and fade.
TEST_F(ViewTest, NappingFramesChangeNothingOutsideTheGlyphArea) {
    view->setPose(Pose::nap);
    ASSERT_TRUE(view->sleepAnimationStart());
    const QRect area = view->sleepGlyphArea();
    EXPECT_TRUE(view->rect().contains(area));
    EXPECT_LT(area.width() * area.height(), view->width() * view->height() / 2);
    const QImage first = render(*view);
    int changed = 0;
    for (int frame = 0; frame < 8; ++frame) {
        QTest::qWait(211);  // not a multiple of the frame time, so phases spread over the cycle
        const QImage next = render(*view);
        for (int y = 0; y < next.height(); ++y) {
            for (int x = 0; x < next.width(); ++x) {
                if (next.pixel(x, y) != first.pixel(x, y)) {
                    ++changed;
                    EXPECT_TRUE(area.contains(x, y)) << "pixel " << x << "," << y << " frame " << frame;
                }
            }
        }
    }
    EXPECT_GT(changed, 0);
}

// On its see-through panel, each frame of the nap is copied from frames drawn
// once over the first fifth of the "Z"s' cycle (after which they look the
// same again): the glyph area holds exactly what a whole redraw draws at the
// nearest kept frame's time.
TEST_F(ViewTest, ReusedNapFramesAreTheFramesDrawnAfresh) {
    pim::MediaClock::setNowOverride(500);
    view->setReusesSleepFrames(true);
    view->setPose(Pose::nap);
    ASSERT_TRUE(view->sleepAnimationStart());
    const double start = *view->sleepAnimationStart();
    const QRect area = view->sleepGlyphArea();
    const double step = 3.4 / 5 / CompanionView::kSleepFramesPerRepeat;
    for (const double t : {0.31, 1.01, 0.31 + 3.4 / 5 * 4, 2.21}) {
        pim::MediaClock::setNowOverride(start + t);
        // A tick of the animation (24 a second) asks for the next frame; a loaded
        // machine may hold a tick back, so several are waited for.
        QTest::qWait(250);
        QImage copied(area.size(), QImage::Format_ARGB32_Premultiplied);
        copied.fill(Qt::transparent);
        view->render(&copied, QPoint(), QRegion(area), QWidget::DrawChildren);

        const long kept = std::lround(t / step) % CompanionView::kSleepFramesPerRepeat;
        pim::MediaClock::setNowOverride(start + kept * step);
        const QImage afresh = render(*view).copy(area);
        EXPECT_TRUE(copied == afresh) << "t " << t;
    }
    pim::MediaClock::setNowOverride(std::nullopt);
}

// The kept nap frames hold the sprite beneath the "Z"s at the view's size, so
// a change of look or size draws them anew: what a frame copies is still what
// a whole redraw shows.
TEST_F(ViewTest, KeptNapFramesAreDrawnAnewAfterAChangeOfLookOrSize) {
    pim::MediaClock::setNowOverride(500);
    view->setReusesSleepFrames(true);
    view->setPose(Pose::nap);
    ASSERT_TRUE(view->sleepAnimationStart());
    // Always the same kept frame, so a frame kept from before the change would be the one copied.
    const double at = *view->sleepAnimationStart() + 5 * (3.4 / 5 / CompanionView::kSleepFramesPerRepeat);
    pim::MediaClock::setNowOverride(at);
    const auto expectCopiedAsDrawnAfresh = [&](const char* label) {
        // A tick of the animation asks for the kept frame.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->reusedSleepFrameKey().has_value(); }, 2000)) << label;
        const QRect area = view->sleepGlyphArea();
        QImage copied(area.size(), QImage::Format_ARGB32_Premultiplied);
        copied.fill(Qt::transparent);
        view->render(&copied, QPoint(), QRegion(area), QWidget::DrawChildren);
        const QImage afresh = render(*view).copy(area);
        EXPECT_TRUE(copied == afresh) << label;
    };
    expectCopiedAsDrawnAfresh("first look");
    view->setAppearance(pim::Fur::honey, pim::Accessory::none);
    expectCopiedAsDrawnAfresh("another fur");
    view->setAppearance(pim::Fur::honey, pim::Accessory::sunglasses);
    expectCopiedAsDrawnAfresh("another accessory");
    panel->setFrame(QRectF(200, 300, 154, 157), true);
    settle();
    ASSERT_EQ(view->size(), QSize(154, 157));
    expectCopiedAsDrawnAfresh("larger");
    panel->setFrame(QRectF(200, 300, 98, 101), true);
    settle();
    expectCopiedAsDrawnAfresh("smaller");
    pim::MediaClock::setNowOverride(std::nullopt);
}

// A view shown as a window of its own can be deleted while shown (the
// sanitizer build catches a notice reaching it half destroyed).
TEST(CompanionViewWindow, AShownViewOfItsOwnCanBeDeleted) {
    auto* view = new CompanionView;
    view->resize(124, 127);
    view->setPose(Pose::nap);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    delete view;
    QApplication::processEvents();
}
