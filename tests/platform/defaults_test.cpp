/*
 * Checks saving, reopening, separating and removing suites of Defaults, each backed by a settings
 * file of its own. Values go in through one object and are read through another opened on the same
 * name, which shows that they passed through the disk. Tests that write use random suite names and
 * remove the domain themselves.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include "platform/Defaults.h"

namespace pim {
namespace {

// The random part keeps tests, and runs that overlap, out of each other's files.
QString freshSuiteName() {
    return "pim.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(Defaults, DataValuesSurviveInTheSuitesOwnFile) {
    const QString name = freshSuiteName();
    const QByteArray json = R"({"a":"pestaña","b":[1,2.5,null],"c":"line\nbreak = ; [x]"})";
    {
        const auto defaults = Defaults::suite(name);
        ASSERT_TRUE(defaults);
        EXPECT_FALSE(defaults->data("preferences"));
        EXPECT_FALSE(QFileInfo::exists(defaults->filePath()));  // nothing written yet
        defaults->setData(json, "preferences");
        // The explicit length of 9 keeps the leading zero byte, which would otherwise end the
        // string at once.
        defaults->setData(QByteArray("\x00\xFF binary", 9), "raw");
        // Already on disk, before the object goes away.
        EXPECT_TRUE(QFileInfo::exists(defaults->filePath()));
        // Looks into the file while the object still exists, so setData itself must have written
        // it.
        QFile file(defaults->filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("preferences"));
    }
    const auto reopened = Defaults::suite(name);
    EXPECT_EQ(reopened->data("preferences"), json);
    EXPECT_EQ(reopened->data("raw"), QByteArray("\x00\xFF binary", 9));
    EXPECT_EQ(reopened->keys().size(), 2);

    reopened->removeObject("raw");
    // Opened afresh, the suite must no longer hold the value: the removal is on disk as well.
    EXPECT_FALSE(Defaults::suite(name)->data("raw"));
    Defaults::removePersistentDomain(name);
}

TEST(Defaults, SuitesAreSeparateFromEachOtherAndFromTheStandardDefaults) {
    const QString a = freshSuiteName();
    const QString b = freshSuiteName();
    Defaults::suite(a)->setData("1", "clock");
    // The same key in another suite, or in the standard defaults below, must not see this value.
    EXPECT_FALSE(Defaults::suite(b)->data("clock"));
    EXPECT_NE(Defaults::suite(a)->filePath(), Defaults::standard()->filePath());
    EXPECT_FALSE(Defaults::standard()->data("clock"));
    Defaults::removePersistentDomain(a);
    Defaults::removePersistentDomain(b);
}

TEST(Defaults, RemovingAPersistentDomainDeletesItsFileAndValues) {
    const QString name = freshSuiteName();
    const auto open = Defaults::suite(name);
    open->setData("x", "clock");
    const QString path = open->filePath();
    ASSERT_TRUE(QFileInfo::exists(path));
    Defaults::removePersistentDomain(name);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(Defaults::suite(name)->data("clock"));
    // An object that was open during the removal must also come up empty and not answer from
    // memory.
    EXPECT_FALSE(open->data("clock"));
}

TEST(Defaults, NonDataValuesAndUnusableSuiteNamesGiveNothing) {
    const QString name = freshSuiteName();
    const auto path = Defaults::suiteFilePath(name);
    ASSERT_TRUE(path);
    {
        Defaults writer(*path);
        (void)writer;
    }
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Saved bytes carry an @ByteArray(...) wrapper in the file; this plain value has none, so
    // data() treats the key as holding no data.
    file.write("[General]\npreferences=plain text\n");
    file.close();
    EXPECT_FALSE(Defaults::suite(name)->data("preferences"));
    Defaults::removePersistentDomain(name);

    // Such names could not serve as a plain file name inside the folder, so both the suite and its
    // path are refused.
    for (const char* bad : {"", ".", "..", "../escape", "a/b", "a\\b"}) {
        EXPECT_FALSE(Defaults::suite(QString::fromUtf8(bad))) << bad;
        EXPECT_FALSE(Defaults::suiteFilePath(QString::fromUtf8(bad))) << bad;
    }
    Defaults::removePersistentDomain("../escape");  // does nothing
}

// The test main points every per-user folder at a throw-away directory; the
// real user's defaults must never be the ones a test run writes.
TEST(Defaults, TestRunsNeverTouchTheRealUserDefaults) {
    const QString testHome = qEnvironmentVariable("PIM_TEST_HOME");
    ASSERT_FALSE(testHome.isEmpty());
    // Comparing with the slash added keeps a sibling folder whose name merely starts the same from
    // passing.
    EXPECT_TRUE(Defaults::standardFilePath().startsWith(testHome + "/"));
    EXPECT_TRUE(Defaults::standard()->filePath().startsWith(testHome + "/"));
    EXPECT_TRUE(Defaults::suiteFilePath("x")->startsWith(testHome + "/"));
    // Asks the user database and not HOME, which a test run may have redirected; it gives null
    // when there is no entry for the user.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const QString realConfig = QString::fromLocal8Bit(user->pw_dir) + "/.config/";
    EXPECT_FALSE(Defaults::standardFilePath().startsWith(realConfig));
}

}  // namespace
}  // namespace pim
