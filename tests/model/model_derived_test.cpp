/*
 * Checks the answers the model works out from its state: action and status keys, clock and banner
 * texts, and whether it may watch. canWatch and protectionStatusKey take the instant as an
 * argument, so they can be asked about a moment that no tick has reached; the clock text and
 * action keys read the state as it stands. Several conditions can hold at once, and the order of
 * the steps shows which one wins.
 */
#include "ModelFixture.h"

namespace pim {
namespace {

using testing::ModelTest;
const Instant t{700000000};

TEST_F(ModelTest, AFreshStoresAnswers) {
    const auto model = open(t);
    EXPECT_FALSE(model->canWatch(t));
    EXPECT_FALSE(model->companionAsleep());
    EXPECT_EQ(model->language(), Language::english);
    EXPECT_EQ(model->companionSize(), CompanionSize::medium);
    EXPECT_TRUE(model->needsTaskDescription());
    EXPECT_FALSE(model->canStartClock());
    model->setTaskDraft(" \n ");
    EXPECT_FALSE(model->canStartClock());
    model->setTaskDraft(" a ");
    EXPECT_TRUE(model->canStartClock());
    EXPECT_EQ(model->timerActionKey(), "start-focus");
    EXPECT_EQ(model->sleepActionKey(), "sleep-pim");
    EXPECT_EQ(model->protectionStatusKey(t), "connection-needed");
    // Without a banner, the text falls back to the "local-data" line.
    EXPECT_EQ(model->bannerText(), Language(Language::english).text("local-data"));
    EXPECT_EQ(model->clockText(), "25:00");
    EXPECT_EQ(model->text("settings"), "Settings");

    // With no browser protected, the guard switch, a break and manual sleep
    // still come before "connection-needed".
    model->toggleCompanionSleep();
    EXPECT_EQ(model->protectionStatusKey(t), "protection-sleep");
    // Manual sleep is still on here, so the switched-off guard is shown to outrank it.
    model->updatePreferences([](Preferences& p) { p.guardEnabled = false; });
    EXPECT_EQ(model->protectionStatusKey(t), "protection-paused");
    model->updatePreferences([](Preferences& p) { p.guardEnabled = true; });
    model->startBreak(t);
    EXPECT_EQ(model->protectionStatusKey(t), "protection-break");
}

TEST_F(ModelTest, StatusKeysThroughTheCycle) {
    const auto model = open(t);
    const Browser chrome = testing::scriptable("com.google.Chrome");
    model->setBrowsers({chrome});
    model->setBrowserEnabled(chrome, true);
    EXPECT_EQ(model->protectionStatusKey(t), "protection-ready");

    model->setTaskDraft("Task");
    model->toggleClock(t);
    const Instant deadline = *model->clock().deadline;
    EXPECT_EQ(model->protectionStatusKey(t), "protection-active");
    EXPECT_EQ(model->timerActionKey(), "pause");
    // Watching ends at the deadline itself, even before a tick has completed the block. One second
    // earlier it still holds.
    EXPECT_TRUE(model->canWatch(deadline.adding(-1)));
    EXPECT_FALSE(model->canWatch(deadline));
    EXPECT_EQ(model->protectionStatusKey(deadline), "protection-ready");

    model->toggleCompanionSleep();
    EXPECT_FALSE(model->canWatch(t));
    EXPECT_EQ(model->sleepActionKey(), "wake-pim");
    EXPECT_EQ(model->protectionStatusKey(t), "protection-sleep");
    model->toggleCompanionSleep();

    model->toggleClock(t.adding(10));  // paused
    EXPECT_EQ(model->timerActionKey(), "resume-timer");
    // The paused block keeps its task, so it can resume even with an empty draft.
    EXPECT_FALSE(model->needsTaskDescription());
    model->setTaskDraft("");
    EXPECT_TRUE(model->canStartClock());
    EXPECT_EQ(model->protectionStatusKey(t.adding(10)), "protection-ready");

    model->startBreak(t.adding(20));
    EXPECT_TRUE(model->companionAsleep());
    EXPECT_FALSE(model->canWatch(t.adding(21)));
    EXPECT_EQ(model->timerActionKey(), "pause");
    EXPECT_EQ(model->sleepActionKey(), "wake-pim");
    EXPECT_EQ(model->protectionStatusKey(t.adding(21)), "protection-break");
    // The break is still running, so this shows the guard switch outranking it as well.
    model->updatePreferences([](Preferences& p) { p.guardEnabled = false; });
    EXPECT_EQ(model->protectionStatusKey(t.adding(21)), "protection-paused");

    model->toggleClock(t.adding(30));  // paused break
    EXPECT_EQ(model->timerActionKey(), "resume-timer");
    // A paused break offers to resume, while one reset to its full length offers to start.
    model->resetClock();
    EXPECT_EQ(model->timerActionKey(), "start-rest");
    EXPECT_FALSE(model->needsTaskDescription());
}

TEST_F(ModelTest, ClockText) {
    const auto model = open(t);
    // Fractions round up, so 0.1 shows as a whole second and 59.2 becomes 01:00. Minutes are not
    // folded into hours, and negative values show as zero. Huge values are capped: 16666666666666
    // * 60 + 40 is 10^15 seconds, which an integer can hold, unlike 1e300.
    const std::pair<double, const char*> cases[] = {
        {1500, "25:00"},   {40, "00:40"},   {59, "00:59"},
        {0.1, "00:01"},    {59.2, "01:00"}, {0, "00:00"},
        {10800, "180:00"}, {-3, "00:00"},   {1e300, "16666666666666:40"},
    };
    for (const auto& [remaining, text] : cases) {
        model->updateClock([&](FocusClock& c) { c.remaining = remaining; });
        EXPECT_EQ(model->clockText(), text) << remaining;
    }
}

TEST_F(ModelTest, TextsFollowTheChosenLanguage) {
    const auto model = open(t);
    // The notice keeps its key and arguments rather than a finished text, so the same banner is
    // translated again after the language changes below.
    model->setBanner(Notice("notice-closed", QStringLiteral("x.com")));
    EXPECT_EQ(model->bannerText(), Language(Language::english).text("notice-closed", {"x.com"}));
    model->updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    EXPECT_EQ(model->language(), Language::spanish);
    EXPECT_EQ(model->text("settings"), "Ajustes");
    EXPECT_EQ(model->text("tab-reminder"), QStringLiteral("Recuerda cerrar esta pestaña."));
    EXPECT_EQ(model->bannerText(), Language(Language::spanish).text("notice-closed", {"x.com"}));
    // The comparison above would also pass if both texts had lost the argument, so the domain is
    // looked for separately.
    EXPECT_TRUE(model->bannerText().contains("x.com"));
    model->setBanner(std::nullopt);
    EXPECT_EQ(model->bannerText(), Language(Language::spanish).text("local-data"));
}

}  // namespace
}  // namespace pim
