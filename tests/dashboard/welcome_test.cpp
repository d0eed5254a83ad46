// The welcome page and the scene card it shares with the focus and customise pages.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "companion/CompanionView.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/SceneCard.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "shell_fixture.h"

namespace pim::testing {
namespace {

// Checks the welcome page in a running dashboard and the scene card both there and by itself. The
// page tests click or type, let the refresh run with settle(), and compare the widgets with the
// model's preferences and the texts of the language in effect. The geometry test calls
// SceneCard::companionFrame directly with plain numbers; the card tests then use the same function
// to say where the companion widget must be.
class WelcomeTest : public DashboardTest {
  protected:
    // Labels are tried before buttons, so one list of names can cover both kinds. A missing widget
    // yields a marker text, which makes the comparison fail readably instead of dereferencing
    // null.
    QString shownText(const char* name) const {
        if (auto* label = find<QLabel>(QLatin1String(name))) {
            return label->text();
        }
        if (auto* button = find<QPushButton>(QLatin1String(name))) {
            return button->text();
        }
        return QStringLiteral("<missing>");
    }
};

TEST_F(WelcomeTest, ShowsEveryTextOfItsKeysAndRerendersInTheChosenLanguage) {
    dashboard();
    // Each entry serves twice: as the object name of a widget and as the key of the text it must
    // show.
    const char* keys[] = {"welcome-label", "welcome-title", "welcome-copy",
                          "get-started",   "try-walk",      "demo-intro"};
    for (const char* key : keys) {
        EXPECT_EQ(shownText(key), text(QLatin1String(key))) << key;
    }
    auto* scene = find<SceneCard>(QStringLiteral("sceneCard"));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->heading(), text(QStringLiteral("welcome-art")));
    EXPECT_EQ(scene->note(), text(QStringLiteral("welcome-pet")));
    EXPECT_EQ(scene->artwork().pose, Pose::idle);
    EXPECT_EQ(scene->height(), 352);
    auto* picker = find<SegmentedPicker>(QStringLiteral("languagePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->showsTitle());
    EXPECT_TRUE(find<PimButton>(QStringLiteral("get-started"))->primary());
    EXPECT_FALSE(find<PimButton>(QStringLiteral("try-walk"))->primary());

    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
    settle();
    const Language spanish = Language::spanish;
    for (const char* key : keys) {
        EXPECT_EQ(shownText(key), spanish.text(QLatin1String(key))) << key;
        // Being different from English shows that the text really changed; a Spanish entry equal
        // to the English one would pass the line above.
        EXPECT_NE(shownText(key), Language(Language::english).text(QLatin1String(key))) << key;
    }
    // The scene pointer was taken before the language changed, so the card has to be updated in
    // place rather than replaced.
    EXPECT_EQ(scene->heading(), spanish.text(QStringLiteral("welcome-art")));
    EXPECT_EQ(find<SegmentedPicker>(QStringLiteral("languagePicker"))->title(),
              spanish.text(QStringLiteral("language")));
    // Still the welcome: a language change finishes nothing.
    EXPECT_FALSE(model_->preferences().welcomed);
}

TEST_F(WelcomeTest, GetStartedFinishesTheWelcomeAndTheRouterShowsThePages) {
    dashboard();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("get-started")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model_->preferences().welcomed);
    EXPECT_TRUE(reloaded()->preferences().welcomed);
    EXPECT_EQ(dashboard().routedPage(), Page::focus);
    // The old page must be gone, not just hidden. settle() also delivers deferred deletions, so a
    // page released with deleteLater() is no longer found here.
    EXPECT_EQ(find(QStringLiteral("welcomePage")), nullptr);
}

TEST_F(WelcomeTest, ReturnFinishesTheWelcomeAsTheDefaultAction) {
    dashboard().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dashboard()));
    // The key goes to the dashboard itself and no button is focused or clicked first, so Return
    // has to work from the page as a whole.
    QTest::keyClick(&dashboard(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(model_->preferences().welcomed);
}

TEST_F(WelcomeTest, TryWalkOpensThePracticeDemoAnyNumberOfTimes) {
    dashboard();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("try-walk")), Qt::LeftButton);
    settle();
    ASSERT_NE(controller_->demoWindow(), nullptr);
    EXPECT_TRUE(model_->demoActive());
    QWidget* window = controller_->demoWindow();
    // The demo is still open at this second click, and practising any number of times must leave
    // the welcome unfinished.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("try-walk")), Qt::LeftButton);
    settle();
    // Open already: the same window comes forward.
    EXPECT_EQ(controller_->demoWindow(), window);
    EXPECT_FALSE(model_->preferences().welcomed);
}

TEST(SceneGeometry, TheCompanionsSquareAndCentre) {
    struct Row {
        const char* name;
        QSizeF scene;
        Pose pose;
        std::optional<double> scale;
        double side, centreY;
    };
    // The side is the smaller of 0.78 of the width and 0.88 of the height. At 300 by 352 that is
    // 234 against 309.76, so the width decides; at 600 wide it is 468 against 309.76, so the
    // height does. With a scale the side is multiplied by it, and the centre depends on the side:
    // at 530 by 266, scale 1 gives a side of 234.08 and a centre at 110.87, while 98/154 gives
    // 148.96 and 144.07.
    const Row rows[] = {
        // Unscaled: 0.42 h whatever the pose, side by the smaller bound.
        {"welcome narrow", {300, 352}, Pose::idle, std::nullopt, 0.78 * 300, 0.42 * 352},
        {"welcome wide", {600, 352}, Pose::nap, std::nullopt, 0.88 * 352, 0.42 * 352},
        {"focus wide short", {540, 266}, Pose::idle, std::nullopt, 0.88 * 266, 0.42 * 266},
        // Scaled: lower on the hills, a napping one lower still.
        {"preview large", {530, 266}, Pose::idle, 1.0, 0.88 * 266, 0.76 * 266 - 0.39 * 0.88 * 266},
        {"preview nap", {530, 266}, Pose::nap, 1.0, 0.88 * 266, 0.76 * 266 - 0.43 * 0.88 * 266},
        {"preview small walk",
         {530, 266},
         Pose::walk(1),
         98.0 / 154,
         0.88 * 266 * 98 / 154,
         0.76 * 266 - 0.39 * 0.88 * 266 * 98 / 154},
    };
    for (const Row& row : rows) {
        const QRectF frame = SceneCard::companionFrame(row.scene, row.pose, row.scale);
        EXPECT_NEAR(frame.width(), row.side, 1e-9) << row.name;
        EXPECT_NEAR(frame.height(), row.side, 1e-9) << row.name;
        // The centre lies slightly right of the middle whatever the pose or scale: 162 in a scene
        // 300 wide.
        EXPECT_NEAR(frame.center().x(), 0.54 * row.scene.width(), 1e-9) << row.name;
        EXPECT_NEAR(frame.center().y(), row.centreY, 1e-9) << row.name;
    }
}

// Compares channel by channel with an inclusive limit and ignores alpha. With a tolerance of 6,
// 100 matches 106 but not 107.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(SceneCard, DrawsSkySunAndPanelAndTheCompanionIgnoresTheMouse) {
    SceneCard card(QStringLiteral("Heading"), QStringLiteral("Note"),
                   MascotArtwork{Pose::idle, Fur::mist, {}}, 0.2);
    card.resize(500, 300);
    card.show();
    QCoreApplication::processEvents();
    // The exact frame is widened to whole pixels. The side is 0.2 * 264 = 52.8 around (270,
    // 207.408), so x runs from 243.6 to 296.4 and becomes 243 to 297, and y becomes 181 to 234.
    // The points sampled below lie outside that square; at scale 1 it would reach over the sun.
    EXPECT_EQ(card.companion()->geometry(),
              SceneCard::companionFrame(QSizeF(500, 300), Pose::idle, 0.2).toAlignedRect());
    EXPECT_EQ(card.companion()->fur(), Fur::mist);
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from transparent and rendering without the window background leaves uncovered
    // pixels at alpha 0, which the corner check relies on.
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(near(image.pixelColor(30, 12), QColor::fromRgbF(0.67f, 0.79f, 0.75f), 6));
    EXPECT_TRUE(
        near(image.pixelColor(int(0.73 * 500), int(0.28 * 300)), QColor::fromRgbF(0.94f, 0.92f, 0.75f), 2));
    EXPECT_TRUE(near(image.pixelColor(250, 0), Palette::outlineColor(), 12));
    // The panel along the bottom: nearly surface over the hills.
    EXPECT_TRUE(near(image.pixelColor(250, 296), Palette::surface(), 12));
    // The rounded corner is cut.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

    // Clicks fall through the companion onto the card.
    const QPoint middle = card.companion()->geometry().center();
    // childAt() passes over widgets that are transparent for mouse events, so it must not return
    // the companion even at the companion's own centre.
    EXPECT_NE(card.childAt(middle), card.companion());
    QTest::mouseClick(&card, Qt::LeftButton, {}, middle);

    // The pose changes on its own; the panel texts stay verbatim.
    card.setContent(QStringLiteral("key-never-translated"), QStringLiteral("n"), Pose::nap, 0.2);
    EXPECT_EQ(card.companion()->pose(), Pose::nap);
    EXPECT_EQ(card.heading(), QStringLiteral("key-never-translated"));
    // A new pose moves the companion although the card keeps its size. For the nap the centre is
    // 205.296, so the top edge goes from 181 to 178.
    EXPECT_EQ(card.companion()->geometry(),
              SceneCard::companionFrame(QSizeF(500, 300), Pose::nap, 0.2).toAlignedRect());
}

TEST_F(WelcomeTest, TheSceneFollowsTheStoredCoatAndAccessory) {
    dashboard();
    auto* scene = find<SceneCard>(QStringLiteral("sceneCard"));
    EXPECT_EQ(scene->companion()->fur(), Fur::lavender);
    model_->updatePreferences([](Preferences& p) {
        p.fur = Fur::eucalyptus;
        p.accessory = Accessory::bow;
    });
    settle();
    EXPECT_EQ(scene->companion()->fur(), Fur::eucalyptus);
    EXPECT_EQ(scene->companion()->accessory(), Accessory::bow);
    // Uses the size the layout actually gave the card, and no scale, which is how the welcome page
    // shows its companion. The change of coat and accessory must not move it.
    EXPECT_EQ(scene->companion()->geometry(),
              SceneCard::companionFrame(QSizeF(scene->size()), Pose::idle, std::nullopt).toAlignedRect());
}

}  // namespace
}  // namespace pim::testing
