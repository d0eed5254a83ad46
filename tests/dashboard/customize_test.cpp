// The customise page: the controls write the whole settings record, the
// preview follows its mode, the size and reduce-motion, texts follow the language.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "companion/CompanionView.h"
#include "companion/Mascot.h"
#include "dashboard/pages/CustomizePage.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/SceneCard.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "dashboard/widgets/Toggle.h"
#include "shell_fixture.h"

namespace pim::testing {
namespace {

// Opens the customise page and acts on its controls as a user would. The tests then compare up to
// four places: the control, the model's preferences, the stored copy from reloaded() and the
// preview.
class CustomizeTest : public DashboardTest {
  protected:
    void SetUp() override {
        DashboardTest::SetUp();
        // The welcome step comes before the page is chosen, so each test starts on the customise
        // page as soon as it calls dashboard().
        welcome();
        controller_->setPage(Page::customize);
    }

    // These look the widget up again on each call instead of keeping a pointer, because leaving
    // the page removes its widgets and returning brings new ones. Each gives null while its widget
    // is absent.
    SceneCard* preview() const { return find<SceneCard>(QStringLiteral("companionPreview")); }
    SegmentedPicker* modes() const { return find<SegmentedPicker>(QStringLiteral("previewPicker")); }
    SegmentedPicker* sizes() const { return find<SegmentedPicker>(QStringLiteral("sizePicker")); }
    QComboBox* accessories() const { return find<QComboBox>(QStringLiteral("accessoryPicker")); }
    Toggle* toggle(const char* name) const { return find<Toggle>(QLatin1String(name)); }
    FurSwatch* swatch(Fur fur) const { return find<FurSwatch>(QStringLiteral("swatch-") + fur.rawValue()); }
    // The search is limited to the companion controls, so a button of the same name elsewhere is
    // not picked up. The controls themselves must be present.
    QWidget* sleepButton() const {
        return find(QStringLiteral("companionControls"))->findChild<QWidget*>(QStringLiteral("sleepButton"));
    }

    // Clicks the middle of the segment whose tag matches, so the picker's own mouse handling is
    // tested too. An unknown tag clicks nothing, and the test then sees the old selection.
    void choose(SegmentedPicker* picker, int tag) {
        for (int i = 0; i < int(picker->options().size()); ++i) {
            if (picker->options()[std::size_t(i)].tag == tag) {
                QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(i).center());
            }
        }
        settle();
    }

    // The record with one field put back, for comparing everything else.
    static QByteArray without(Preferences preferences, const Preferences& from,
                              void (*reset)(Preferences&, const Preferences&)) {
        // Works on a copy, so the model's record is untouched. After the one expected change is
        // undone, equal JSON means that no other stored field moved.
        reset(preferences, from);
        return preferences.toJson();
    }

    // Turns the event loop until `done` holds or five seconds pass.
    template <typename Done>
    static bool eventually(Done done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) {
            QTest::qWait(10);
        }
        // Asks once more after the loop, so a condition that became true during the last wait
        // still counts.
        return done();
    }
};

TEST_F(CustomizeTest, ASwatchWritesTheCoatIntoTheWholeRecordAndMovesTheRing) {
    dashboard();
    int chosen = 0;
    for (const Fur fur : Fur::allCases()) {
        ASSERT_NE(swatch(fur), nullptr);
        // Counting the chosen swatches catches two rings at once as well as none, which checking
        // lavender alone would miss.
        chosen += swatch(fur)->chosen() ? 1 : 0;
        EXPECT_EQ(swatch(fur)->toolTip(), text(fur.titleKey()));
        EXPECT_EQ(swatch(fur)->accessibleName(), text(fur.titleKey()));
    }
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(swatch(Fur::lavender)->chosen());
    EXPECT_EQ(find<QLabel>(QStringLiteral("coatName"))->text(), text(QStringLiteral("fur-lavender")));

    // This is a copy taken before the click; the comparison below needs the old values.
    const Preferences before = model_->preferences();
    QTest::mouseClick(swatch(Fur::honey), Qt::LeftButton);
    settle();
    EXPECT_EQ(model_->preferences().fur, Fur::honey);
    // Nothing else of the record changed, and the whole record is stored.
    auto resetFur = [](Preferences& p, const Preferences& from) { p.fur = from.fur; };
    // Puts the old coat back into the new record, which must then equal the old record in full.
    EXPECT_EQ(without(model_->preferences(), before, resetFur), before.toJson());
    EXPECT_EQ(reloaded()->preferences().toJson(), model_->preferences().toJson());
    EXPECT_TRUE(swatch(Fur::honey)->chosen());
    EXPECT_TRUE(swatch(Fur::honey)->isChecked());
    EXPECT_FALSE(swatch(Fur::lavender)->chosen());
    EXPECT_EQ(find<QLabel>(QStringLiteral("coatName"))->text(), text(QStringLiteral("fur-honey")));
    EXPECT_EQ(preview()->companion()->fur(), Fur::honey);
}

TEST_F(CustomizeTest, TheAccessoryGoesThroughTheControllerToTheCompanionFirst) {
    dashboard();
    ASSERT_EQ(accessories()->count(), 4);
    const char* keys[] = {"accessory-none", "accessory-bow", "accessory-glasses", "accessory-sunglasses"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(accessories()->itemText(i), text(QLatin1String(keys[i])));
    }
    EXPECT_EQ(accessories()->currentIndex(), 0);
    // Emitting activated() does not move the box's own index. That the index is 2 afterwards
    // therefore shows that the page set it from the stored preference, not that the box kept the
    // user's choice.
    emit accessories()->activated(2);
    settle();
    EXPECT_EQ(model_->preferences().accessory, Accessory::glasses);
    EXPECT_EQ(reloaded()->preferences().accessory, Accessory::glasses);
    // The companion itself is checked as well as the preview, since the two are separate views.
    EXPECT_EQ(controller_->mascot().view().accessory(), Accessory::glasses);
    EXPECT_EQ(accessories()->currentIndex(), 2);
    EXPECT_EQ(preview()->companion()->accessory(), Accessory::glasses);
}

TEST_F(CustomizeTest, AnUnsetSizeShowsMediumAndEveryChoiceIsStored) {
    dashboard();
    ASSERT_FALSE(model_->preferences().companionSize);
    // An unset size is displayed as medium without being written to the preferences.
    EXPECT_EQ(sizes()->selected(), int(CompanionSize::medium));
    const QSizeF scene(preview()->size());
    // The scale is the companion's width over the large width of 154: 124 / 154 is about 0.81 for
    // medium, 98 / 154 about 0.64 for small, and large is exactly 1.
    EXPECT_EQ(preview()->scale(), 124.0 / 154.0);
    // The computed frame can have fractions; toAlignedRect() gives the smallest whole-pixel
    // rectangle that contains it, which is what the widget occupies.
    EXPECT_EQ(preview()->companion()->geometry(),
              SceneCard::companionFrame(scene, Pose::idle, 124.0 / 154.0).toAlignedRect());

    // Medium is already selected on screen, so this click changes nothing visible. It must still
    // be stored, or the size would remain unset.
    choose(sizes(), int(CompanionSize::medium));
    EXPECT_EQ(model_->preferences().companionSize, CompanionSize::medium);
    EXPECT_EQ(reloaded()->preferences().companionSize, CompanionSize::medium);

    choose(sizes(), int(CompanionSize::large));
    EXPECT_EQ(model_->preferences().companionSize, CompanionSize::large);
    EXPECT_EQ(preview()->scale(), 1.0);
    choose(sizes(), int(CompanionSize::small));
    EXPECT_EQ(preview()->scale(), 98.0 / 154.0);
    EXPECT_EQ(sizes()->selected(), int(CompanionSize::small));
}

TEST_F(CustomizeTest, TheSwitchesAndTheBringBackLink) {
    dashboard();
    Toggle* visible = toggle("show-companion");
    Toggle* patrol = toggle("walk-idle");
    ASSERT_TRUE(visible && patrol);
    EXPECT_TRUE(visible->isOn());
    EXPECT_TRUE(patrol->isOn());

    QTest::mouseClick(visible, Qt::LeftButton);
    settle();
    EXPECT_FALSE(model_->preferences().visible);
    EXPECT_FALSE(reloaded()->preferences().visible);
    EXPECT_FALSE(visible->isOn());
    // The preview always shows.
    EXPECT_TRUE(shown(preview()));

    QTest::mouseClick(patrol, Qt::LeftButton);
    settle();
    EXPECT_FALSE(model_->preferences().patrol);
    EXPECT_FALSE(patrol->isOn());
    // Read from storage again, so the second switch is seen to keep the first one's value instead
    // of writing an older record over it.
    EXPECT_TRUE(reloaded()->preferences().visible == false && reloaded()->preferences().patrol == false);

    // The link has to turn the visible switch back on as well as the preference, since both show
    // the same setting.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("bring-pim")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model_->preferences().visible);
    EXPECT_TRUE(visible->isOn());
}

TEST_F(CustomizeTest, TheSleepButtonShowsOnlyInFocusAndMovesThePreview) {
    dashboard();
    ASSERT_NE(sleepButton(), nullptr);
    EXPECT_TRUE(shown(sleepButton()));
    EXPECT_EQ(dashboard().preview(), CompanionPreview::standing);

    // One click has to reach the model, the dashboard's preview mode, the drawn pose and the
    // picker, so all four are checked.
    QTest::mouseClick(static_cast<QAbstractButton*>(sleepButton()), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model_->companionAsleep());
    EXPECT_EQ(dashboard().preview(), CompanionPreview::napping);
    EXPECT_EQ(preview()->companion()->pose(), Pose::nap);
    EXPECT_EQ(modes()->selected(), int(CompanionPreview::napping));

    // The same button wakes the companion again, and the preview returns to standing instead of
    // staying on the nap.
    QTest::mouseClick(static_cast<QAbstractButton*>(sleepButton()), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model_->companionAsleep());
    EXPECT_EQ(dashboard().preview(), CompanionPreview::standing);

    // A break: no sleep button, the rest remains.
    controller_->startBreak();
    settle();
    // Only the sleep button depends on the session; the settings beside it stay available during a
    // break.
    EXPECT_FALSE(shown(sleepButton()));
    EXPECT_TRUE(shown(toggle("show-companion")));
    EXPECT_TRUE(shown(toggle("walk-idle")));
    EXPECT_TRUE(shown(find(QStringLiteral("bring-pim"))));
}

TEST_F(CustomizeTest, ThePreviewModeIsKeptAcrossPagesAndStartsStanding) {
    dashboard();
    ASSERT_EQ(modes()->options().size(), 3u);
    // The picker draws no title but still carries one, so its text has to be translated like the
    // others.
    EXPECT_FALSE(modes()->showsTitle());
    EXPECT_EQ(modes()->title(), text(QStringLiteral("preview")));
    EXPECT_EQ(modes()->options()[2].title, text(QStringLiteral("preview-sleep")));
    EXPECT_EQ(preview()->heading(), text(QStringLiteral("preview")));
    EXPECT_EQ(preview()->note(), text(QStringLiteral("preview-idle")));

    choose(modes(), int(CompanionPreview::napping));
    EXPECT_EQ(dashboard().preview(), CompanionPreview::napping);
    EXPECT_EQ(preview()->note(), text(QStringLiteral("preview-sleep")));
    EXPECT_EQ(preview()->companion()->pose(), Pose::nap);

    controller_->setPage(Page::focus);
    settle();
    // The page's widgets are gone here, so the mode can only survive in the dashboard, and the
    // page takes it from there when it is opened again.
    EXPECT_EQ(preview(), nullptr);
    controller_->setPage(Page::customize);
    settle();
    EXPECT_EQ(modes()->selected(), int(CompanionPreview::napping));
    EXPECT_EQ(preview()->companion()->pose(), Pose::nap);
}

TEST_F(CustomizeTest, WalkingAnimatesInStepWithTheClockUnlessMotionIsReduced) {
    // The walk cycle is counted from this moment, so a creation time in the past puts the first
    // visible frame somewhere inside the cycle instead of at its start.
    const Instant created = Instant::now().adding(-100.05);
    dashboard(created);
    // Set before walking is chosen, so the step timer never gets a reason to start.
    Accessibility::setReduceMotionOverride(true);
    choose(modes(), int(CompanionPreview::walking));
    auto* steps = preview()->findChild<QTimer*>(QStringLiteral("previewSteps"));
    ASSERT_NE(steps, nullptr);
    EXPECT_FALSE(steps->isActive());
    // With reduced motion the preview still shows a walking pose, but one fixed frame of it.
    EXPECT_EQ(preview()->companion()->pose(), Pose::walk(1));
    EXPECT_EQ(preview()->note(), text(QStringLiteral("preview-walk")));

    // Motion allowed again, with nothing else changing: the cycle starts by
    // itself, where the clock is.
    Accessibility::setReduceMotionOverride(false);
    EXPECT_TRUE(eventually([&] { return steps->isActive(); }));
    // The expected pose comes from the same function and start time as the page, but with the
    // clock read here. The widget may still show the frame before: with four frames, frame 3 on
    // screen and frame 0 expected is accepted, because (3 + 1) % 4 = 0.
    const Pose expected =
        CustomizePage::previewPose(CompanionPreview::walking, false, created, Instant::now());
    const Pose shownPose = preview()->companion()->pose();
    EXPECT_TRUE(shownPose.isWalk());
    // Within one step of the clock's frame.
    EXPECT_TRUE(shownPose == expected || (shownPose.frame() + 1) % 4 == expected.frame());
    // An active timer alone does not prove movement, so this waits until the pose really changes
    // and then checks that it is still a walking one.
    EXPECT_TRUE(eventually([&] { return preview()->companion()->pose() != shownPose; }));
    EXPECT_TRUE(preview()->companion()->pose().isWalk());

    // Off screen it stops; back on screen it goes on.
    dashboard().window()->hide();
    // No settle() comes between hiding and checking: the timer has to stop while the window is
    // being hidden, and start again while it is being shown.
    EXPECT_FALSE(steps->isActive());
    dashboard().window()->show();
    EXPECT_TRUE(steps->isActive());

    // Another mode stops it, and a still mode watches nothing, reduced motion or not.
    Accessibility::setReduceMotionOverride(true);
    // Standing is a still mode, so neither the steps nor the watch for a change in the motion
    // setting has anything to do.
    choose(modes(), int(CompanionPreview::standing));
    EXPECT_FALSE(steps->isActive());
    EXPECT_EQ(preview()->companion()->pose(), Pose::idle);
    auto* motionCheck = preview()->findChild<QTimer*>(QStringLiteral("previewMotionCheck"));
    ASSERT_NE(motionCheck, nullptr);
    EXPECT_FALSE(motionCheck->isActive());
}

TEST_F(CustomizeTest, TextsFollowTheLanguage) {
    dashboard();
    // Changed through the model with the page open, so the widgets have to update themselves. One
    // text of each kind is sampled: labels, list entries, segments, switch, link and preview note.
    model_->updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    settle();
    const Language spanish = Language::spanish;
    EXPECT_EQ(find<QLabel>(QStringLiteral("headingTitle"))->text(),
              spanish.text(QStringLiteral("customize-heading")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("coat"))->text(), spanish.text(QStringLiteral("coat")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("coatName"))->text(), spanish.text(QStringLiteral("fur-lavender")));
    EXPECT_EQ(accessories()->itemText(1), spanish.text(QStringLiteral("accessory-bow")));
    EXPECT_EQ(sizes()->options()[0].title, spanish.text(QStringLiteral("size-small")));
    EXPECT_EQ(toggle("walk-idle")->text(), spanish.text(QStringLiteral("walk-idle")));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("bring-pim"))->text(),
              spanish.text(QStringLiteral("bring-pim")));
    EXPECT_EQ(preview()->note(), spanish.text(QStringLiteral("preview-idle")));
    EXPECT_EQ(modes()->options()[1].title, spanish.text(QStringLiteral("preview-walk")));
}

}  // namespace
}  // namespace pim::testing
