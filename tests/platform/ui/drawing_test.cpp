#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "platform/ui/Drawing.h"

namespace {

// Top half red, bottom half blue.
QImage twoTone() {
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(0, 0, 10, 5, Qt::red);
    p.fillRect(0, 5, 10, 5, Qt::blue);
    return image;
}

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

TEST(Drawing, YUpPainterPutsRectanglesFromTheBottomAndImagesUpright) {
    QImage out = canvas(10, 30);
    {
        QPainter painter(&out);
        pim::Drawing::flipToYUp(painter, 30);
        pim::Drawing::drawImage(painter, QRectF(0, 0, 10, 10), twoTone());
    }
    // The rectangle sits at the bottom of the device, its image the right way up.
    EXPECT_EQ(out.pixelColor(5, 21), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(5, 28), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(5, 5).alpha(), 0);
}

TEST(Drawing, TextRisesAboveItsPointAndIsNotMirrored) {
    QImage out = canvas(200, 200);
    pim::Drawing::TextStyle style;
    style.font = pim::Drawing::systemFont(12, QFont::ExtraBold);
    style.size = 40;
    style.foreground = Qt::black;
    style.stroke = Qt::white;
    style.strokeWidth = -9;
    {
        QPainter painter(&out);
        pim::Drawing::flipToYUp(painter, 200);
        pim::Drawing::drawText(painter, "L", QPointF(50, 100), style);
    }
    int minX = 200, maxX = -1, minY = 200, maxY = -1;
    int leftInk = 0, rightInk = 0, bottomInk = 0, topInk = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (out.pixelColor(x, y).alpha() > 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GE(maxX, 0);
    // The line's bottom is y = 100 up, i.e. row 100; the glyph lies above it, right of x = 50.
    EXPECT_LE(maxY, 100);
    EXPECT_GE(minX, 48);
    EXPECT_GT(maxY - minY, 20);
    // An upright "L" has its foot at the bottom: more ink in the bottom rows' right part.
    const int midX = (minX + maxX) / 2;
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            if (out.pixelColor(x, y).alpha() > 128) {
                (x < midX ? leftInk : rightInk)++;
                (y > (minY + maxY) / 2 ? bottomInk : topInk)++;
            }
        }
    }
    EXPECT_GT(leftInk, rightInk);
    EXPECT_GT(bottomInk, topInk);
    // Filled and outlined: black inside, white at the rim.
    bool black = false, white = false;
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const QColor c = out.pixelColor(x, y);
            black = black || (c.alpha() == 255 && c.lightness() < 30);
            white = white || (c.alpha() == 255 && c.lightness() > 230);
        }
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(white);
}

// A redraw limited to textBounds must not leave any painted pixel behind.
TEST(Drawing, TextBoundsHoldEveryPaintedPixel) {
    struct Case {
        QString text;
        double size;
        double strokeWidth;
        QPointF at;
    };
    const Case cases[] = {
        {QStringLiteral("Z"), 9.6, -9, {20.3, 30.7}},   // the nap's smallest "Z", filled and outlined
        {QStringLiteral("Z"), 34.0, -9, {10, 12.5}},    // its largest on a big scene
        {QStringLiteral("Zz"), 21.5, 14, {5.5, 40.2}},  // outline only, wide pen
        {QStringLiteral("Ag"), 18, 0, {8, 20}},         // fill only, with a descender
    };
    for (const Case& c : cases) {
        pim::Drawing::TextStyle style;
        style.font = pim::Drawing::systemFont(12, QFont::ExtraBold);
        style.size = c.size;
        style.foreground = Qt::black;
        style.stroke = Qt::white;
        style.strokeWidth = c.strokeWidth;
        QImage image = canvas(140, 100);
        {
            QPainter painter(&image);
            pim::Drawing::flipToYUp(painter, image.height());
            pim::Drawing::drawText(painter, c.text, c.at, style);
        }
        const QRectF upward = pim::Drawing::textBounds(c.text, c.at, style);
        ASSERT_FALSE(upward.isEmpty()) << c.text.toStdString();
        // The same rectangle in the image's y-down pixels.
        const QRectF box(upward.x(), image.height() - upward.bottom(), upward.width(), upward.height());
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0) {
                    continue;
                }
                ++painted;
                EXPECT_TRUE(box.contains(QPointF(x + 0.5, y + 0.5)))
                    << c.text.toStdString() << " size " << c.size << " pixel " << x << "," << y;
            }
        }
        EXPECT_GT(painted, 10) << c.text.toStdString();
        // Tight enough to be worth it: a few times the painted area at most.
        EXPECT_LT(box.width() * box.height(), 4.0 * painted + 200) << c.text.toStdString();
    }
}

// Outlined text is drawn from a stroke made once and filled in bands of rows;
// the pixels must be exactly those of stroking the outline directly, at every
// size (thin pens included), opacity, position and background.
TEST(Drawing, OutlinedTextEqualsStrokingTheGlyphsDirectly) {
    const auto direct = [](QPainter& painter, const QPointF& point, const pim::Drawing::TextStyle& style) {
        QFont font = style.font;
        font.setPixelSize(128);
        QPainterPath glyphs;
        glyphs.addText(QPointF(0, 0), font, QStringLiteral("Z"));
        const double k = style.size / 128;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(point.x(), point.y() + QFontMetricsF(font).descent() * k);
        painter.scale(k, -k);
        painter.fillPath(glyphs, style.foreground);
        QPen pen(style.stroke);
        pen.setWidthF(std::abs(style.strokeWidth) / 100 * 128);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(glyphs, pen);
        painter.restore();
    };
    int differing = 0;
    for (int i = 0; i < 240; ++i) {
        QImage expected(160, 120, QImage::Format_ARGB32_Premultiplied);
        expected.fill(i % 2 ? QColor(200, 180, 160) : QColor(0, 0, 0, 0));
        QImage drawn = expected;
        pim::Drawing::TextStyle style;
        style.font = pim::Drawing::systemFont(12, QFont::ExtraBold);
        style.strokeWidth = -9;
        style.size = 6 + i * 0.23;  // pens from about half a pixel to five
        const double alpha = (i % 9) / 8.0;
        style.foreground = QColor::fromRgbF(0.19, 0.33, 0.26, alpha);
        style.stroke = QColor::fromRgbF(0.96, 0.97, 0.90, alpha);
        const QPointF at(3 + i * 0.37, 4 + i * 0.113);
        {
            QPainter painter(&expected);
            pim::Drawing::flipToYUp(painter, 120);
            direct(painter, at, style);
        }
        {
            QPainter painter(&drawn);
            pim::Drawing::flipToYUp(painter, 120);
            pim::Drawing::drawText(painter, QStringLiteral("Z"), at, style);
        }
        differing += drawn != expected;
        EXPECT_EQ(drawn, expected) << "size " << style.size << " alpha " << alpha;
        if (differing > 3) {
            break;
        }
    }
}
