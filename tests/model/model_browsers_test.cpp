/*
 * Checks which browsers the model treats as protected, and how it records permission answers and
 * closed tabs. The tests open a model over the fixture's `defaults` store, feed it browsers,
 * choices and permissions, then read back the derived answers along with the write and
 * notification counters. A browser's on or off choice is stored in the preferences, while its
 * permission lives in memory, and the answers combine the two. The last two tests cover the limit
 * on the closed-tab history.
 */
#include "ModelFixture.h"

namespace pim {
namespace {

using testing::ModelTest;
using testing::scriptable;
using testing::unscriptable;

TEST_F(ModelTest, ProtectionStateTable) {
    const Browser chrome = scriptable("org.chromium.Chromium");
    struct Row {
        // An empty entry skips the setter below, so the browser has no stored choice. That is a
        // different state from a stored false.
        std::optional<bool> entry;
        std::optional<BrowserPermission> permission;
        bool enabled, needsActivation, counted;
    };
    using P = BrowserPermission;
    // The choice alone decides `enabled`. The permission matters once the choice is on: no answer
    // yet, granted and closed let the browser count, while missing, denied and unavailable ask for
    // activation instead.
    const Row rows[] = {
        {std::nullopt, std::nullopt, false, true, false},
        {std::nullopt, P::granted, false, true, false},
        {false, std::nullopt, false, true, false},
        {false, P::granted, false, true, false},
        {false, P::denied, false, true, false},
        {true, std::nullopt, true, false, true},
        {true, P::granted, true, false, true},
        {true, P::closed, true, false, true},
        {true, P::missing, true, true, false},
        {true, P::denied, true, true, false},
        {true, P::unavailable, true, true, false},
    };
    for (const Row& row : rows) {
        // Each row opens a new model over the same `defaults`, so a choice written by one row is
        // loaded by the next. The rows without a choice must therefore stay first in the table.
        const auto model = open();
        model->setBrowsers({chrome});
        if (row.entry) {
            model->setBrowserEnabled(chrome, *row.entry);
        }
        if (row.permission) {
            model->recordBrowserPermission(*row.permission, chrome);
        }
        // The std::string in the middle makes this a string concatenation, as two character
        // pointers can't be added. A row with the choice on and no permission reads "on/none".
        const std::string label = (row.entry ? (*row.entry ? "on" : "off") : "none") + std::string("/") +
                                  (row.permission ? rawValue(*row.permission).toStdString() : "none");
        EXPECT_EQ(model->isBrowserEnabled(chrome), row.enabled) << label;
        EXPECT_EQ(model->browserNeedsActivation(chrome), row.needsActivation) << label;
        EXPECT_EQ(model->protectedBrowserCount(), row.counted ? 1 : 0) << label;
    }
}

TEST_F(ModelTest, UnscriptableBrowsersAreNeverEnabledNorNeedActivation) {
    const auto model = open();
    const Browser plain = unscriptable("com.example.Plain");
    model->setBrowsers({plain});
    // setBrowsers notifies too, so the counters are cleared to show the effect of the refused
    // choice alone.
    resetCounts();
    model->setBrowserEnabled(plain, true);
    EXPECT_EQ(defaults->total(), 0);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(model->isBrowserEnabled(plain));
    EXPECT_FALSE(model->browserNeedsActivation(plain));
    EXPECT_EQ(model->protectedBrowserCount(), 0);

    // Even a stored choice does not make it count.
    model->updatePreferences([](Preferences& p) {
        p.browserProtection = std::map<QString, bool>{{"com.example.Plain", true}};
    });
    EXPECT_FALSE(model->isBrowserEnabled(plain));
}

TEST_F(ModelTest, SetBrowserEnabledWritesOnlyAChange) {
    const auto model = open();
    const Browser chrome = scriptable("org.chromium.Chromium");
    // Storing false counts as a change here, because it turns "no choice" into an explicit off.
    model->setBrowserEnabled(chrome, false);
    EXPECT_EQ(defaults->writes["preferences"], 1);
    ASSERT_TRUE(model->preferences().browserProtection);  // the map exists after the first choice
    resetCounts();
    model->setBrowserEnabled(chrome, false);
    EXPECT_EQ(defaults->total(), 0);
    EXPECT_EQ(notifications, 0);
    model->setBrowserEnabled(chrome, true);
    EXPECT_EQ(defaults->writes["preferences"], 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(Preferences::fromJson(*defaults->data("preferences"))->browserProtection->at(chrome.id));
}

TEST_F(ModelTest, AnEarlierGrantSwitchesOnOnlyLegacyBrowsersWithoutAChoice) {
    const auto model = open();
    const Browser brave = scriptable("com.brave.Browser");
    const Browser other = scriptable("org.chromium.Chromium");
    model->setBrowsers({brave, other});

    model->recordBrowserPermission(BrowserPermission::granted, other);
    EXPECT_FALSE(model->isBrowserEnabled(other));

    model->recordBrowserPermission(BrowserPermission::granted, brave);
    EXPECT_TRUE(model->isBrowserEnabled(brave));

    // An explicit off outranks a later grant. The denial in between matters: repeating the earlier
    // grant would be ignored as the same answer and prove nothing.
    model->setBrowserEnabled(brave, false);
    model->recordBrowserPermission(BrowserPermission::denied, brave);
    model->recordBrowserPermission(BrowserPermission::granted, brave);
    EXPECT_FALSE(model->isBrowserEnabled(brave));
}

TEST_F(ModelTest, ASamePermissionAnswerChangesNothing) {
    const auto model = open();
    const Browser chrome = scriptable("org.chromium.Chromium");
    model->recordBrowserPermission(BrowserPermission::missing, chrome);
    EXPECT_EQ(notifications, 1);
    model->recordBrowserPermission(BrowserPermission::missing, chrome);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(defaults->total(), 0);  // permissions are never stored
    model->recordBrowserPermission(BrowserPermission::granted, chrome);
    EXPECT_EQ(model->browserPermissions().at(chrome.id), BrowserPermission::granted);
}

TEST_F(ModelTest, RecordingClosuresKeepsTheNewestHundred) {
    const auto model = open();
    const Browser firefox = scriptable("org.mozilla.firefox");
    for (int i = 0; i < 100; ++i) {
        // New closures go to the front, so after the loop site99.com is first and site0.com last.
        model->recordClosure(QString("site%1.com").arg(i), firefox, Instant{double(i)});
    }
    ASSERT_EQ(model->guardHistory().size(), 100u);
    EXPECT_EQ(model->guardHistory().back().domain, "site0.com");
    model->recordClosure("newest.com", firefox, Instant{1000});
    ASSERT_EQ(model->guardHistory().size(), 100u);
    EXPECT_EQ(model->guardHistory().front().domain, "newest.com");
    EXPECT_EQ(model->guardHistory().front().browserName, firefox.name);
    EXPECT_EQ(model->guardHistory().front().date, Instant{1000});
    EXPECT_EQ(model->guardHistory().back().domain, "site1.com");
    const auto stored = GuardRecord::listFromJson(*defaults->data("guardHistory"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 100u);
    EXPECT_EQ(stored->front().domain, "newest.com");
    EXPECT_EQ(stored->back().domain, "site1.com");
    // Each closure writes the whole list once: 100 from the loop plus the newest.
    EXPECT_EQ(defaults->writes["guardHistory"], 101);
}

TEST_F(ModelTest, ALongerLoadedHistoryShrinksByOnePerClosure) {
    std::vector<GuardRecord> long_;
    for (int i = 0; i < 120; ++i) {
        long_.push_back({QUuid::createUuid(), Instant{double(1000 - i)}, "x.com", std::nullopt});
    }
    defaults->setData(GuardRecord::listToJson(long_), "guardHistory");
    const auto model = open();
    // Recording adds one and drops one, 120 + 1 - 1 = 120, rather than cutting an overlong list
    // down to a hundred.
    model->recordClosure("y.com", scriptable("org.mozilla.firefox"));
    EXPECT_EQ(model->guardHistory().size(), 120u);
}

}  // namespace
}  // namespace pim
