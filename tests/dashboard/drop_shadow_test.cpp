#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <memory>

#include "companion/CompanionView.h"
#include "dashboard/style/Palette.h"
#include "dashboard/widgets/DropShadow.h"
#include "dashboard/widgets/MascotArtwork.h"
#include "dashboard/widgets/SceneCard.h"
#include "platform/MediaClock.h"

using namespace pim;

namespace {

QColor shade() {
    QColor colour = Palette::forest();
    colour.setAlphaF(0.18f);
    return colour;
}

QImage renderOf(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class DropShadowTest : public ::testing::Test {
  protected:
    void SetUp() override { MediaClock::setNowOverride(1000); }
    void TearDown() override { MediaClock::setNowOverride(std::nullopt); }
};

}  // namespace

// The scene's shadow draws exactly what Qt's own drop shadow draws.
TEST_F(DropShadowTest, DrawsWhatQtsDropShadowDraws) {
    struct Case {
        QSize size;
        Pose pose;
        Accessory accessory;
    };
    const Case cases[] = {
        {QSize(420, 266), Pose::nap, Accessory::bow},
        {QSize(500, 300), Pose::idle, Accessory::none},
        {QSize(611, 377), Pose::walk(1), Accessory::sunglasses},
        {QSize(300, 200), Pose::reach, Accessory::glasses},
    };
    for (const Case& c : cases) {
        SceneCard card(QStringLiteral("Heading"), QStringLiteral("Note"),
                       MascotArtwork{c.pose, Fur::honey, c.accessory}, std::nullopt);
        card.resize(c.size);
        card.show();
        QApplication::processEvents();
        MediaClock::setNowOverride(1001.3);  // the "Z"s part way through their cycle
        const QImage ours = renderOf(card);

        auto* qts = new QGraphicsDropShadowEffect;
        qts->setColor(shade());
        qts->setBlurRadius(4);
        qts->setOffset(0, 3);
        card.companion()->setGraphicsEffect(qts);
        EXPECT_TRUE(renderOf(card) == ours) << c.size.width() << "x" << c.size.height();
        MediaClock::setNowOverride(1000);
    }
}

// On screen, a redraw of part of the view (a frame of the nap) re-blurs only
// around that part, and shows the pixels a whole redraw gives.
TEST_F(DropShadowTest, APartialRedrawOnScreenEqualsAWholeOne) {
    QWidget scene;
    scene.setAutoFillBackground(true);
    QPalette palette = scene.palette();
    palette.setColor(QPalette::Window, QColor(170, 200, 190));
    scene.setPalette(palette);
    scene.resize(360, 300);
    auto* view = new CompanionView(&scene);
    view->setGeometry(60, 40, 235, 235);
    view->setInteractive(false);
    view->setPose(Pose::nap);
    view->setGraphicsEffect(new DropShadow(view, shade(), 4, QPointF(0, 3)));
    scene.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene));
    for (const double t : {0.04, 0.7, 2.9}) {
        MediaClock::setNowOverride(1000 + 5);
        scene.repaint();
        MediaClock::setNowOverride(1000 + 5 + t);
        view->repaint(view->sleepGlyphArea());
        const QImage shown = scene.screen()
                                 ->grabWindow(scene.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage whole = renderOf(scene);
        ASSERT_EQ(shown.size(), whole.size());
        EXPECT_TRUE(shown == whole) << "t " << t;
    }
}

// The scene's napping companion on screen: frames copied from the kept ones,
// with shadows worked out once per kept frame and kept, show what drawing and
// blurring each frame afresh shows.
TEST_F(DropShadowTest, KeptNapFramesAndShadowsShowWhatFreshOnesShow) {
    const auto napping = [] {
        auto card = std::make_unique<SceneCard>(QStringLiteral("Heading"), QStringLiteral("Note"),
                                                MascotArtwork{Pose::nap, Fur::mist, {}}, std::nullopt);
        card->resize(420, 266);
        card->show();
        return card;
    };
    const auto shown = [](QWidget& card, double t) {
        MediaClock::setNowOverride(1000 + t);
        QTest::qWait(120);  // ticks redraw the glyph area
        return card.screen()
            ->grabWindow(card.winId())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const std::unique_ptr<SceneCard> kept = napping();
    const std::unique_ptr<SceneCard> fresh = napping();
    fresh->companion()->setReusesSleepFrames(false);
    static_cast<DropShadow*>(fresh->companion()->graphicsEffect())->setSourceFrame(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(kept.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
    ASSERT_EQ(kept->companion()->sleepAnimationStart(), 1000);
    ASSERT_EQ(fresh->companion()->sleepAnimationStart(), 1000);

    const double step = 3.4 / 5 / CompanionView::kSleepFramesPerRepeat;
    for (const int frame : {12, 3}) {
        shown(*kept, frame * step);  // worked out and kept
        // Two repeats of the "Z"s later, the kept frame and shadow are used.
        const QImage again = shown(*kept, frame * step + 2 * 3.4 / 5);
        EXPECT_TRUE(again == shown(*fresh, frame * step)) << "frame " << frame;
    }
}
