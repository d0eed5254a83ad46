/*
 * Draws the heart symbol into a small image and samples pixels for its colour and orientation,
 * then checks that names without a symbol of their own give no image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"

using pim::Symbols;

TEST(Symbols, HeartIsOurOwnVectorInThePaletteColour) {
    const auto heart = Symbols::image("heart.fill", Symbols::systemPink());
    ASSERT_TRUE(heart.has_value());
    EXPECT_GT(heart->size().width(), 0);
    EXPECT_GT(heart->size().height(), 0);

    QImage out(40, 40, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        pim::Drawing::flipToYUp(painter, 40);
        heart->draw(painter, QRectF(0, 0, 40, 40));
    }
    const QColor centre = out.pixelColor(20, 20);
    EXPECT_EQ(centre.alpha(), 255);
    // The tolerance of 0.02 is about five steps of an 8-bit channel, enough for rounding.
    EXPECT_NEAR(centre.redF(), Symbols::systemPink().redF(), 0.02);
    EXPECT_NEAR(centre.greenF(), Symbols::systemPink().greenF(), 0.02);
    // Upright: the lobes are at the top, the point at the bottom (row 39 is the bottom).
    EXPECT_GT(out.pixelColor(8, 6).alpha(), 0);
    EXPECT_EQ(out.pixelColor(3, 36).alpha(), 0);
    // Upside down, the notch between the lobes would be near this pixel instead of the point.
    EXPECT_GT(out.pixelColor(20, 36).alpha(), 0);
}

TEST(Symbols, UnknownOrEscapingNamesGiveNothing) {
    EXPECT_FALSE(Symbols::image("no.such.symbol", Qt::black).has_value());
    // Pasted into a path under a "symbols" folder, this name would lead back to the real heart, so
    // it must be refused.
    EXPECT_FALSE(Symbols::image("../symbols/heart.fill", Qt::black).has_value());
    EXPECT_FALSE(Symbols::image("", Qt::black).has_value());
}
