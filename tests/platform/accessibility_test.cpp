/*
 * Compares the reported reduced-motion setting and pointer position with the desktop's own values,
 * read separately through gsettings and QCursor. An override replaces either answer until
 * std::nullopt releases it, so a test that forces a value must release it or later tests would see
 * it.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "platform/Accessibility.h"
#include "platform/Mouse.h"
#include "platform/Panel.h"

TEST(Accessibility, ReduceMotionCanBeForcedAndReleased) {
    pim::Accessibility::setReduceMotionOverride(true);
    EXPECT_TRUE(pim::Accessibility::reduceMotion());
    pim::Accessibility::setReduceMotionOverride(false);
    EXPECT_FALSE(pim::Accessibility::reduceMotion());
    pim::Accessibility::setReduceMotionOverride(std::nullopt);
    // Released, the answer is the desktop's own, read here independently.
    bool desktop = false;
    const QString gsettings = QStandardPaths::findExecutable("gsettings");
    if (!gsettings.isEmpty()) {
        QProcess process;
        process.start(gsettings, {"get", "org.gnome.desktop.interface", "enable-animations"});
        ASSERT_TRUE(process.waitForFinished(5000));
        // A failed gsettings call passes empty output, which selects the fallback, false. That
        // equals the initial value used when the program is absent.
        desktop = pim::Accessibility::reduceMotionFromEnableAnimations(
            process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray(), false);
    }
    EXPECT_EQ(pim::Accessibility::reduceMotion(), desktop);
    EXPECT_EQ(pim::Accessibility::reduceMotion(), desktop) << "and again from what was read";
}

// GNOME keeps the opposite setting: animations enabled or not.
TEST(Accessibility, ReduceMotionIsTheOppositeOfEnableAnimations) {
    // Surrounding blanks are ignored, and only a bare true or false decides. The quoted `'false'`
    // takes the fallback; read as false, it would give true.
    const struct {
        const char* output;
        bool fallback;
        bool reduces;
    } cases[] = {
        {"false\n", false, true}, {"true\n", true, false},   {"  false  ", false, true},  {"", true, true},
        {"", false, false},       {"'false'", false, false}, {"No such key", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pim::Accessibility::reduceMotionFromEnableAnimations(c.output, c.fallback), c.reduces)
            << c.output << " / fallback " << c.fallback;
    }
}

TEST(Mouse, LocationIsInUpwardScreenCoordinates) {
    QCursor::setPos(120, 130);
    const double height = pim::Panel::primaryGeometry().height();
    // Qt counts y downwards from the top, so the value is flipped: on a screen 1080 high, 130
    // becomes 950.
    EXPECT_EQ(pim::Mouse::location(), QPointF(120, height - 130));
    pim::Mouse::setLocationOverride(QPointF(4.1, 2.5));
    EXPECT_EQ(pim::Mouse::location(), QPointF(4.1, 2.5));
    pim::Mouse::setLocationOverride(std::nullopt);
    EXPECT_EQ(pim::Mouse::location(), QPointF(120, height - 130));
}
