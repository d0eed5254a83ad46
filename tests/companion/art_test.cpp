#include "companion/Art.h"
#include "companion/Tint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>

namespace pim {
namespace {

constexpr int kCell = 256;  // 11/256 of the width is then a whole 11 pixels

// Distinct opaque colours per cell, so a frame shows which cell it was cut from.
const QColor kSpriteCells[4] = {QColor(200, 180, 220), QColor(10, 200, 10), QColor(10, 10, 200),
                                QColor(120, 140, 90)};
const QColor kWalkCells[4] = {QColor(210, 90, 60), QColor(60, 210, 90), QColor(90, 60, 210),
                              QColor(150, 150, 40)};
const QColor kSleep(70, 130, 170);
const QColor kMark(250, 20, 120);

QImage sheet(const QColor (&cells)[4], int side = kCell) {
    QImage image(2 * side, 2 * side, QImage::Format_ARGB32);
    QPainter p(&image);
    for (int i = 0; i < 4; ++i) {
        p.fillRect(QRect((i % 2) * side, (i / 2) * side, side, side), cells[i]);
    }
    return image;
}

QImage solid(const QColor& colour, int width = kCell, int height = kCell) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A throw-away resources folder holding whichever of the four PNGs a test wants.
class ArtFolder : public ::testing::Test {
  protected:
    void write(const QString& name, const QImage& image) {
        ASSERT_TRUE(image.save(dir.filePath(name + ".png"), "PNG"));
    }
    void writeUnreadable(const QString& name) {
        QFile garbage(dir.filePath(name + ".png"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("not a picture");
    }
    void writeAll() {
        write("pim-sprites", sheet(kSpriteCells));
        write("pim-walk", sheet(kWalkCells));
        write("pim-sleep", solid(kSleep));
        write("pim-mark", solid(kMark, 64, 64));
    }
    std::unique_ptr<Art> art() { return Art::overFolder(dir.path()); }

    QTemporaryDir dir;
};

QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(ArtFolder, CutsEachPoseFromItsCell) {
    writeAll();
    auto a = art();
    EXPECT_TRUE(a->hasRestAndWalk());
    const QImage idle = a->frame(Pose::idle, Fur::lavender);
    EXPECT_EQ(idle.size(), QSize(kCell, kCell));
    EXPECT_EQ(idle.devicePixelRatio(), 1.0);
    EXPECT_EQ(centre(idle), kSpriteCells[0]);
    EXPECT_EQ(centre(a->frame(Pose::reach, Fur::lavender)), kSpriteCells[3]);
    for (int n = 0; n < 4; ++n) {
        const QImage walk = a->frame(Pose::walk(n), Fur::lavender);
        EXPECT_EQ(walk.size(), QSize(kCell, kCell));
        EXPECT_EQ(centre(walk), kWalkCells[n]) << n;
        // No bleed from the neighbouring cells at the edges.
        EXPECT_EQ(walk.pixelColor(0, 0), kWalkCells[n]);
        EXPECT_EQ(walk.pixelColor(kCell - 1, kCell - 1), kWalkCells[n]);
    }
    EXPECT_EQ(centre(a->frame(Pose::nap, Fur::lavender)), kSleep);
    EXPECT_EQ(centre(a->mark()), kMark);
    // A walk frame without artwork draws the idle frame.
    EXPECT_EQ(a->frame(Pose::walk(7), Fur::lavender).cacheKey(), idle.cacheKey());
}

TEST_F(ArtFolder, MissingWalkSheetFallsBackToIdle) {
    writeAll();
    QFile::remove(dir.filePath("pim-walk.png"));
    auto a = art();
    EXPECT_FALSE(a->hasRestAndWalk());
    const QImage walk = a->frame(Pose::walk(1), Fur::honey);
    EXPECT_EQ(walk.cacheKey(), a->frame(Pose::idle, Fur::honey).cacheKey());
    EXPECT_NE(walk.cacheKey(), a->frame(Pose::idle, Fur::lavender).cacheKey());
}

TEST_F(ArtFolder, MissingSpriteSheetLeavesIdleEmptyButWalkAndNapDraw) {
    writeAll();
    QFile::remove(dir.filePath("pim-sprites.png"));
    auto a = art();
    EXPECT_TRUE(a->hasRestAndWalk());
    EXPECT_TRUE(a->frame(Pose::idle, Fur::mist).isNull());
    EXPECT_EQ(a->frame(Pose::idle, Fur::mist).size(), QSize(0, 0));
    EXPECT_TRUE(a->frame(Pose::reach, Fur::mist).isNull());
    EXPECT_EQ(a->frame(Pose::walk(2), Fur::mist).size(), QSize(kCell, kCell));
    EXPECT_EQ(a->frame(Pose::nap, Fur::mist).size(), QSize(kCell, kCell));
}

TEST_F(ArtFolder, UnreadableOrMissingSleepImageMeansNoRest) {
    writeAll();
    writeUnreadable("pim-sleep");
    auto a = art();
    EXPECT_FALSE(a->hasRestAndWalk());
    EXPECT_EQ(a->frame(Pose::nap, Fur::lavender).cacheKey(), a->frame(Pose::idle, Fur::lavender).cacheKey());
}

TEST_F(ArtFolder, SheetThatIsNotSquareKeepsTheCellsInside) {
    writeAll();
    // Only the top row of cells lies inside a sheet half as tall as wide.
    write("pim-walk", sheet(kWalkCells).copy(0, 0, 2 * kCell, kCell));
    auto a = art();
    EXPECT_FALSE(a->hasRestAndWalk());
    EXPECT_EQ(centre(a->frame(Pose::walk(1), Fur::lavender)), kWalkCells[1]);
    EXPECT_EQ(centre(a->frame(Pose::walk(3), Fur::lavender)), kSpriteCells[0]);
}

// Every pixel of a cell comes out as Qt's own premultiplied conversion gives
// it: see-through and half-transparent ones, and files that Qt reads back in
// another layout.
TEST_F(ArtFolder, FramesHoldTheCellsPixelsPremultipliedExactlyAsQtConvertsThem) {
    QImage translucent(2 * kCell, 2 * kCell, QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y) {
        for (int x = 0; x < translucent.width(); ++x) {
            translucent.setPixel(x, y, qRgba(x & 255, y & 255, (7 * x + 3 * y) & 255, (x + 2 * y) & 255));
        }
    }
    struct Case {
        const char* name;
        QImage sheet;
    };
    const Case cases[] = {
        {"every alpha", translucent},
        {"no alpha channel", translucent.convertToFormat(QImage::Format_RGB32)},
        {"palette", translucent.convertToFormat(QImage::Format_Indexed8)},
        {"grey", translucent.convertToFormat(QImage::Format_Grayscale8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("pim-sprites", c.sheet);
        write("pim-sleep", c.sheet);
        write("pim-mark", c.sheet);
        const QImage read(dir.filePath("pim-sprites.png"));
        auto premultiplied = [](const QImage& image) {
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        auto a = art();
        EXPECT_EQ(a->frame(Pose::idle, Fur::lavender), premultiplied(read.copy(0, 0, kCell, kCell)));
        EXPECT_EQ(a->frame(Pose::reach, Fur::lavender), premultiplied(read.copy(kCell, kCell, kCell, kCell)));
        EXPECT_EQ(a->frame(Pose::nap, Fur::lavender), premultiplied(read));
        EXPECT_EQ(a->mark(), premultiplied(read));
    }
}

TEST_F(ArtFolder, MissingMarkIsTheUntintedIdleFrame) {
    writeAll();
    QFile::remove(dir.filePath("pim-mark.png"));
    auto a = art();
    EXPECT_EQ(a->mark().cacheKey(), a->frame(Pose::idle, Fur::lavender).cacheKey());
}

TEST_F(ArtFolder, NoArtworkAtAllGivesEmptyUndressedFrames) {
    auto a = art();
    EXPECT_FALSE(a->hasRestAndWalk());
    EXPECT_TRUE(a->mark().isNull());
    for (const Accessory accessory : Accessory::allCases()) {
        EXPECT_TRUE(a->frame(Pose::idle, Fur::slate, accessory).isNull());
        EXPECT_TRUE(a->frame(Pose::nap, Fur::slate, accessory).isNull());
    }
    a->prepareAccessory(Accessory::bow, Fur::slate);
    EXPECT_EQ(a->dressedFrameCount(), 0u);
}

TEST_F(ArtFolder, LavenderIsUntouchedAndOtherFursAreMonochromeCopies) {
    // One opaque and one half-transparent pixel to see the tint keep alpha.
    QImage cells = sheet(kSpriteCells);
    cells.setPixelColor(10, 10, QColor(40, 200, 120, 128));
    write("pim-sprites", cells);
    auto a = art();
    const QImage lavender = a->frame(Pose::idle, Fur::lavender);
    EXPECT_EQ(lavender.pixelColor(20, 20), kSpriteCells[0]);
    EXPECT_NEAR(lavender.pixelColor(10, 10).alpha(), 128, 1);

    for (const Fur fur : {Fur::mist, Fur::eucalyptus, Fur::honey, Fur::slate}) {
        const QImage tinted = a->frame(Pose::idle, fur);
        EXPECT_EQ(tinted.size(), lavender.size());
        EXPECT_NE(tinted.cacheKey(), lavender.cacheKey());
        const QColor source = kSpriteCells[0];
        const double luma = 0.2126 * source.red() + 0.7152 * source.green() + 0.0722 * source.blue();
        const QColor colour = fur.color();
        const QColor got = tinted.pixelColor(20, 20);
        EXPECT_NEAR(got.red(), source.red() + (luma * colour.redF() - source.red()) * 0.55, 1.0);
        EXPECT_NEAR(got.green(), source.green() + (luma * colour.greenF() - source.green()) * 0.55, 1.0);
        EXPECT_NEAR(got.blue(), source.blue() + (luma * colour.blueF() - source.blue()) * 0.55, 1.0);
        EXPECT_EQ(got.alpha(), 255);
        EXPECT_NEAR(tinted.pixelColor(10, 10).alpha(), 128, 1);
        // Tinted once per fur, then served from the cache.
        EXPECT_EQ(a->frame(Pose::idle, fur).cacheKey(), tinted.cacheKey());
    }
}

// The untinted cells go once no cut has been made for a while; every frame
// handed out stays the same image, and a sheet is read again only for a look
// that needs cells no kept frame holds.
TEST_F(ArtFolder, UntintedCellsAreGivenBackAfterTheLastCut) {
    writeAll();
    writeUnreadable("pim-sleep");
    auto a = Art::overFolder(dir.path(), std::chrono::milliseconds(0));
    const qint64 idle = a->frame(Pose::idle, Fur::honey).cacheKey();
    const qint64 walk = a->frame(Pose::walk(1), Fur::honey, Accessory::bow).cacheKey();
    // Cut together, so a walk's later steps need no reading of their own.
    a->frame(Pose::walk(2), Fur::honey, Accessory::bow);
    const qint64 nap = a->frame(Pose::nap, Fur::honey).cacheKey();
    EXPECT_EQ(nap, idle) << "no sleep image: the idle frame";
    EXPECT_EQ(a->imagesRead(), 3u);
    QTest::qWait(20);

    EXPECT_EQ(a->frame(Pose::idle, Fur::honey).cacheKey(), idle);
    EXPECT_EQ(a->frame(Pose::walk(1), Fur::honey, Accessory::bow).cacheKey(), walk);
    EXPECT_EQ(a->frame(Pose::nap, Fur::honey).cacheKey(), idle);
    EXPECT_EQ(a->imagesRead(), 3u) << "kept frames, and what a sheet lacks, need no reading";

    a->frame(Pose::idle, Fur::mist);
    EXPECT_EQ(a->imagesRead(), 4u) << "a new fur cuts the cells afresh";
    a->frame(Pose::walk(3), Fur::lavender);
    QTest::qWait(20);
    a->frame(Pose::walk(3), Fur::slate);
    EXPECT_EQ(a->imagesRead(), 5u) << "a lavender frame is the untinted cell itself";
}

TEST(MonochromeTint, KeepsTransparencyAndRefusesEmptyImages) {
    EXPECT_FALSE(monochromeTint(QImage(), Qt::red, 0.55));
    QImage clear(4, 4, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const std::optional<QImage> out = monochromeTint(clear, Qt::red, 0.55);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelColor(1, 1).alpha(), 0);
    // Intensity 1 is pure luminance times the colour: white becomes the colour.
    const std::optional<QImage> full = monochromeTint(solid(Qt::white, 2, 2), QColor(200, 100, 50), 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelColor(0, 0), QColor(200, 100, 50));
}

class Dressing : public ArtFolder {
  protected:
    void SetUp() override {
        // Plain white artwork, so anything not white was drawn on top.
        QImage white = solid(Qt::white, 2 * kCell, 2 * kCell);
        write("pim-sprites", white);
        write("pim-walk", white);
        write("pim-sleep", solid(Qt::white));
    }
};

// The pixel at a point given in lower-left (y-up) pixel coordinates.
QColor at(const QImage& image, QPointF point) {
    return image.pixelColor(int(std::floor(point.x())), int(std::floor(image.height() - point.y())));
}

bool dark(const QColor& c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}
bool white(const QColor& c) {
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}

TEST_F(Dressing, SunglassesLensesAndFramesSitOnTheEyePoints) {
    auto a = art();
    const QImage dressed = a->frame(Pose::idle, Fur::lavender, Accessory::sunglasses);
    const double w = dressed.width();
    const double h = dressed.height();
    const QPointF l(0.558 * w, 0.634 * h);
    const QPointF r(0.743 * w, 0.649 * h);
    const double d = r.x() - l.x();
    // Lens fills over both eye points and a little off them.
    EXPECT_TRUE(dark(at(dressed, l)));
    EXPECT_TRUE(dark(at(dressed, r)));
    EXPECT_TRUE(dark(at(dressed, l + QPointF(0.15 * d, -0.2 * d))));
    // The rims: the left lens is 0.88 D wide, the right one 0.73 D.
    EXPECT_TRUE(dark(at(dressed, l + QPointF(0.44 * d, 0))));
    EXPECT_TRUE(white(at(dressed, l - QPointF(0.53 * d, 0))));
    EXPECT_TRUE(dark(at(dressed, r + QPointF(0.365 * d, 0))));
    EXPECT_TRUE(white(at(dressed, r + QPointF(0.46 * d, 0))));
    // The same places with the y axis flipped are untouched.
    EXPECT_TRUE(white(at(dressed, QPointF(l.x(), h - l.y()))));
    EXPECT_TRUE(white(at(dressed, QPointF(r.x(), h - r.y()))));
    // The temple runs back to the left and upwards.
    EXPECT_TRUE(dark(at(dressed, l + QPointF(-0.71 * d, 0.2 * d))));
    EXPECT_TRUE(white(at(dressed, l + QPointF(-0.71 * d, -0.2 * d))));
    // Clear glasses leave the lens inside untouched (only the rim is drawn).
    const QImage glasses = a->frame(Pose::idle, Fur::lavender, Accessory::glasses);
    EXPECT_TRUE(white(at(glasses, l + QPointF(0.1 * d, -0.1 * d))));
    EXPECT_TRUE(dark(at(glasses, l + QPointF(0.44 * d, 0))));
}

// A point in the bow's system (origin on the bow point, turned by `degrees`,
// units of 0.22 of the frame width) as y-up pixels of the frame.
QPointF onBow(QPointF bow, double width, double degrees, double x, double y) {
    const double a = degrees * std::numbers::pi / 180;
    return bow +
           QPointF(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)) * (0.22 * width);
}

// The mean x of the topmost row that the bow touches.
double topmostBowX(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        double sum = 0;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (!white(image.pixelColor(x, y))) {
                sum += x;
                ++count;
            }
        }
        if (count > 0) {
            return sum / count;
        }
    }
    return -1;
}

TEST_F(Dressing, BowTiltsClockwiseStandingAndCounterClockwiseNapping) {
    auto a = art();
    const QImage standing = a->frame(Pose::idle, Fur::lavender, Accessory::bow);
    const QImage napping = a->frame(Pose::nap, Fur::lavender, Accessory::bow);
    const double w = standing.width();
    // The bow is C, darker at the bottom than at the top.
    const QColor knot = at(standing, QPointF(0.731 * w, 0.852 * w));
    EXPECT_GT(knot.red(), knot.blue());
    EXPECT_GT(knot.red(), knot.green());
    // Clockwise: the left loop rises highest; counter-clockwise: the right one.
    EXPECT_LT(topmostBowX(standing), 0.731 * w);
    EXPECT_GT(topmostBowX(napping), 0.161 * w);
    EXPECT_FALSE(white(at(napping, QPointF(0.161 * w, 0.646 * w))));
    // Each loop shades from dark at its bottom to light at its top, measured
    // across the bow's own tilted axes.
    const struct {
        const QImage& image;
        QPointF bow;
        double degrees;
    } looks[] = {{standing, QPointF(0.731, 0.852) * w, -18}, {napping, QPointF(0.161, 0.646) * w, 18}};
    for (const auto& look : looks) {
        for (const double x : {-0.45, 0.45}) {
            const QColor low = at(look.image, onBow(look.bow, w, look.degrees, x, -0.15));
            const QColor high = at(look.image, onBow(look.bow, w, look.degrees, x, 0.15));
            EXPECT_FALSE(white(low)) << look.degrees << " " << x;
            EXPECT_FALSE(white(high)) << look.degrees << " " << x;
            EXPECT_LT(low.lightnessF() + 0.05, high.lightnessF()) << look.degrees << " " << x;
        }
    }
}

TEST_F(Dressing, NapWearsOnlyTheBow) {
    auto a = art();
    const QImage nap = a->frame(Pose::nap, Fur::honey);
    EXPECT_EQ(a->frame(Pose::nap, Fur::honey, Accessory::glasses).cacheKey(), nap.cacheKey());
    EXPECT_EQ(a->frame(Pose::nap, Fur::honey, Accessory::sunglasses).cacheKey(), nap.cacheKey());
    EXPECT_EQ(a->dressedFrameCount(), 0u);
    EXPECT_NE(a->frame(Pose::nap, Fur::honey, Accessory::bow).cacheKey(), nap.cacheKey());
    EXPECT_EQ(a->dressedFrameCount(), 1u);
}

TEST_F(Dressing, RequestsAreCachedPerFurAccessoryAndPose) {
    auto a = art();
    const QImage plain = a->frame(Pose::walk(1), Fur::honey);
    EXPECT_EQ(a->frame(Pose::walk(1), Fur::honey, Accessory::none).cacheKey(), plain.cacheKey());
    const QImage first = a->frame(Pose::walk(1), Fur::honey, Accessory::glasses);
    EXPECT_NE(first.cacheKey(), plain.cacheKey());
    EXPECT_EQ(first.size(), plain.size());
    EXPECT_EQ(a->frame(Pose::walk(1), Fur::honey, Accessory::glasses).cacheKey(), first.cacheKey());
    EXPECT_NE(a->frame(Pose::walk(1), Fur::mist, Accessory::glasses).cacheKey(), first.cacheKey());
    EXPECT_NE(a->frame(Pose::walk(1), Fur::honey, Accessory::sunglasses).cacheKey(), first.cacheKey());
    EXPECT_NE(a->frame(Pose::walk(3), Fur::honey, Accessory::glasses).cacheKey(), first.cacheKey());
    EXPECT_EQ(a->dressedFrameCount(), 4u);
}

// A look is dressed as it is shown: a pose reads its own sheet when first
// asked for, and preparing a look reads nothing and dresses only what has
// been shown in that fur.
TEST_F(Dressing, PreparingALookDressesOnlyThePosesAlreadyShown) {
    write("pim-mark", solid(kMark, 64, 64));
    auto a = art();
    a->prepareAccessory(Accessory::glasses, Fur::mist);
    EXPECT_EQ(a->imagesRead(), 0u);
    EXPECT_EQ(a->dressedFrameCount(), 0u);

    const qint64 reach = a->frame(Pose::reach, Fur::slate, Accessory::bow).cacheKey();
    EXPECT_EQ(a->imagesRead(), 1u);  // the sprite sheet alone
    EXPECT_EQ(a->dressedFrameCount(), 1u);
    EXPECT_EQ(a->frame(Pose::reach, Fur::slate, Accessory::bow).cacheKey(), reach);
    // A pose shown only dressed counts as shown.
    a->prepareAccessory(Accessory::glasses, Fur::slate);
    EXPECT_EQ(a->dressedFrameCount(), 2u);

    a->frame(Pose::idle, Fur::mist);
    a->frame(Pose::walk(1), Fur::mist);
    EXPECT_EQ(a->imagesRead(), 2u);  // idle was cut with reach; the walk sheet
    a->prepareAccessory(Accessory::glasses, Fur::mist);
    EXPECT_EQ(a->dressedFrameCount(), 4u);
    const qint64 idle = a->frame(Pose::idle, Fur::mist, Accessory::glasses).cacheKey();
    const qint64 walk = a->frame(Pose::walk(1), Fur::mist, Accessory::glasses).cacheKey();
    EXPECT_EQ(a->dressedFrameCount(), 4u);
    // Preparing again makes nothing new.
    a->prepareAccessory(Accessory::glasses, Fur::mist);
    a->prepareAccessory(Accessory::none, Fur::mist);
    EXPECT_EQ(a->dressedFrameCount(), 4u);
    EXPECT_EQ(a->frame(Pose::idle, Fur::mist, Accessory::glasses).cacheKey(), idle);
    EXPECT_EQ(a->frame(Pose::walk(1), Fur::mist, Accessory::glasses).cacheKey(), walk);
    // Neither the other walk frames, cut with walk(1), nor a fur never shown.
    a->prepareAccessory(Accessory::bow, Fur::mist);
    a->prepareAccessory(Accessory::bow, Fur::honey);
    EXPECT_EQ(a->dressedFrameCount(), 6u);
    // Glasses are never drawn on the nap frame, so it is not dressed for them.
    a->frame(Pose::nap, Fur::mist);
    a->prepareAccessory(Accessory::sunglasses, Fur::mist);
    EXPECT_EQ(a->dressedFrameCount(), 8u);
    a->mark();
    EXPECT_EQ(a->imagesRead(), 4u);
}

TEST_F(Dressing, OddWalkFramesShiftTheAccessoriesLeft) {
    auto a = art();
    for (const Accessory accessory : {Accessory::bow, Accessory::glasses}) {
        const QImage even = a->frame(Pose::walk(0), Fur::lavender, accessory);
        const QImage odd = a->frame(Pose::walk(1), Fur::lavender, accessory);
        ASSERT_EQ(even.width(), kCell);
        const int shift = 11;  // 11/256 of the width
        int drawn = 0;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x + shift < kCell; ++x) {
                const QColor e = even.pixelColor(x + shift, y);
                const QColor o = odd.pixelColor(x, y);
                ASSERT_NEAR(e.red(), o.red(), 3) << x << "," << y;
                ASSERT_NEAR(e.green(), o.green(), 3) << x << "," << y;
                ASSERT_NEAR(e.blue(), o.blue(), 3) << x << "," << y;
                drawn += white(e) ? 0 : 1;
            }
        }
        EXPECT_GT(drawn, 100);
    }
}

// The bundled artwork matches the accessory points: the eyes are where the
// glasses go, and there is coat under the bow.
TEST(BundledArtwork, EyesAndHeadSitAtTheAccessoryPoints) {
    auto a = Art::overFolder(QStringLiteral(PIM_SOURCE_DIR "/resources"));
    ASSERT_TRUE(a->hasRestAndWalk());
    EXPECT_FALSE(a->mark().isNull());
    const Pose poses[] = {Pose::idle,    Pose::reach,   Pose::walk(0),
                          Pose::walk(1), Pose::walk(2), Pose::walk(3)};
    for (const Pose pose : poses) {
        const QImage frame = a->frame(pose, Fur::lavender);
        ASSERT_GE(frame.width(), 256);
        ASSERT_EQ(frame.width(), frame.height());
        const double s = frame.width();
        const Pose::AccessoryPlacement p = pose.accessoryPlacement();
        for (const QPointF eye : {p.leftEye, p.rightEye}) {
            const QColor c = at(frame, eye * s);
            EXPECT_EQ(c.alpha(), 255) << int(pose.kind()) << "/" << pose.frame();
            EXPECT_LT(c.lightnessF(), 0.3) << int(pose.kind()) << "/" << pose.frame();
        }
        // The head reaches up to just below the bow's knot.
        EXPECT_EQ(at(frame, (p.bow - QPointF(0, 0.04)) * s).alpha(), 255)
            << int(pose.kind()) << "/" << pose.frame();
    }
    const QImage nap = a->frame(Pose::nap, Fur::lavender);
    EXPECT_EQ(at(nap, (Pose::nap.accessoryPlacement().bow + QPointF(0.03, -0.03)) * nap.width()).alpha(),
              255);
}

}  // namespace
}  // namespace pim
