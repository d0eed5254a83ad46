// Runs the real executable with `--self-test` and holds it to the output
// protocol: one "OK  " line per passed check, the first failure on standard
// error with exit status 1, and nothing left behind in the user's folders.
#include <gtest/gtest.h>

#include "browser/Browser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The order is the order of the output, and a name that is printed twice is listed twice, so
// entries cannot be sorted or merged. Both the full expected output and the partial output of
// failing runs are built from this list.
const QStringList kFixedChecks = {
    "English as the default language",
    "the tab reminder follows the selected language",
    "the reminder fits near the edge of the display",
    "the reminder fits near the edge of the display",
    "four walking frames and sleeping bed bundled",
    "Pim is awake and protection waits for the first focus block",
    "the sleep button sends Pim to bed during focus",
    "the wake button wakes Pim",
    "one action starts the break, sends Pim to sleep, and pauses protection",
    "Pim stays asleep throughout the break",
    "pausing the break still leaves tabs alone",
    "ending the break wakes Pim and waits for a new task",
    "coincidencia por dominio y subdominio",
    "dominios parecidos y parámetros excluidos",
    "normalización del dominio",
    "a new focus block requires a nonempty task",
    "starting a named focus block enables protection",
    "manual sleep suspends protection while the focus clock keeps running",
    "waking Pim restores protection in a running focus block",
    "pausing focus pauses protection",
    "the running timer and its task survive reopening",
    "the deadline stops protection even before the next timer update",
    "finalización por hora aunque el equipo esté suspendido",
    "completing focus saves its task and starts the break with Pim asleep",
    "the next focus block waits for a new task after the break",
    "waking the Mac after both timers have elapsed leaves the next block ready",
    "existing history opens without a task description",
    "installed browsers are sorted and deduplicated, excluding link routers",
    "browser compatibility follows the installed app’s tab controls",
    "Enable all targets compatible browsers that still need activation",
    "newly discovered browsers need an explicit choice",
    "permission denial and incompatible browsers do not count as protected",
    "a protected browser stays enabled when closed",
    "existing automation grants carry over",
    "an explicit opt-out takes precedence over an existing grant",
    "persistencia local",
    "Spanish and companion preferences survive reopening",
    "browser choices survive reopening",
    "pestaña que cambia de URL excluida del cierre pendiente",
    "pestañas con los mismos identificadores en navegadores distintos",
    "lectura y verificación del cierre con un navegador de prueba",
};

// The lines a passing run prints: the fixed checks, then one per installed
// scriptable browser (the child sees the same folders as this process).
QStringList expectedLines() {
    QStringList lines;
    for (const QString& name : kFixedChecks) {
        lines << "OK  " + name;
    }
    // Browsers without automation get no line, so the length of the result depends on the machine
    // the test runs on.
    for (const pim::Browser& browser : pim::Browser::installed()) {
        if (browser.automation) {
            lines << "OK  compilación de los comandos de " + browser.name;
        }
    }
    return lines;
}

// The "OK  " lines of the fixed checks up to and including the last line of `lastPassed`.
QStringList okLinesThrough(const QString& lastPassed) {
    QStringList lines;
    // The last match matters for a repeated name: "the reminder fits near the edge of the display"
    // stands at indexes 2 and 3, so the result has four lines, not three. An unknown name gives -1
    // and therefore no lines.
    const qsizetype last = kFixedChecks.lastIndexOf(lastPassed);
    for (qsizetype i = 0; i <= last; ++i) {
        lines << "OK  " + kFixedChecks[i];
    }
    return lines;
}

// An exit code of -1 stands for a run that crashed or did not finish in time, which keeps it apart
// from the 0 and 1 the tests expect.
struct Outcome {
    int exitCode = -1;
    QStringList out;  // standard output, line by line
    QString err;
};

// Every file below a folder with its bytes, to compare a tree before and after.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An unreadable file is kept with a "?" as its content, so that its appearing or vanishing
        // still changes the map.
        files.insert(QDir(root).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

// Lists one level only, but folders and hidden entries too, so comparing it with an empty list
// proves that nothing at all is left there.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Copies recursively and stops at the first failure, leaving what was copied so far. The names in
// `skip` count only at the top level, because the recursive call does not pass them on: a nested
// entry with the same name is still copied.
bool copyTree(const QString& from, const QString& to, const QStringList& skip = {}) {
    if (!QDir().mkpath(to)) {
        return false;
    }
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (skip.contains(info.fileName())) {
            continue;
        }
        const QString target = QDir(to).filePath(info.fileName());
        // QFile::copy does not overwrite, so an existing target file also makes the copy fail.
        if (info.isDir() ? !copyTree(info.filePath(), target) : !QFile::copy(info.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// A throw-away home, configuration and temporary folder for one run.
class SelfTestRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // The configuration folder lies inside the home folder, so a snapshot of the home covers
        // both. The temporary folder lies beside it, so leftover fixtures are looked for
        // separately.
        home_ = root_.filePath("home");
        config_ = root_.filePath("home/.config");
        temp_ = root_.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(config_));
        ASSERT_TRUE(QDir().mkpath(temp_));
    }

    // Starts the program with its home, XDG and temporary folders redirected into the test's own
    // root, waits for it and collects its output. The rest of the environment is inherited from
    // the test process.
    Outcome run(const QString& program, const QStringList& arguments = {"--self-test"}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_);
        env.insert("XDG_CONFIG_HOME", config_);
        env.insert("XDG_DATA_HOME", root_.filePath("home/.local/share"));
        env.insert("XDG_CACHE_HOME", root_.filePath("home/.cache"));
        env.insert("TMPDIR", temp_);
        // Applied last, so a test can replace one of the folders set above, as the unwritable
        // folder test does with TMPDIR.
        for (auto it = extraEnv_.cbegin(); it != extraEnv_.cend(); ++it) {
            env.insert(it.key(), it.value());
        }
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        Outcome result;
        // After two minutes the child is killed and waited for again, so that it has ended before
        // the QProcess is destroyed. The outcome then keeps its -1 and the test is marked as
        // failed.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "pim did not finish";
            return result;
        }
        // After a crash exitCode() has no meaning, so -1 is reported instead.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // Skipping empty parts drops the piece after the final newline, which would otherwise
        // count as an extra line. Blank lines in between disappear as well.
        result.out = out.split('\n', Qt::SkipEmptyParts);
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The executable copied beside a resources folder that lacks some entries.
    QString pimWithResourcesWithout(const QStringList& skip) {
        // The copy allows a test to remove or edit resources without touching the build folder
        // that other tests run from. EXPECT is used throughout because ASSERT can only be used in
        // functions returning void. Call it once per test: a second copy to the same place would
        // fail.
        const QString folder = root_.filePath("bundle");
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(kPim, folder + "/pim"));
        // The owner needs execute permission to start the copy, and write permission so the
        // temporary folder's contents stay manageable.
        QFile(folder + "/pim")
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(copyTree(QString(PIM_BINARY_DIR) + "/bin/resources", folder + "/resources", skip));
        return folder + "/pim";
    }

    static inline const QString kPim = QString(PIM_BINARY_DIR) + "/bin/pim";
    QTemporaryDir root_;
    QString home_, config_, temp_;
    // Extra variables for run(), empty unless a test fills it before starting the program.
    QMap<QString, QString> extraEnv_;
};

TEST_F(SelfTestRun, EveryCheckPassesInOrderAndNothingIsLeftBehind) {
    const auto before = snapshot(home_);
    const Outcome result = run(kPim);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, expectedLines());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entries(temp_), QStringList()) << "fixture folder left behind";
    EXPECT_EQ(snapshot(home_), before) << "the run changed the user's folders";
    // The snapshot comparison sees files only; an empty folder created under the configuration
    // folder would be noticed just here.
    EXPECT_EQ(entries(config_), QStringList()) << "folders left in the user's config folder";
}

// Runs twice: first without a defaults file, which must not be created, then with one, whose bytes
// must stay the same.
TEST_F(SelfTestRun, RealUserDefaultsAreNeverTouched) {
    const QString standard = config_ + "/pim/defaults.ini";
    const Outcome absent = run(kPim);
    EXPECT_EQ(absent.exitCode, 0) << absent.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(standard));

    ASSERT_TRUE(QDir().mkpath(config_ + "/pim"));
    const QByteArray saved = "[General]\npreferences=@ByteArray({\"welcomed\":true})\n";
    QFile file(standard);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(saved);
    file.close();
    // Taken after the file is written and closed, so the comparison includes its saved bytes.
    const auto before = snapshot(home_);
    const Outcome present = run(kPim);
    EXPECT_EQ(present.exitCode, 0) << present.err.toStdString();
    EXPECT_EQ(snapshot(home_), before);
}

TEST_F(SelfTestRun, ArgumentIsFoundAmongOthers) {
    const Outcome among = run(kPim, {"-x", "--self-test", "extra"});
    EXPECT_EQ(among.exitCode, 0) << among.err.toStdString();
    EXPECT_EQ(among.out, expectedLines());
    // A longer argument starts the application instead (tests/app covers that).
}

TEST_F(SelfTestRun, MissingEnglishTableFailsTheFirstCheckAndRemovesTheSuite) {
    // Without the English table the very first check fails, so standard output stays empty and the
    // error names that check.
    const QString pim = pimWithResourcesWithout({"en.lproj"});
    const auto before = snapshot(home_);
    const Outcome result = run(pim);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, QStringList());
    EXPECT_EQ(result.err, "Error: English as the default language\n");
    EXPECT_EQ(snapshot(home_), before) << "suite file left behind";
    EXPECT_EQ(entries(temp_), QStringList());
}

// A Spanish table without "settings" passes every check up to the reopened
// store's Spanish texts, after the fake bundles were written.
TEST_F(SelfTestRun, FailureAfterTheFixturesExistDeletesThemAndTheSuite) {
    // Nothing is skipped, so the copy is complete and one line of its Spanish table can be removed
    // below.
    const QString pim = pimWithResourcesWithout({});
    const QString table = QFileInfo(pim).absolutePath() + "/resources/es.lproj/Localizable.strings";
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    file.close();
    const qsizetype before = lines.size();
    lines.removeIf([](const QString& line) { return line.trimmed().startsWith("\"settings\" ="); });
    // Exactly one line must have gone. If the table were written differently and nothing matched,
    // the run would pass and the test would fail later for a misleading reason.
    ASSERT_EQ(lines.size(), before - 1);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n').toUtf8());
    file.close();

    const auto home = snapshot(home_);
    const Outcome result = run(pim);
    EXPECT_EQ(result.exitCode, 1);
    // "persistencia local" is at index 35, so 36 lines are expected; the next entry in the list is
    // the one named in the error.
    EXPECT_EQ(result.out, okLinesThrough("persistencia local"));
    EXPECT_EQ(result.err, "Error: Spanish and companion preferences survive reopening\n");
    EXPECT_EQ(entries(temp_), QStringList()) << "fixture folder left behind";
    EXPECT_EQ(snapshot(home_), home) << "suite file left behind";
}

TEST_F(SelfTestRun, UnwritableFixtureFolderEndsTheRunWithTheErrorsDescription) {
    const QString blocker = root_.filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // TMPDIR names a plain file, so no folder can be created below it.
    extraEnv_.insert("TMPDIR", blocker);
    const auto before = snapshot(home_);
    const Outcome result = run(kPim);
    EXPECT_EQ(result.exitCode, 1);
    // The run gets through 27 checks before it needs the fixture folder; the next one in the list
    // deals with installed browsers.
    EXPECT_EQ(result.out, okLinesThrough("existing history opens without a task description"));
    EXPECT_TRUE(result.err.startsWith("Error: ")) << result.err.toStdString();
    // The wording of the error is left open; only the prefix, the path concerned and the single
    // closing newline are fixed.
    EXPECT_TRUE(result.err.contains(blocker)) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith("\n"));
    EXPECT_EQ(result.err.count('\n'), 1);
    EXPECT_EQ(snapshot(home_), before);
}

}  // namespace
