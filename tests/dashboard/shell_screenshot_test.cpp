// Renders each page the way the window shows it, checks the shell's colours
// in the picture and leaves PNGs under the build folder for a look.
#include <QPainter>

#include "dashboard/style/Palette.h"
#include "shell_fixture.h"

namespace pim::testing {
namespace {

bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(DashboardTest, EveryPageRendersOnPaperWithTheFooterOnMeadow) {
    dashboard();
    const QImage first = snapshot(QStringLiteral("welcome"));
    ASSERT_EQ(first.size(), QSize(880, 650));
    // Paper behind the page column, near the lower right corner.
    EXPECT_TRUE(near(first.pixelColor(870, 640), Palette::paper()));

    welcome();
    for (const Page page : allPages()) {
        controller_->setPage(page);
        const QImage image = snapshot(rawValue(page));
        // The footer band along the bottom edge.
        EXPECT_TRUE(near(image.pixelColor(5, image.height() - 3), Palette::meadow()))
            << rawValue(page).toStdString();
        // The divider under the 53-point navigation bar.
        EXPECT_TRUE(near(image.pixelColor(400, 53), Palette::outlineColor())) << rawValue(page).toStdString();
    }

    model_->updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    controller_->setPage(Page::customize);
    snapshot(QStringLiteral("customize-es"));

    // The window's smallest size still lays out every column.
    dashboard().window()->resize(680, 530);
    controller_->setPage(Page::customize);
    snapshot(QStringLiteral("customize-narrow"));
    model_->updatePreferences([](Preferences& p) { p.welcomed = false; });
    snapshot(QStringLiteral("welcome-narrow-es"));
}

}  // namespace
}  // namespace pim::testing
