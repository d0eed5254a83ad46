/*
 * Checks how a browser's automation permission is named, derived from status numbers and looked up
 * for a running browser. The lookup tests work on a temporary folder with two copies of one
 * application. A fake workspace lists the running instances, and a consent store kept in that
 * folder calls an asker when a decision is needed and a prompt is allowed. The asker records the
 * process it was asked about and answers with a flag the test can flip, so a test sees both the
 * answer and whether anyone was asked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "browser/Browser.h"
#include "browser/BrowserPermission.h"
#include "platform/desktop/AutomationConsent.h"
#include "support/FakeWorkspace.h"

namespace pim {
namespace {

// Far above the process numbers that Linux and macOS hand out, so it stands for a process that has
// ended.
constexpr pid_t kGonePid = 0x3fffffff;

TEST(BrowserPermissionTest, RawValuesAndTitleKeys) {
    const std::pair<BrowserPermission, const char*> cases[] = {
        {BrowserPermission::granted, "granted"},         {BrowserPermission::missing, "missing"},
        {BrowserPermission::closed, "closed"},           {BrowserPermission::denied, "denied"},
        {BrowserPermission::unavailable, "unavailable"},
    };
    for (const auto& [permission, raw] : cases) {
        EXPECT_EQ(rawValue(permission), raw);
        EXPECT_EQ(titleKey(permission), QString("browser-") + raw);
        EXPECT_EQ(browserPermissionFromRawValue(raw), permission);
    }
    // The lookup takes the exact word: other letter case, a trailing space or the title key's
    // prefix all give no value instead of a nearest match.
    for (const char* other : {"Granted", "granted ", "", "browser-granted", "allowed"}) {
        EXPECT_EQ(browserPermissionFromRawValue(other), std::nullopt) << other;
    }
}

TEST(BrowserPermissionTest, StatusCodesMapToAnswers) {
    // Four numbers have an answer of their own. Others fall to unavailable whatever their sign, as
    // the rows for -50 and 1 show.
    const std::pair<int, BrowserPermission> cases[] = {
        {0, BrowserPermission::granted},         {-1744, BrowserPermission::missing},
        {-1743, BrowserPermission::denied},      {-600, BrowserPermission::closed},
        {-1712, BrowserPermission::unavailable}, {-50, BrowserPermission::unavailable},
        {1, BrowserPermission::unavailable},
    };
    for (const auto& [status, permission] : cases) {
        EXPECT_EQ(browserPermissionForStatus(status), permission) << status;
    }
}

class BrowserPermissionQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folders must exist before canonicalPath() is called, which returns an empty path for
        // a missing one.
        QDir().mkpath(root.filePath("Applications/Web.app"));
        QDir().mkpath(root.filePath("Copies/Web.app"));
        browser = Browser{"com.example.web", "Web",
                          QUrl::fromLocalFile(QDir(root.filePath("Applications/Web.app")).canonicalPath()),
                          Browser::Automation::chromium};
        consent.setAsker([this](const RunningApplication& target) {
            asked.push_back(target.processIdentifier);
            return allow;
        });
    }

    // Uses the test's own process by default, as that one is certain to be running. The location
    // is left unresolved while the browser's is canonical, so a temporary folder reached through a
    // link still has to match.
    RunningApplication instance(const QString& location, pid_t pid = getpid()) {
        RunningApplication app;
        app.processIdentifier = pid;
        app.bundleIdentifier = browser.id;
        app.bundleURL = QUrl::fromLocalFile(root.filePath(location));
        return app;
    }

    QTemporaryDir root;
    Browser browser;
    FakeWorkspace workspace;
    // Needs root to be built first, so it must stay below it. The file lies in a folder of its own
    // for each test, so no decision carries over to the next.
    AutomationConsent consent{root.filePath("consent.ini")};
    bool allow = true;
    std::vector<pid_t> asked;
};

TEST_F(BrowserPermissionQueryTest, NotRunningOrOnlyAnotherCopyRunningIsClosed) {
    EXPECT_EQ(browserPermission(browser, true, workspace, consent), BrowserPermission::closed);
    EXPECT_EQ(workspace.runningQueries, std::vector<QString>{"com.example.web"});

    // Same identifier but another location: this copy must not answer for the browser, nor may the
    // user be asked about it.
    workspace.running = {instance("Copies/Web.app")};
    EXPECT_EQ(browserPermission(browser, true, workspace, consent), BrowserPermission::closed);
    EXPECT_TRUE(asked.empty());
}

TEST_F(BrowserPermissionQueryTest, TheFirstInstanceAtTheBrowsersLocationIsQueried) {
    // The alias is a symbolic link to the browser's folder, so it matches only after links are
    // resolved.
    ASSERT_TRUE(QFile::link(root.filePath("Applications/Web.app"), root.filePath("Alias.app")));
    RunningApplication noLocation = instance("Applications/Web.app", kGonePid);
    noLocation.bundleURL.reset();
    // Were any of the first three asked, the answer would be closed (their processes are gone).
    workspace.running = {noLocation, instance("Copies/Web.app", kGonePid), instance("Copies/Web.app"),
                         instance("Alias.app", getpid()), instance("Applications/Web.app", kGonePid)};
    EXPECT_EQ(browserPermission(browser, true, workspace, consent), BrowserPermission::granted);
    // One question, to the instance behind the alias. The last entry has the right location too
    // but comes later, so it is not reached.
    EXPECT_EQ(asked, std::vector<pid_t>{getpid()});
}

TEST_F(BrowserPermissionQueryTest, UndecidedIsMissingWithoutAPrompt) {
    workspace.running = {instance("Applications/Web.app")};
    EXPECT_EQ(browserPermission(browser, false, workspace, consent), BrowserPermission::missing);
    EXPECT_TRUE(asked.empty());

    // The refusal is given once and remembered: the second query may not prompt, yet answers
    // denied instead of missing, and the asker has still been called a single time.
    allow = false;
    EXPECT_EQ(browserPermission(browser, true, workspace, consent), BrowserPermission::denied);
    EXPECT_EQ(browserPermission(browser, false, workspace, consent), BrowserPermission::denied);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(BrowserPermissionQueryTest, ABrowserThatQuitAfterTheLookupIsClosed) {
    // The workspace still lists the instance at the right location, but its process is gone. That
    // is noticed before the asker is called, so the user gets no question about a browser that has
    // quit.
    workspace.running = {instance("Applications/Web.app", kGonePid)};
    EXPECT_EQ(browserPermission(browser, true, workspace, consent), BrowserPermission::closed);
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace pim
