// The palette's colours and the shared building blocks: card, heading,
// figure tile and the button style, checked in their rendered pixels.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include "dashboard/Dashboard.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "model/Language.h"

namespace pim {
namespace {

// Checks fixed colours, sizes and fonts first as plain values, then as the pixels that real
// widgets paint. The palette and PimButtonStyle cases come first because the rendering cases take
// their expected colours from them. For pixels, a widget is drawn into a QImage over a known
// backdrop, one point is read, and near() compares it with a palette colour, or with what blend()
// predicts for a translucent fill. The heading, figure and header-label cases draw nothing: they
// find labels by object name or query accessibility, and read back fonts, roles and text.
struct Swatch {
    const char* name;
    const QColor& (*colour)();
    double red, green, blue;
};

TEST(Palette, SevenColoursAtTheirValuesSharedForTheProcess) {
    const Swatch swatches[] = {
        {"ink", Palette::ink, 0.14, 0.19, 0.16},
        {"muted", Palette::muted, 0.34, 0.40, 0.35},
        {"paper", Palette::paper, 0.963, 0.961, 0.936},
        {"surface", Palette::surface, 0.997, 0.995, 0.974},
        {"meadow", Palette::meadow, 0.89, 0.92, 0.87},
        {"outlineColor", Palette::outlineColor, 0.85, 0.88, 0.83},
        {"forest", Palette::forest, 0.17, 0.30, 0.23},
    };
    for (const Swatch& swatch : swatches) {
        const QColor& colour = swatch.colour();
        // The tolerance allows for QColor's 16-bit channels but not for a colour rounded to 8
        // bits: 0.14 would become 36/255 = 0.1412, which is off by 0.0012 and fails.
        EXPECT_NEAR(colour.redF(), swatch.red, 1e-4) << swatch.name;
        EXPECT_NEAR(colour.greenF(), swatch.green, 1e-4) << swatch.name;
        EXPECT_NEAR(colour.blueF(), swatch.blue, 1e-4) << swatch.name;
        EXPECT_EQ(colour.alphaF(), 1.0f) << swatch.name;
        // An RGB colour: its RGB form is itself.
        EXPECT_EQ(colour, colour.toRgb()) << swatch.name;
        // Built once: every call hands out the same value.
        EXPECT_EQ(&swatch.colour(), &colour) << swatch.name;
    }
}

TEST(PimButtonStyle, OpacitiesMultiply) {
    struct Case {
        bool enabled, pressed;
        double opacity;
    };
    // Disabled and pressed are separate factors, so having both gives 0.72 * 0.55 = 0.396, fainter
    // than either alone.
    for (const Case c : {Case{true, false, 1.0}, Case{true, true, 0.72}, Case{false, false, 0.55},
                         Case{false, true, 0.72 * 0.55}}) {
        // The same opacity is expected for both kinds of button, so the primary flag may change
        // colours but not fading.
        for (const bool primary : {true, false}) {
            EXPECT_DOUBLE_EQ(PimButtonStyle({primary, c.enabled}).opacity(c.pressed), c.opacity)
                << "enabled " << c.enabled << " pressed " << c.pressed;
        }
    }
}

TEST(PimButtonStyle, PrimaryIsWhiteOnForestSecondaryInkOnSurface) {
    const PimButtonStyle primary{true, true};
    EXPECT_EQ(primary.foreground(), QColor(Qt::white));
    EXPECT_EQ(primary.background(), Palette::forest());
    // The primary border equals its fill and so does not show as an outline; the secondary one
    // needs a colour of its own to stand out from the surface.
    EXPECT_EQ(primary.border(), Palette::forest());
    const PimButtonStyle secondary{false, true};
    EXPECT_EQ(secondary.foreground(), Palette::ink());
    EXPECT_EQ(secondary.background(), Palette::surface());
    EXPECT_EQ(secondary.border(), Palette::outlineColor());
    EXPECT_EQ(PimButtonStyle::font().pixelSize(), 12);
    EXPECT_EQ(PimButtonStyle::font().weight(), QFont::DemiBold);
    EXPECT_EQ(PimButtonStyle::padding(), QMargins(12, 7, 12, 7));
}

// The fill a button shows at a point left of its label, over a white backdrop.
QColor bodyColour(PimButton& button, bool enabled, bool pressed) {
    // Both states are set on each call because the button is reused and would otherwise keep those
    // of the previous call.
    button.setEnabled(enabled);
    button.setDown(pressed);
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // DrawChildren without DrawWindowBackground keeps Qt from painting the window colour first, so
    // a translucent fill mixes with the white put there above.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Four pixels in is less than the 12 of left padding, so the label is missed, and half the
    // height keeps clear of the corners.
    return image.pixelColor(4, button.height() / 2);
}

// Predicts a colour laid over white, whose channels are 1. Forest red at 0.72 gives 0.17 * 0.72 +
// 0.28 = 0.4024, about 103 of 255.
QColor blend(const QColor& over, double alpha) {
    return QColor::fromRgbF(float(over.redF() * alpha + (1 - alpha)),
                            float(over.greenF() * alpha + (1 - alpha)),
                            float(over.blueF() * alpha + (1 - alpha)));
}

// Compares 8-bit channels one by one, with the tolerance itself still accepted; alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(PimButton, RendersItsFillAtTheStyleOpacity) {
    PimButton button(QStringLiteral("Start"), true);
    button.resize(button.sizeHint());
    EXPECT_TRUE(near(bodyColour(button, true, false), Palette::forest()));
    // Translucent fills get one step more than the default tolerance, as both the blend in the
    // image and the prediction round to 8 bits.
    EXPECT_TRUE(near(bodyColour(button, true, true), blend(Palette::forest(), 0.72), 4));
    EXPECT_TRUE(near(bodyColour(button, false, true), blend(Palette::forest(), 0.72 * 0.55), 4));
    EXPECT_TRUE(near(bodyColour(button, false, false), blend(Palette::forest(), 0.55), 4));
    // Relies on the call just above having left the button disabled: the style must follow the
    // widget's current state.
    EXPECT_FALSE(button.buttonStyle().isEnabled);

    // White label pixels on the forest body.
    button.setEnabled(true);
    button.setDown(false);
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    button.render(&image);
    int whiteish = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Forest has a lightness of about 60, so a pixel above 200 in the middle row can't be the
        // body. Counting along the row avoids depending on where the font puts its strokes.
        whiteish += image.pixelColor(x, image.height() / 2).lightness() > 200 ? 1 : 0;
    }
    EXPECT_GT(whiteish, 0);
}

TEST(PimButton, SizeIsLabelPlusPaddingAndASymbolAloneIsSquareish) {
    PimButton titled(QStringLiteral("Add"), false);
    const QFontMetricsF metrics(PimButtonStyle::font());
    // The text's advance is rounded up so that a fraction of a pixel isn't cut off; 24 is the left
    // and right padding of 12 each, and the 14 below is 7 above plus 7 beneath.
    EXPECT_EQ(titled.sizeHint().width(),
              int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Add")))) + 24);
    EXPECT_EQ(titled.sizeHint().height(), int(std::ceil(metrics.height())) + 14);
    PimButton symbol(QString(), false);
    symbol.setSymbol(QStringLiteral("leaf"));
    EXPECT_EQ(symbol.sizeHint().height(), titled.sizeHint().height());
    // A lone symbol takes a box as wide as the line is high. With 24 of padding across and 14
    // down, the button ends up 10 wider than high.
    EXPECT_EQ(symbol.sizeHint().width(), int(std::ceil(metrics.height())) + 24);
}

TEST(Card, SpansTheWidthWithContentAtTheLeadingEdgeFifteenIn) {
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QLabel(QStringLiteral("short"));
    // A fixed policy keeps the label at its own size, so the card has to span the width without
    // stretching its content.
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QWidget* card = Styles::card(content, Palette::surface());
    layout->addWidget(card);
    // The stretch takes the spare height of the 200-pixel parent; without it the card could grow
    // and the height check below would fail.
    layout->addStretch(1);
    parent.resize(400, 200);
    parent.show();
    // Lets pending layout work finish before positions and sizes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(card->width(), 400);
    EXPECT_EQ(content->x(), 15);
    EXPECT_EQ(content->y(), 15);
    EXPECT_EQ(card->height(), content->height() + 30);

    QImage image(card->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Rounded: the very corner stays clear; the border lies inside the edge; the middle is the fill.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    // A looser tolerance allows for smoothing on the thin border, yet still tells it from the
    // fill: red is about 217 in the outline and 254 in the surface.
    EXPECT_TRUE(near(image.pixelColor(200, 0), Palette::outlineColor(), 20));
    // Ten pixels from the right and eight from the top is within the 15-pixel padding, past the
    // border but clear of the label.
    EXPECT_TRUE(near(image.pixelColor(390, 8), Palette::surface()));
}

TEST(Styles, HeadingAndFigureShowTextsVerbatimInTheirFonts) {
    // A missing key shows as itself, in the same fonts.
    const QString missing = Language(Language::english).text(QStringLiteral("no-such-key"));
    // The heading comes back without a parent, so the test owns it; its labels go with it.
    std::unique_ptr<QWidget> heading(Dashboard::heading(missing, QStringLiteral("Sub <b>title</b>")));
    auto* title = heading->findChild<QLabel*>(QStringLiteral("headingTitle"));
    auto* subtitle = heading->findChild<QLabel*>(QStringLiteral("headingSubtitle"));
    ASSERT_TRUE(title && subtitle);
    EXPECT_EQ(title->text(), QStringLiteral("no-such-key"));
    EXPECT_EQ(title->font().pixelSize(), 34);
    EXPECT_EQ(title->font().weight(), QFont::Medium);
    // Qt keeps letter spacing in sixty-fourths, so -1.1 reads back as about -1.094 and an exact
    // comparison would fail.
    EXPECT_NEAR(title->font().letterSpacing(), -1.1, 0.01);
    EXPECT_EQ(title->font().styleHint(), QFont::Serif);
    EXPECT_TRUE(Styles::isHeader(title));
    // Verbatim: never read as markup.
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
    // WindowText is the role a QLabel draws its text with.
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), Palette::muted());

    std::unique_ptr<QWidget> metric(Dashboard::metric(QStringLiteral("0 min"), QStringLiteral("Today")));
    auto* value = metric->findChild<QLabel*>(QStringLiteral("metricValue"));
    auto* label = metric->findChild<QLabel*>(QStringLiteral("metricLabel"));
    ASSERT_TRUE(value && label);
    EXPECT_EQ(value->text(), QStringLiteral("0 min"));
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Palette::muted());
    // The text styles keep their order of size.
    EXPECT_GT(value->font().pixelSize(), Styles::font(TextStyle::title3).pixelSize());
    EXPECT_GT(Styles::font(TextStyle::title3).pixelSize(), Styles::font(TextStyle::subheadline).pixelSize());
    EXPECT_GT(Styles::font(TextStyle::subheadline).pixelSize(), Styles::font(TextStyle::caption).pixelSize());
}

TEST(Styles, HeaderLabelsReportTheHeadingRole) {
    QLabel plain(QStringLiteral("Plain"));
    ASSERT_NE(QAccessible::queryAccessibleInterface(&plain), nullptr);
    // An unmarked label is the control: marking headers must not turn ordinary labels into
    // headings.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::StaticText);
    QLabel label(QStringLiteral("Title"));
    Styles::markAsHeader(&label);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Heading);
    // The changed role must not cost the label its name, which a screen reader still takes from
    // the text.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Title"));
}

}  // namespace
}  // namespace pim
