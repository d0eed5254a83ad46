#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/desktop/RuntimeFolder.h"
#include "platform/desktop/SingleInstance.h"

namespace pim {
namespace {

// A later claim, made off the main thread so the first one can answer on it.
SingleInstance::Outcome claimElsewhere(const QString& folder) {
    QFuture<SingleInstance::Outcome> later = QtConcurrent::run([folder] {
        SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
        SingleInstance::claim(outcome, folder);
        return outcome;
    });
    while (!later.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return later.result();
}

// Pim's private folder under `root`, holding a leftover file of a launch that ended.
QString folderWithLeftover(const QTemporaryDir& root, const QString& name, const QByteArray& contents) {
    const QString folder = root.filePath("pim");
    if (!makePrivateFolder(folder)) {
        return {};
    }
    QFile left(folder + "/" + name);
    if (!left.open(QIODevice::WriteOnly)) {
        return {};
    }
    left.write(contents);
    return folder;
}

TEST(SingleInstance, TheFirstClaimListensAndALaterOneAsksItToComeForward) {
    QTemporaryDir root;
    const QString folder = root.filePath("pim");
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    const auto first = SingleInstance::claim(outcome, folder);
    ASSERT_EQ(outcome, SingleInstance::Outcome::first);
    ASSERT_TRUE(first);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(first->socketPath(), folder + "/instance.sock");

    QSignalSpy reopened(first.get(), &SingleInstance::reopenRequested);
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
    EXPECT_EQ(reopened.count(), 2);
}

TEST(SingleInstance, AStaleSocketIsTakenOverAndAnUnsafeFolderRefused) {
    QTemporaryDir root;
    const QString folder = folderWithLeftover(root, "instance.sock", {});
    ASSERT_FALSE(folder.isEmpty());
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    EXPECT_TRUE(SingleInstance::claim(outcome, folder));
    EXPECT_EQ(outcome, SingleInstance::Outcome::first);

    // Others may look in: not a place for the socket.
    const QString open = root.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0755), 0);
    // A link to a private folder is not the folder itself.
    const QString link = root.filePath("link");
    ASSERT_TRUE(QFile::link(folder, link));
    for (const QString& unsafe : {open, link}) {
        SCOPED_TRACE(unsafe.toStdString());
        EXPECT_FALSE(makePrivateFolder(unsafe));
        EXPECT_FALSE(SingleInstance::claim(outcome, unsafe));
        EXPECT_EQ(outcome, SingleInstance::Outcome::alone);
    }
}

TEST(SingleInstance, ALockFileLeftByAnEndedLaunchDoesNotHoldUpTheNextOne) {
    QTemporaryDir root;
    const QString folder = folderWithLeftover(root, "instance.lock", "4242\npim\nsomehost\n");
    ASSERT_FALSE(folder.isEmpty());
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    const auto first = SingleInstance::claim(outcome, folder);
    EXPECT_EQ(outcome, SingleInstance::Outcome::first);
    EXPECT_TRUE(first);
    EXPECT_EQ(claimElsewhere(folder), SingleInstance::Outcome::forwarded);
}

}  // namespace
}  // namespace pim
