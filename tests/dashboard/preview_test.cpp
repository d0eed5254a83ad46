// The preview modes, the artwork bridge and the preview's pose and scale rules.
#include <gtest/gtest.h>

#include "companion/Art.h"
#include "companion/CompanionView.h"
#include "dashboard/pages/CustomizePage.h"
#include "dashboard/widgets/CompanionPreview.h"
#include "dashboard/widgets/MascotArtwork.h"

namespace pim {
namespace {

// Checks the preview's rules mostly as plain functions of mode, motion setting and time, so no
// test waits on a real clock. A preview mode maps to a raw string, a still pose and a note key;
// previewPose turns the mode and the time since an origin into a pose, and untilNextStep says how
// long that pose lasts. MascotArtwork carries pose, fur and accessory into a CompanionView, which
// is examined directly and through the shared count of dressed frames.
TEST(CompanionPreview, CasesRawValuesStillPosesAndNotes) {
    struct Row {
        CompanionPreview preview;
        const char* raw;
        Pose still;
        const char* note;
    };
    const Row rows[] = {
        {CompanionPreview::standing, "standing", Pose::idle, "preview-idle"},
        {CompanionPreview::walking, "walking", Pose::walk(1), "preview-walk"},
        {CompanionPreview::napping, "napping", Pose::nap, "preview-sleep"},
    };
    const auto cases = CompanionPreview::allCases();
    ASSERT_EQ(cases.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        // Comparing by index fixes the order of the modes as well as their number.
        EXPECT_EQ(cases[i], row.preview);
        EXPECT_EQ(row.preview.rawValue(), QLatin1String(row.raw));
        EXPECT_EQ(row.preview.stillPose(), row.still);
        EXPECT_EQ(row.preview.noteKey(), QLatin1String(row.note));
        EXPECT_EQ(CompanionPreview::fromRawValue(QLatin1String(row.raw)), row.preview);
        EXPECT_EQ(row.preview.id(), row.preview);
    }
    // Matching is exact: another letter case, an empty string, a pose's name or a trailing space
    // gives no mode.
    for (const char* other : {"Walking", "NAPPING", "", "idle", "walking "}) {
        EXPECT_FALSE(CompanionPreview::fromRawValue(QLatin1String(other))) << other;
    }
    EXPECT_NE(qHash(CompanionPreview(CompanionPreview::walking)),
              qHash(CompanionPreview(CompanionPreview::napping)));
}

TEST(MascotArtwork, MakesAViewThatNeverTakesTheMouse) {
    const MascotArtwork artwork{Pose::nap, Fur::honey, Accessory::bow};
    std::unique_ptr<CompanionView> view(artwork.makeView());
    EXPECT_FALSE(view->interactive());
    // With this attribute Qt passes mouse events to whatever lies beneath the picture.
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(view->pose(), Pose::nap);
    EXPECT_EQ(view->fur(), Fur::honey);
    EXPECT_EQ(view->accessory(), Accessory::bow);
    // The picture always faces right.
    EXPECT_EQ(view->face(), 1);
}

TEST(MascotArtwork, ALookIsDressedAsItIsDrawn) {
    MascotArtwork artwork{Pose::idle, Fur::slate, Accessory::glasses};
    std::unique_ptr<CompanionView> view(artwork.makeView());
    // The count belongs to the shared Art object, so what other tests dressed may be in it; the
    // checks below compare against this reading instead of a fixed number.
    const std::size_t dressed = Art::shared().dressedFrameCount();

    artwork.pose = Pose::walk(2);
    artwork.updateView(*view);
    EXPECT_EQ(view->pose(), Pose::walk(2));
    // A new pose in the same fur and accessory must not dress further frames.
    EXPECT_EQ(Art::shared().dressedFrameCount(), dressed);

    artwork.accessory = Accessory::sunglasses;
    artwork.updateView(*view);
    EXPECT_EQ(view->accessory(), Accessory::sunglasses);
    view->resize(124, 127);
    // Grabbing paints the view at once without showing it, which is when the new accessory has to
    // be dressed.
    view->grab();
    EXPECT_GT(Art::shared().dressedFrameCount(), dressed);
}

TEST(PreviewRules, ScaleIsTheSizeAgainstTheLargeOne) {
    EXPECT_DOUBLE_EQ(CustomizePage::previewScale(CompanionSize::small), 98.0 / 154.0);
    EXPECT_DOUBLE_EQ(CustomizePage::previewScale(CompanionSize::medium), 124.0 / 154.0);
    EXPECT_DOUBLE_EQ(CustomizePage::previewScale(CompanionSize::large), 1.0);
}

TEST(PreviewRules, WalkingFollowsTheClockFromTheOriginUnlessMotionIsReduced) {
    // An origin other than zero shows that elapsed time is what counts, not the absolute reading.
    const Instant start{1000};
    struct Row {
        double elapsed;
        int frame;
    };
    // Whole 0.13-second steps since the origin, modulo four.
    for (const Row row : {Row{0, 0}, Row{0.129, 0}, Row{0.131, 1}, Row{0.27, 2}, Row{0.4, 3}, Row{0.53, 0},
                          Row{13.0 + 0.14, 1}, Row{-5, 0}}) {
        // Walking takes the whole steps modulo four: 0.53 / 0.13 is 4 steps, so frame 0, and 13.14
        // / 0.13 is 101, so frame 1. Times before the origin need care, since -5 truncates to -38
        // steps and -38 % 4 is -2 in C++; frame 0 is expected there.
        EXPECT_EQ(
            CustomizePage::previewPose(CompanionPreview::walking, false, start, start.adding(row.elapsed)),
            Pose::walk(row.frame))
            << row.elapsed;
        // Reduced motion: the still walk frame 1, whenever.
        EXPECT_EQ(
            CustomizePage::previewPose(CompanionPreview::walking, true, start, start.adding(row.elapsed)),
            Pose::walk(1));
    }
    for (const bool reduce : {false, true}) {
        // Three seconds would be step 23, walk frame 3, so a still mode that followed the clock
        // would show up here.
        EXPECT_EQ(CustomizePage::previewPose(CompanionPreview::standing, reduce, start, start.adding(3)),
                  Pose::idle);
        EXPECT_EQ(CustomizePage::previewPose(CompanionPreview::napping, reduce, start, start.adding(3)),
                  Pose::nap);
    }
    EXPECT_TRUE(CustomizePage::previewAnimates(CompanionPreview::walking, false));
    EXPECT_FALSE(CustomizePage::previewAnimates(CompanionPreview::walking, true));
    EXPECT_FALSE(CustomizePage::previewAnimates(CompanionPreview::standing, false));
}

TEST(PreviewRules, TheNextStepLandsOnTheGridOfTheOrigin) {
    const Instant start{50};
    // Exactly on a step the wait is a whole 0.13, not zero, so a timer set from it doesn't fire
    // again at once.
    EXPECT_NEAR(CustomizePage::untilNextStep(start, start), 0.13, 1e-9);
    EXPECT_NEAR(CustomizePage::untilNextStep(start, start.adding(0.2)), 0.06, 1e-9);
    // Waits are measured to the origin's grid, not from now: 2.65 lies past step 20 at 2.60, and
    // step 21 at 2.73 is 0.08 away. A late tick therefore doesn't shift the later ones.
    EXPECT_NEAR(CustomizePage::untilNextStep(start, start.adding(2.65)), 0.08, 1e-9);
}

}  // namespace
}  // namespace pim
