/*
 * Checks the workspace against real bundles written to temporary folders: finding the processes
 * that run from a bundle, reporting the outcome of open requests, and listing the application
 * folders. The bundle helper supplies an executable that one test starts and another deletes to
 * make launches fail.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Workspace.h"
#include "support/BundleWriter.h"

namespace pim {
namespace {

// A bundle whose executable is a copy of sleep(1), so it can really run.
QString writeSleeperBundle(const QString& folder, const QString& id) {
    const QString bundle = writeBundle(
        folder, "Sleeper.app",
        {{"CFBundleIdentifier", id}, {"CFBundleExecutable", "sleeper"}, {"CFBundleName", "Sleeper"}});
    const QString executable = bundle + "/Contents/MacOS/sleeper";
    QDir().mkpath(bundle + "/Contents/MacOS");
    EXPECT_TRUE(QFile::copy("/bin/sleep", executable));
    // The owner needs the execute bit, or the process could not be started.
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bundle;
}

TEST(LinuxWorkspaceTest, FindsProcessesRunningFromABundle) {
    QTemporaryDir root;
    const QString bundle = writeSleeperBundle(root.path(), "com.example.sleeper");
    QProcess process;
    // Sleeping for 30 seconds keeps the process alive through the lookups; it is killed once they
    // are done.
    process.start(bundle + "/Contents/MacOS/sleeper", {"30"});
    ASSERT_TRUE(process.waitForStarted());

    const std::vector<RunningApplication> running =
        Workspace::shared().runningApplications("com.example.sleeper");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].processIdentifier, process.processId());
    EXPECT_EQ(running[0].bundleIdentifier, "com.example.sleeper");
    // The expected path is canonical because the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(running[0].bundleURL, QUrl::fromLocalFile(QDir(bundle).canonicalPath()));
    EXPECT_EQ(running[0].localizedName, "Sleeper");
    EXPECT_TRUE(Workspace::shared().runningApplications("com.example.other").empty());

    process.kill();
    // The kill only sends a signal, so the test waits for the process to end before expecting an
    // empty list.
    process.waitForFinished();
    EXPECT_TRUE(Workspace::shared().runningApplications("com.example.sleeper").empty());
}

TEST(LinuxWorkspaceTest, OpenCompletionsArriveLaterOnTheMainThread) {
    QTemporaryDir root;
    const QString bundle = writeSleeperBundle(root.path(), "com.example.launch");
    // Without its executable the bundle cannot launch, so the first two requests fail; the third
    // fails because its bundle does not exist.
    QFile::remove(bundle + "/Contents/MacOS/sleeper");

    std::vector<bool> answers;
    Workspace::shared().openApplication(QUrl::fromLocalFile(bundle), false,
                                        [&](bool ok) { answers.push_back(ok); });
    Workspace::shared().openURLs({QUrl("https://example.com/")}, QUrl::fromLocalFile(bundle),
                                 [&](bool ok) { answers.push_back(ok); });
    Workspace::shared().openApplication(QUrl::fromLocalFile(root.filePath("Missing.app")), false,
                                        [&](bool ok) { answers.push_back(ok); });
    // No callback may run inside the open calls themselves, even when the failure could be known
    // at once.
    EXPECT_TRUE(answers.empty());
    // Spins the event loop until all three answers are in. The callbacks hold a reference to the
    // local vector, so they have to run before the test returns.
    QTRY_COMPARE(answers.size(), size_t(3));
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
}

TEST(LinuxWorkspaceTest, ApplicationFoldersAreTheXdgApplicationsFolders) {
    const std::vector<QUrl> folders = Workspace::shared().applicationDirectories();
    ASSERT_FALSE(folders.empty());
    // The user's own data folder comes first in the list. The test relies on XDG_DATA_HOME being
    // set, as an unset variable would read as empty and leave just "/applications".
    EXPECT_EQ(folders.front(), QUrl::fromLocalFile(qEnvironmentVariable("XDG_DATA_HOME") + "/applications"));
}

}  // namespace
}  // namespace pim
