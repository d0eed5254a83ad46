/*
 * Renders one companion view twice, through QGraphicsDropShadowEffect and through
 * DropShadow::draw(), and compares the images pixel by pixel. DropShadow gets the view's pixels
 * from a render callback, and both sides share colour, blur radius and offset. The media clock is
 * held still across both renderings, since an animation step between them would make the images
 * differ.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>

#include "companion/CompanionView.h"
#include "dashboard/style/Palette.h"
#include "dashboard/widgets/DropShadow.h"
#include "dashboard/widgets/MascotArtwork.h"
#include "platform/ui/MediaClock.h"

using namespace pim;

namespace {

QColor shade() {
    QColor colour = Palette::forest();
    colour.setAlphaF(0.18f);
    return colour;
}

class DropShadowTest : public ::testing::Test {
  protected:
    void SetUp() override { MediaClock::setNowOverride(1000); }
    // Clears the override, which is global, so that later tests in the process do not inherit a
    // frozen clock.
    void TearDown() override { MediaClock::setNowOverride(std::nullopt); }
};

}  // namespace

// The scene's shadow draws exactly what Qt's own drop shadow draws, whether
// the whole area is worked out at once or a part of it alone.
TEST_F(DropShadowTest, DrawsWhatQtsDropShadowDraws) {
    struct Case {
        QSize host;
        QRect view;
        Pose pose;
        Accessory accessory;
    };
    // The first view starts above its host's top edge, and the last ends at 202 in a host 200
    // high, so cut-off views are covered along with odd and even sizes.
    const Case cases[] = {
        {QSize(420, 266), QRect(110, -5, 234, 234), Pose::nap, Accessory::bow},
        {QSize(500, 300), QRect(60, 40, 235, 235), Pose::idle, Accessory::none},
        {QSize(611, 377), QRect(200, 10, 300, 300), Pose::walk(1), Accessory::sunglasses},
        {QSize(300, 200), QRect(100, 90, 112, 112), Pose::reach, Accessory::glasses},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.resize(c.host);
        CompanionView* view = MascotArtwork{c.pose, Fur::honey, c.accessory}.makeView(&host);
        view->setGeometry(c.view);
        host.show();
        QApplication::processEvents();
        MediaClock::setNowOverride(1001.3);  // the "Z"s part way through their cycle

        auto* qts = new QGraphicsDropShadowEffect;
        qts->setColor(shade());
        qts->setBlurRadius(4);
        qts->setOffset(0, 3);
        // The view takes ownership of the effect, and setting null below deletes it. It has to be
        // gone before the second rendering, or the callback would deliver a view that already has
        // a shadow.
        view->setGraphicsEffect(qts);
        QImage theirs(c.host, QImage::Format_ARGB32_Premultiplied);
        theirs.fill(Qt::transparent);
        // DrawChildren alone leaves out the host's background, so the pixels around the view stay
        // transparent.
        host.render(&theirs, QPoint(), QRegion(), QWidget::DrawChildren);
        view->setGraphicsEffect(nullptr);

        const DropShadow shadow(shade(), 4, QPointF(0, 3));
        const DropShadow::Render render = [view](QImage& image, const QPoint& at, const QRegion& region) {
            view->render(&image, at, region, QWidget::DrawChildren);
        };
        // For the first case the partial clip is 117 by 117 at (226, -5).
        for (const bool partial : {false, true}) {
            // A part: the view's upper right, where the "Z"s rise.
            const QRect clip =
                partial ? QRect(c.view.center().x(), c.view.top(), c.view.width() / 2, c.view.height() / 2)
                        : QRect(QPoint(), c.host);
            QImage ours(c.host, QImage::Format_ARGB32_Premultiplied);
            ours.fill(Qt::transparent);
            {
                // The inner scope ends the painter before the image is compared.
                QPainter painter(&ours);
                shadow.draw(painter, c.view, render, QRegion(clip), partial);
            }
            QImage expected(c.host, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            {
                QPainter painter(&expected);
                // Pixels outside the clip stay transparent here, so the comparison also fails if
                // DropShadow paints beyond its region.
                painter.setClipRect(clip);
                painter.drawImage(0, 0, theirs);
            }
            EXPECT_TRUE(ours == expected)
                << c.host.width() << "x" << c.host.height() << " partial " << partial;
        }
        // The next case builds its view at the same starting time and then advances it by 1.3
        // again.
        MediaClock::setNowOverride(1000);
    }
}
