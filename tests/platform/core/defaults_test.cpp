/*
 * Checks that Defaults keeps byte values under string keys in one settings file per suite, written
 * by the time setData returns, so that another object opened on the same name reads them back. The
 * tests that write take a random suite name and call removePersistentDomain, which deletes the
 * suite's file. Some of them go round the class and put plain text, damaged contents or stray
 * files on disk by hand, then open the suite again to see what it makes of them. PIM_TEST_HOME has
 * to be set before the run, since one test expects the paths to lie below it.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include "platform/core/Defaults.h"

namespace pim {
namespace {

// A random UUID in the name gives each call a suite of its own, so values left by an aborted run
// cannot turn up in a later one.
QString freshSuiteName() {
    return "pim.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(Defaults, DataValuesSurviveInTheSuitesOwnFile) {
    const QString name = freshSuiteName();
    // The value holds what an INI file gives a meaning to: quotes, "=", ";", brackets and a
    // backslash, plus a letter outside ASCII. In the raw string \n stays two characters, a
    // backslash and an n.
    const QByteArray json = R"({"a":"pestaña","b":[1,2.5,null],"c":"line\nbreak = ; [x]"})";
    {
        const auto defaults = Defaults::suite(name);
        ASSERT_TRUE(defaults);
        EXPECT_FALSE(defaults->data("preferences"));
        EXPECT_FALSE(QFileInfo::exists(defaults->filePath()));  // nothing written yet
        defaults->setData(json, "preferences");
        // The length is given because the first byte is zero, where a plain C string would end: 1
        // + 1 + 7 bytes for the rest make 9.
        defaults->setData(QByteArray("\x00\xFF binary", 9), "raw");
        // Already on disk, before the object goes away.
        EXPECT_TRUE(QFileInfo::exists(defaults->filePath()));
        // Reads the file itself while the object is still alive, so the save cannot be the work of
        // its destructor.
        QFile file(defaults->filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("preferences"));
    }
    const auto reopened = Defaults::suite(name);
    EXPECT_EQ(reopened->data("preferences"), json);
    EXPECT_EQ(reopened->data("raw"), QByteArray("\x00\xFF binary", 9));
    EXPECT_EQ(reopened->keys().size(), 2);

    reopened->removeObject("raw");
    // A newly opened suite must miss the value too, which shows that the removal reached the file
    // and not just this object.
    EXPECT_FALSE(Defaults::suite(name)->data("raw"));
    Defaults::removePersistentDomain(name);
}

TEST(Defaults, SuitesAreSeparateFromEachOtherAndFromTheStandardDefaults) {
    const QString a = freshSuiteName();
    const QString b = freshSuiteName();
    Defaults::suite(a)->setData("1", "clock");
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
    // The object opened before the removal must not go on serving the value it once saved.
    EXPECT_FALSE(open->data("clock"));
}

TEST(Defaults, NonDataValuesAndUnusableSuiteNamesGiveNothing) {
    const QString name = freshSuiteName();
    const auto path = Defaults::suiteFilePath(name);
    ASSERT_TRUE(path);
    {
        // This object is gone before the test writes the file by hand, so it cannot save over that
        // text afterwards.
        Defaults writer(*path);
        (void)writer;
    }
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A value saved by setData stands in the file as @ByteArray(...). This one is bare text, so
    // the key exists but data() gives nothing for it.
    file.write("[General]\npreferences=plain text\n");
    file.close();
    EXPECT_FALSE(Defaults::suite(name)->data("preferences"));
    Defaults::removePersistentDomain(name);

    // Names that are empty, consist of dots or hold a slash or backslash are refused by both
    // calls, so neither hands out a path such as "../escape" that leads out of the folder.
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
    // The added "/" makes this a test for the folder itself: with a home of /tmp/a, a path under
    // /tmp/ab would not pass.
    EXPECT_TRUE(Defaults::standardFilePath().startsWith(testHome + "/"));
    EXPECT_TRUE(Defaults::standard()->filePath().startsWith(testHome + "/"));
    EXPECT_TRUE(Defaults::suiteFilePath("x")->startsWith(testHome + "/"));
    // The user database names the real home folder whatever HOME says in this process. The
    // returned record belongs to the C library and must not be freed.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const QString realConfig = QString::fromLocal8Bit(user->pw_dir) + "/.config/";
    EXPECT_FALSE(Defaults::standardFilePath().startsWith(realConfig));
}

}  // namespace
}  // namespace pim

namespace pim {
namespace {

// A file that cannot be read whole is told apart from a readable one; copies
// of it are kept beside it, the newest few only.
TEST(Defaults, DamagedFilesAreToldApartAndAFewCopiesKept) {
    // The third case writes its literal in two pieces because a hex escape takes every hex digit
    // that follows: "\x01b" would be a single escape and lose the letter b.
    const std::pair<const char*, QByteArray> files[] = {
        {"empty", ""},
        {"blanks", "\n  \n"},
        {"unterminated section",
         "a\x01"
         "b\n[unterminated\nx=\"y"},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const QString suite = freshSuiteName();
        const QString path = *Defaults::suiteFilePath(suite);
        // Saving a value first makes the file exist; the block below then replaces its whole
        // contents with the damaged ones.
        Defaults::suite(suite)->setData("1", "clock");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        // A new object is built on the path so that the verdict comes from the contents just
        // written.
        EXPECT_TRUE(Defaults(path).fileDamaged());
        Defaults::removePersistentDomain(suite);
    }

    const QString suite = freshSuiteName();
    const auto defaults = Defaults::suite(suite);
    EXPECT_FALSE(defaults->keepCopyOfFile()) << "no file, no copy";
    defaults->setData("1", "clock");
    EXPECT_FALSE(Defaults(defaults->filePath()).fileDamaged());
    QStringList made;
    for (int i = 0; i < 5; ++i) {
        // Each round changes the value before copying, so a copy can be told by its number: the
        // last one holds 4.
        defaults->setData(QByteArray::number(i), "clock");
        const auto copy = defaults->keepCopyOfFile(3);
        ASSERT_TRUE(copy);
        made << QFileInfo(*copy).fileName();
    }
    const QFileInfo info(defaults->filePath());
    const QStringList kept =
        info.dir().entryList({info.fileName() + ".unreadable-*"}, QDir::Files, QDir::Name);
    // Five copies with a limit of 3 leave the last three, so the first two names in made are
    // skipped. Sorting by name must give the order in which the copies were made, even when they
    // are made in quick succession.
    EXPECT_EQ(kept.join(' ').toStdString(), made.mid(2).join(' ').toStdString());
    QFile newest(info.dir().filePath(kept.last()));
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(newest.readAll().contains("@ByteArray(4)"));
    Defaults::removePersistentDomain(suite);
    // Removing the domain has to take the kept copies along with the file, hence the pattern that
    // matches both.
    EXPECT_TRUE(info.dir().entryList({info.fileName() + "*"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace pim

namespace pim {
namespace {

// A save killed between writing its temporary file and renaming it into place
// leaves "<file>." and six random letters beside the file. Opening the file
// again clears exactly those, and nothing else that happens to sit there.
TEST(Defaults, OpeningClearsTheTemporaryFilesOfASaveCutShort) {
    // A name that file-name patterns would read as a pattern of their own.
    const QString suite = freshSuiteName() + "[*]?";
    const QString path = *Defaults::suiteFilePath(suite);
    Defaults::suite(suite)->setData("kept", "clock");
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QString file = info.fileName();
    // The planted text differs from the saved "kept", so reading a leftover by mistake would show.
    // A failed ASSERT in here leaves the lambda only; the test itself runs on.
    const auto plant = [&](const QString& name) {
        QFile planted(dir.filePath(name));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly)) << name.toStdString();
        planted.write("[General]\nclock=@ByteArray(half)\n");
    };

    const QStringList leftovers = {file + ".AbCdEf", file + ".qwerty", file + ".ZZZZZZ"};
    const QStringList others = {
        file + ".unreadable-20261219-101010",
        file + ".unreadable-20261219-101010-02",
        file + ".AbCdE",    // too short
        file + ".AbCdEfG",  // too long
        file + ".Ab3dEf",   // not only letters
        file + ".old",
        file + "AbCdEf",  // no dot
        "x" + file + ".AbCdEf",
        "other.ini.AbCdEf",
    };
    for (const QString& name : leftovers + others) {
        plant(name);
    }
    // A folder and a link of the temporary files' form are not Pim's files.
    ASSERT_TRUE(dir.mkdir(file + ".Folder"));
    // "Folder" and "Linked" have six letters each, so their names alone would match; only their
    // type keeps them. The link's target lies in another folder to show whether a removal would
    // reach through it.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target");
    {
        QFile outside(target);
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("not Pim's");
    }
    ASSERT_TRUE(QFile::link(target, dir.filePath(file + ".Linked")));

    const auto reopened = Defaults::suite(suite);
    EXPECT_EQ(reopened->data("clock"), QByteArray("kept"));
    for (const QString& name : leftovers) {
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    }
    for (const QString& name : others + QStringList{file + ".Folder", file + ".Linked"}) {
        // exists() follows a link and is false when its target is gone, so isSymLink() is asked as
        // well.
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).exists() || QFileInfo(dir.filePath(name)).isSymLink())
            << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(file + ".Linked")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));

    // Later saves still go through their own temporary file and leave none.
    reopened->setData("again", "clock");
    EXPECT_EQ(Defaults::suite(suite)->data("clock"), QByteArray("again"));
    // The suite name contains "[*]?", so it is escaped here and the listing below is filtered
    // afterwards instead of using a name pattern.
    const QRegularExpression ofTheFile("^" + QRegularExpression::escape(file + "."));
    // The filter drops the three names that do not begin with the file name and a dot. Six remain,
    // and the link makes seven; QDir::Files lists it because it points to a file, while the
    // planted folder is left out.
    QStringList expected = others.filter(ofTheFile);
    expected << file + ".Linked";
    expected.sort();
    const QStringList beside = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(ofTheFile);
    EXPECT_EQ(beside.join(' ').toStdString(), expected.join(' ').toStdString());

    // The planted entries are taken away one by one; rmdir works here because the folder is empty.
    for (const QString& name : others) {
        QFile::remove(dir.filePath(name));
    }
    QFile::remove(dir.filePath(file + ".Linked"));
    dir.rmdir(file + ".Folder");
    Defaults::removePersistentDomain(suite);
}

}  // namespace
}  // namespace pim
