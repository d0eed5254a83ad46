// Launches of the real executable: one instance per session, saves that
// cannot reach the disk, and settings files that cannot be read whole.
#include <sys/stat.h>

#include <QDirIterator>
#include <QSettings>

#include "launch_fixture.h"
#include "model/FocusClock.h"
#include "model/FocusRecord.h"
#include "model/Preferences.h"
#include "platform/core/Instant.h"

namespace pim::testing {
namespace {

// The INI line Pim writes for a data value, as the settings format spells it.
QByteArray entry(const char* key, const QByteArray& json) {
    QTemporaryDir folder;
    {
        QSettings settings(folder.filePath("one.ini"), QSettings::IniFormat);
        settings.setValue(key, json);
    }
    QFile file(folder.filePath("one.ini"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().replace("[General]\n", "").trimmed() + "\n";
}

QByteArray welcomedPreferences() {
    Preferences preferences;
    preferences.welcomed = true;
    preferences.domains = {"example.org"};
    return preferences.toJson();
}

// A focus block that ran out while Pim was closed: the first tick completes
// it, which writes the history and the clock.
QByteArray expiredClock() {
    FocusClock clock(25);
    clock.deadline = Instant{Instant::now().seconds - 60};
    clock.taskDescription = QStringLiteral("write");
    return clock.toJson();
}

QByteArray oneRecordHistory() {
    return FocusRecord::listToJson(
        {FocusRecord{QUuid::createUuid(), Instant{700000000}, 25, QStringLiteral("old")}});
}

// Bytes no settings file holds, a NUL among them.
const char kGarbled[] = "\x00\x13\xff\xfe[\x7f==\n\x01\x02garbage";

int occurrences(const QString& text, const QString& part) {
    return int(text.count(part));
}

TEST_F(LaunchTest, ASecondLaunchHandsOverToTheRunningPimAndEnds) {
    QProcess& first = launch();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socketFile()); })) << errors(first).toStdString();
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(runtime_ + "/pim").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    QProcess& second = launch();
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second launch kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // A socket left by a Pim that died does not stop the next one.
    first.kill();
    first.waitForFinished(5000);
    ASSERT_TRUE(QFile::exists(socketFile()));
    QProcess& third = launch();
    EXPECT_FALSE(third.waitForFinished(1500)) << errors(third).toStdString();
    QProcess& fourth = launch();
    EXPECT_TRUE(fourth.waitForFinished(10000));
    EXPECT_EQ(third.state(), QProcess::Running);
}

// A folder or file Pim may not write: the failure is said once on standard
// error, Pim keeps running and the file stays as it was.
TEST_F(LaunchTest, ASaveThatCannotReachTheDiskIsReportedOnceAndPimKeepsRunning) {
    for (const bool readOnlyFolder : {true, false}) {
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "read-only file");
        prepare(readOnlyFolder ? "folder" : "file");
        const QByteArray saved =
            "[General]\n" + entry("preferences", welcomedPreferences()) + entry("clock", expiredClock());
        write(defaultsFile(), saved);
        if (isRoot()) {
            runAsNobody();
            if (readOnlyFolder) {
                // Back to root: nobody may read the folder but not write in it.
                ASSERT_EQ(chown(QFile::encodeName(config_ + "/pim").constData(), 0, 0), 0);
            } else {
                chownToNobody(defaultsFile());
            }
        }
        QFile(readOnlyFolder ? config_ + "/pim" : defaultsFile())
            .setPermissions(readOnlyFolder ? QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther
                                           : QFileDevice::ReadOwner | QFileDevice::ReadOther);
        QProcess& pim = launch();
        const QString report = QStringLiteral("cannot save to ") + defaultsFile();
        waitForError(pim, report);
        // The completed block writes twice (history, clock); later ticks go on.
        QThread::msleep(1500);
        EXPECT_EQ(occurrences(errors(pim), report), 1) << errors(pim).toStdString();
        EXPECT_EQ(pim.state(), QProcess::Running);
        EXPECT_EQ(read(defaultsFile()), saved);
        QFile(config_ + "/pim")
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

struct Damage {
    const char* name;
    QByteArray content;
    QStringList survivors;  // texts of readable entries still stored after the saves that follow
};

// Each damaged file is copied aside at launch and this is said once; what
// could be read survives the saves that follow (an expired block saves at
// once where the settings are readable).
TEST_F(LaunchTest, ADamagedSettingsFileIsCopiedAsideAndSaidOnce) {
    QByteArray truncated = entry("guardHistory", "[{\"id\":\"A\",\"date\":1,\"domain\":\"example.org\"}]");
    truncated.chop(20);
    const QByteArray readable =
        "[General]\n" + entry("preferences", welcomedPreferences()) + entry("clock", expiredClock());
    const Damage cases[] = {
        {"truncated",
         readable + entry("focusHistory", oneRecordHistory()) + truncated,
         {"old", "write", "example.org"}},
        {"empty", "", {}},
        {"garbled", QByteArray(kGarbled, sizeof kGarbled - 1), {}},
        {"wrong type",
         readable + entry("focusHistory", oneRecordHistory()) + entry("guardHistory", "{\"id\":1}"),
         {"old", "write", "example.org"}},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.name);
        prepare(damage.name);
        write(defaultsFile(), damage.content);

        QProcess& pim = launch();
        const QString report = QStringLiteral("could not be read whole");
        waitForError(pim, report);
        if (!damage.survivors.isEmpty()) {
            // The first tick completes the expired block and saves.
            EXPECT_TRUE(waitFor([&] { return read(defaultsFile()) != damage.content; }));
        }
        QThread::msleep(800);
        EXPECT_EQ(occurrences(errors(pim), report), 1) << errors(pim).toStdString();
        const QStringList copies =
            QDir(config_ + "/pim").entryList({"defaults.ini.unreadable-*"}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(read(config_ + "/pim/" + copies.first()), damage.content);
        stop(pim);
        if (damage.survivors.isEmpty()) {
            EXPECT_EQ(read(defaultsFile()), damage.content);
        }
        const QByteArray now = read(defaultsFile());
        for (const QString& survivor : damage.survivors) {
            EXPECT_TRUE(now.contains(survivor.toUtf8()))
                << survivor.toStdString() << " in " << now.toStdString();
        }
    }
}

}  // namespace
}  // namespace pim::testing
