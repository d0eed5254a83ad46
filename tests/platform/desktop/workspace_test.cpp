/*
 * Exercises Workspace against real processes, files and windows: it finds running programs, opens
 * entries and addresses, names the frontmost application and loads icons. Programs are copies of
 * sleep or sh, or small scripts, placed in throw-away folders, so each runs from a path that
 * belongs to one test. LaunchTest sends launches through a recorder script, whose output files are
 * read back and compared with the expected arguments. X11Session brings up a display and window
 * manager for the frontmost test. Answers come from other processes or from later turns of the
 * event loop, so the tests poll with qWaitFor, which keeps events running while it waits.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <xcb/xcb.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/Workspace.h"
#include "platform/desktop/x11/X11Atom.h"
#include "support/BundleWriter.h"
#include "support/DesktopFixtures.h"

namespace pim {
namespace {

// A bundle whose executable is a copy of sleep(1), so it can really run.
QString writeSleeperBundle(const QString& folder, const QString& id) {
    // CFBundleExecutable has to match the name of the file copied below, since the tests start and
    // remove that file by path.
    const QString bundle = writeBundle(
        folder, "Sleeper.app",
        {{"CFBundleIdentifier", id}, {"CFBundleExecutable", "sleeper"}, {"CFBundleName", "Sleeper"}});
    const QString executable = bundle + "/Contents/MacOS/sleeper";
    QDir().mkpath(bundle + "/Contents/MacOS");
    // A real copy gives the running process an executable path inside the bundle; a symbolic link
    // would resolve to the system's own program instead.
    EXPECT_TRUE(QFile::copy("/bin/sleep", executable));
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bundle;
}

TEST(LinuxWorkspaceTest, FindsProcessesRunningFromABundle) {
    QTemporaryDir root;
    const QString bundle = writeSleeperBundle(root.path(), "com.example.sleeper");
    QProcess process;
    // The argument is sleep's time in seconds: long enough for the checks, and a bound on how long
    // a leftover process can stay if the test ends early.
    process.start(bundle + "/Contents/MacOS/sleeper", {"30"});
    ASSERT_TRUE(process.waitForStarted());

    const std::vector<RunningApplication> running =
        Workspace::shared().runningApplications("com.example.sleeper");
    // Asserted, not expected, because the lines below index element 0.
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].processIdentifier, process.processId());
    EXPECT_EQ(running[0].bundleIdentifier, "com.example.sleeper");
    // The canonical path is compared because the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(running[0].bundleURL, QUrl::fromLocalFile(QDir(bundle).canonicalPath()));
    EXPECT_EQ(running[0].localizedName, "Sleeper");
    EXPECT_TRUE(Workspace::shared().runningApplications("com.example.other").empty());

    // waitForFinished also reaps the child, so no zombie entry for it is left in /proc when the
    // list is read again.
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(Workspace::shared().runningApplications("com.example.sleeper").empty());
}

// Three requests that must fail: a bundle without its executable, opened plainly and then with an
// address, and a bundle that does not exist. Failure, too, has to be reported through the
// completion and not from inside the call.
TEST(LinuxWorkspaceTest, OpenCompletionsArriveLaterOnTheMainThread) {
    QTemporaryDir root;
    const QString bundle = writeSleeperBundle(root.path(), "com.example.launch");
    QFile::remove(bundle + "/Contents/MacOS/sleeper");

    // The completions write here by reference, so the vector has to live until all three have
    // answered.
    std::vector<bool> answers;
    Workspace::shared().openApplication(QUrl::fromLocalFile(bundle), false,
                                        [&](bool ok) { answers.push_back(ok); });
    Workspace::shared().openURLs({QUrl("https://example.com/")}, QUrl::fromLocalFile(bundle),
                                 [&](bool ok) { answers.push_back(ok); });
    Workspace::shared().openApplication(QUrl::fromLocalFile(root.filePath("Missing.app")), false,
                                        [&](bool ok) { answers.push_back(ok); });
    // No event has been processed since the calls, so an answer here would mean that a completion
    // ran synchronously.
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == size_t(3); }, 5000));
    // All three values are equal, so this does not pin the order in which the completions arrive.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
}

// The user's own folder has to come first in the list. The test takes XDG_DATA_HOME as it finds
// it, so the run must have it set.
TEST(LinuxWorkspaceTest, ApplicationFoldersAreTheXdgApplicationsFolders) {
    const std::vector<QUrl> folders = Workspace::shared().applicationDirectories();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), QUrl::fromLocalFile(qEnvironmentVariable("XDG_DATA_HOME") + "/applications"));
}

// Writes the text and makes the file executable for its owner, so that it can be started directly
// through its #! line.
QString writeScript(const QString& path, const QByteArray& text) {
    writeTestFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A desktop entry whose program writes each launch's arguments into a file of its own.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        launches = tree.root() + "/launches";
        QDir().mkpath(launches);
        // mktemp gives each launch its own file, so launches running at the same time cannot mix
        // their lines. Each argument takes one line and a single dot closes the file: the
        // arguments a and b leave "a", "b" and ".". The dot is what lets recorded() tell a
        // finished file from one still being written.
        recorder =
            writeScript(tree.root() + "/bin/recorder",
                        "#!/bin/sh\n"
                        "out=$(mktemp \"" +
                            launches.toUtf8() +
                            "/launch.XXXXXX\")\n"
                            "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> \"$out\"; done\n"
                            "echo . >> \"$out\"\n");
    }

    // Writes a new entry and returns its location. The counter gives each call its own file name,
    // recorder1.desktop, then recorder2.desktop, so entries made in one test do not replace each
    // other. Extra keys go after Exec and must bring their own line ends.
    QString entry(const QByteArray& exec, const QByteArray& more = {}) {
        return tree.writeEntry(
            "data1", QString("recorder%1.desktop").arg(++count),
            "Type=Application\nName=Recorder\nIcon=pim-recorder\nExec=" + exec + "\n" + more);
    }

    // Each launch's arguments, in no particular order of launches.
    QList<QStringList> recorded() const {
        // One list of arguments for each launch. A single unfinished file makes the whole answer
        // empty, so callers poll until the result equals what they expect.
        QList<QStringList> result;
        for (const QString& name : QDir(launches).entryList(QDir::Files, QDir::Name)) {
            QFile file(launches + '/' + name);
            file.open(QIODevice::ReadOnly);
            // The text ends in a newline, so the split leaves an empty last element: "a\nb\n.\n"
            // becomes a, b, "." and "". A file that is still empty gives just one element, which
            // the size check catches before the index is used.
            QStringList arguments = QString::fromUtf8(file.readAll()).split('\n');
            if (arguments.size() < 2 || arguments[arguments.size() - 2] != ".") {
                return {};  // still writing
            }
            // Drops the closing dot and the empty element after it; a launch without arguments
            // becomes an empty list.
            arguments.resize(arguments.size() - 2);
            result.append(arguments);
        }
        // File names from mktemp are random, so sorting by content makes the result comparable.
        // Expected lists with several launches must be written in this sorted order.
        std::sort(result.begin(), result.end());
        return result;
    }

    // Opens and waits for the completion.
    bool open(const std::vector<QUrl>& addresses, const QString& location) {
        // Stays empty until the completion runs, which keeps "no answer yet" apart from the answer
        // false.
        std::optional<bool> answer;
        // An empty list means a plain start of the application, without anything to open.
        if (addresses.empty()) {
            Workspace::shared().openApplication(QUrl::fromLocalFile(location), false,
                                                [&](bool ok) { answer = ok; });
        } else {
            Workspace::shared().openURLs(addresses, QUrl::fromLocalFile(location),
                                         [&](bool ok) { answer = ok; });
        }
        EXPECT_FALSE(answer) << "completions come later";
        // ASSERT_TRUE returns without a value on failure, which does not compile in a function
        // returning bool; the lambda gives it a void function to leave. A timeout is therefore
        // recorded as a failure, and open() goes on to return false.
        [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000)); }();
        return answer.value_or(false);
    }

    // Declared first, and so destroyed last: the paths below all lie inside this tree.
    FakeXdgTree tree;
    QString launches;
    QString recorder;
    int count = 0;
};

TEST_F(LaunchTest, AddressesArriveAsSingleArgumentsWithFieldCodesHandled) {
    const QByteArray program = recorder.toUtf8();
    const std::vector<QUrl> two{QUrl("https://example.com/a?b=c&d"), QUrl("http://example.org/")};
    // %U passes both addresses to one launch, while %u takes a single address and so leads to two
    // launches. %i becomes --icon and the icon's name, %c the entry's name, %k its location and %%
    // a percent sign; %d and %m vanish. A command without a field code still gets the address at
    // its end, and %F without addresses adds nothing.
    const struct {
        QByteArray exec;
        std::vector<QUrl> addresses;
        // The outer list has one element for each launch, in the order recorded() sorts them:
        // "http:" comes before "https" because a colon sorts before an s.
        QList<QStringList> expected;
    } cases[] = {
        {program + " %U", two, {{"https://example.com/a?b=c&d", "http://example.org/"}}},
        {program + " --one %u",
         two,
         {{"--one", "http://example.org/"}, {"--one", "https://example.com/a?b=c&d"}}},
        {program + " %i \"%c\" %k 50%% %d %m %U",
         {two[1]},
         {{"--icon", "pim-recorder", "Recorder", "@entry", "50%", "http://example.org/"}}},
        {program, {two[1]}, {{"http://example.org/"}}},
        {"\"" + program + "\" \"two words\" %F", {}, {{"two words"}}},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty folder, otherwise the launches of the case before would
        // be counted again.
        QDir(launches).removeRecursively();
        QDir().mkpath(launches);
        const QString location = entry(c.exec);
        // A copy, because the table is const and the entry's location is known only once the entry
        // has been written; "@entry" holds its place until then.
        QList<QStringList> expected = c.expected;
        for (QStringList& arguments : expected) {
            arguments.replaceInStrings("@entry", location);
        }
        EXPECT_TRUE(open(c.addresses, location)) << c.exec.constData();
        // The completion may arrive before the script has finished writing, so the files are
        // polled. ASSERT ends the test here, before a late launch could spill into the next case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded() == expected; }, 5000));
    }
}

TEST_F(LaunchTest, HostileAddressesAreNeverRunOrHandedOver) {
    // Any shell that interpreted one of the addresses below would create this file; the test ends
    // by checking that it is absent.
    const QString marker = tree.root() + "/pwned";
    const QString location = entry(recorder.toUtf8() + " %U");
    const QByteArray m = marker.toUtf8();
    const QStringList hostile{
        "https://example.com/\"; touch " + marker + "; \"",
        "https://example.com/$(touch " + marker + ")",
        "https://example.com/`touch " + marker + "`",
        "https://example.com/a b' ; touch " + marker + " '",
    };
    // Each address is expected back in its fully encoded form, as one argument and in the order
    // given, which shows that nothing split or expanded it.
    std::vector<QUrl> addresses;
    QStringList expected;
    for (const QString& text : hostile) {
        addresses.push_back(QUrl(text));
        expected.append(QUrl(text).toString(QUrl::FullyEncoded));
    }
    // Neither files, scripts nor anything else but web addresses is passed on.
    addresses.push_back(QUrl("file:///etc/passwd"));
    // The last address has an accepted scheme but no host, so the scheme alone must not be enough
    // to let an address through.
    addresses.push_back(QUrl("javascript:alert(1)"));
    addresses.push_back(QUrl("ftp://example.com/"));
    addresses.push_back(QUrl("https:"));
    // The answer is still true: the unsuitable addresses are dropped and the program starts with
    // the four that remain.
    EXPECT_TRUE(open(addresses, location));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded() == QList<QStringList>{expected}; }, 5000));
    // Only characters that encoding must replace are checked; an apostrophe, a dollar sign or
    // parentheses may stay as they are in a URL.
    for (const QString& argument : expected) {
        EXPECT_FALSE(argument.contains(' ') || argument.contains('"') || argument.contains('`'))
            << argument.toStdString();
    }

    // With nothing left to hand over, nothing is started.
    QDir(launches).removeRecursively();
    QDir().mkpath(launches);
    EXPECT_FALSE(open({QUrl("file:///etc/passwd"), QUrl("javascript:alert(1)")}, location));
    // An executable script that merely carries the .desktop suffix has to be refused as an entry,
    // not run as a program.
    EXPECT_FALSE(open({QUrl("https://example.com/")},
                      writeScript(tree.root() + "/not-an-entry.desktop", "#!/bin/sh\ntouch " + m + "\n")));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(recorded().isEmpty());
}

TEST_F(LaunchTest, EntriesThatCannotStartReportFailure) {
    const QByteArray program = recorder.toUtf8();
    // In order: a program that is not found, an entry marked hidden, a TryExec that is not found,
    // a quote that is never closed, an Exec that names a folder, and an entry file that does not
    // exist.
    const QStringList failing{
        entry("pim-no-such-program %U"),
        entry(program + " %U", "Hidden=true\n"),
        entry(program + " %U", "TryExec=pim-no-such-program\n"),
        entry("\"" + program + " %U"),
        entry(tree.root().toUtf8() + "/launches %U"),
        tree.root() + "/missing.desktop",
    };
    // Each entry is tried both ways, since open() takes a different Workspace call with and
    // without addresses.
    for (const QString& location : failing) {
        EXPECT_FALSE(open({}, location)) << location.toStdString();
        EXPECT_FALSE(open({QUrl("https://example.com/")}, location)) << location.toStdString();
    }
    EXPECT_TRUE(recorded().isEmpty());
    // The counterpart to the failures: the same recorder in a sound entry does start. Exactly one
    // launch with no arguments may be on record, so a late start from one of the failing entries
    // would show here as well.
    EXPECT_TRUE(open({}, entry(program + " %U")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded() == QList<QStringList>{QStringList{}}; }, 5000));
}

// The parent process of a process, from /proc.
pid_t parentOf(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        // The process has ended or cannot be read. Zero never equals the pid of a real process, so
        // childrenOf() passes over it.
        return 0;
    }
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last closing one. In "12 (a b) S 7 ..." the rest is "S 7 ...",
    // and its second field, 7, is the parent.
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt();
}

std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> result;
    // /proc also has folders that are not processes; their names convert to 0 and are skipped.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.toInt() > 0 && parentOf(entry.toInt()) == pid) {
            result.push_back(entry.toInt());
        }
    }
    return result;
}

TEST(DesktopWorkspaceTest, ProgramsStartedThroughALauncherScriptAreTheEntrysMainProcesses) {
    FakeXdgTree tree;
    // Like Debian's browser launchers: a script in a bin folder that hands over to the
    // real binary elsewhere, which starts helpers of itself.
    const QString binary = tree.root() + "/lib/fakebrowser/fakebrowser";
    QDir().mkpath(QFileInfo(binary).path());
    ASSERT_TRUE(QFile::copy(QFileInfo("/bin/sh").canonicalFilePath(), binary));
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // exec replaces the script with the binary and keeps the pid, so the pid of the started
    // launcher is also that of the browser's main process.
    const QString launcher = writeScript(tree.root() + "/bin/fake-browser",
                                         "#!/bin/sh\nAPP=fakebrowser\nLIBDIR=" + tree.root().toUtf8() +
                                             "/lib/$APP\nexec $LIBDIR/$APP \"$@\"\n");
    const QString location =
        tree.writeEntry("data1", "vendor/fake-browser.desktop",
                        "Type=Application\nName=Fake Browser\nExec=" + launcher.toUtf8() + " %U\n");
    tree.writeEntry("data1", "other.desktop", "Type=Application\nName=Other\nExec=/bin/true\n");

    QProcess process;
    // After -c and its script, the next argument becomes $0, so each "$0" starts the binary again
    // as a helper. The trailing colon gives the helper's shell something to do after sleep;
    // without it the shell might exec sleep and no longer be the binary. The final wait keeps the
    // main process alive as their parent.
    process.start(launcher, {"-c", "\"$0\" -c 'sleep 30; :' & \"$0\" -c 'sleep 30; :' & wait", binary});
    ASSERT_TRUE(process.waitForStarted());
    const pid_t main = pid_t(process.processId());
    std::vector<pid_t> helpers;
    // The lambda also stores the pids, so helpers holds exactly the two that ended the wait. The
    // sleep processes are children of the helpers and do not count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (helpers = childrenOf(main)).size() == 2; }, 5000));

    // The identifier is the entry's path below the applications folder without its suffix, with
    // the slash turned into a dash: vendor/fake-browser.desktop becomes vendor-fake-browser.
    const RunningApplication expected{main, QString("vendor-fake-browser"), QUrl::fromLocalFile(location),
                                      "Fake Browser"};
    // The list holds the main process alone, although three processes run the same binary.
    EXPECT_EQ(Workspace::shared().runningApplications("vendor-fake-browser"), std::vector{expected});
    EXPECT_EQ(Workspace::shared().application(main), expected);
    // Asking about a helper leads to the application it belongs to, including the main process's
    // pid instead of the helper's own.
    for (pid_t helper : helpers) {
        EXPECT_EQ(Workspace::shared().application(helper), expected);
    }
    EXPECT_TRUE(Workspace::shared().runningApplications("other").empty());
    EXPECT_FALSE(Workspace::shared().application(getpid()));

    for (pid_t pid : helpers) {
        ::kill(pid, SIGKILL);
    }
    process.kill();
    process.waitForFinished();
    // A killed helper lingers until the kernel has ended it and its new parent has reaped it.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return Workspace::shared().runningApplications("vendor-fake-browser").empty(); }, 5000));
}

// The guard asks about the same processes and entries every second, so what it learns is
// remembered; a process that execs the browser after a first look, and an entry edited
// while the browser runs, must still show at the next look.
TEST(DesktopWorkspaceTest, LaterLooksSeeAProcessThatExecedAndAnEditedEntry) {
    FakeXdgTree tree;
    // A name of its own: the launcher test's entry would own any binary called "fakebrowser".
    const QString binary = tree.root() + "/lib/latebrowser/latebrowser";
    QDir().mkpath(QFileInfo(binary).path());
    ASSERT_TRUE(QFile::copy(QFileInfo("/bin/sh").canonicalFilePath(), binary));
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString gate = tree.root() + "/gate";
    // The launcher waits for the gate before it hands over to the real binary.
    const QString launcher =
        writeScript(tree.root() + "/bin/late-browser", "#!/bin/sh\nwhile [ ! -e '" + gate.toUtf8() +
                                                           "' ]; do sleep 0.02; done\nexec " +
                                                           binary.toUtf8() + " -c 'sleep 30; :'\n");
    const QString location =
        tree.writeEntry("data1", "late-browser.desktop",
                        "Type=Application\nName=Fake Browser\nExec=" + launcher.toUtf8() + " %U\n");

    QProcess process;
    // No arguments are needed here: the launcher script itself passes the -c command to the
    // binary.
    process.start(launcher);
    ASSERT_TRUE(process.waitForStarted());
    const pid_t main = pid_t(process.processId());
    // Still the shell reading the launcher: not the browser yet.
    EXPECT_TRUE(Workspace::shared().runningApplications("late-browser").empty());
    EXPECT_FALSE(Workspace::shared().application(main));

    // Lets the launcher leave its loop. The pid stays the same across exec, so anything remembered
    // for this pid from the look above is now out of date.
    writeTestFile(gate, "");
    const RunningApplication expected{main, QString("late-browser"), QUrl::fromLocalFile(location),
                                      "Fake Browser"};
    // QTRY_* would return quietly here: outside a QtTest run its failure is not reported.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Workspace::shared().runningApplications("late-browser") == std::vector{expected}; },
        5000));
    EXPECT_EQ(Workspace::shared().application(main), expected);

    tree.writeEntry("data1", "late-browser.desktop",
                    "Type=Application\nName=Renamed Browser\nExec=" + launcher.toUtf8() + " %U\n");
    // Asked once, without polling: the edited entry has to show at the very next look.
    const std::vector<RunningApplication> renamed = Workspace::shared().runningApplications("late-browser");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].localizedName, "Renamed Browser");

    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(Workspace::shared().runningApplications("late-browser").empty());
    EXPECT_FALSE(Workspace::shared().application(main));
}

// An X server with openbox on it, for as long as the test runs; skips the test when none starts.
class X11Session {
  public:
    // Returns true only when the window manager answers on the new display. Every early return
    // leaves the object in a state the destructor can clean up, whichever step was reached.
    bool start(const QString& folder) {
        const QString info = folder + "/x11-session";
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty() ||
            QStandardPaths::findExecutable("openbox").isEmpty()) {
            return false;
        }
        server_.setProgram("xvfb-run");
        // The option -a picks a free display number. The inner shell writes its pid, the display
        // and the authority file to the info file, then execs openbox; exec keeps the pid, so $$
        // is the window manager's pid from then on.
        server_.setArguments({"-a", "-s", "-screen 0 800x600x24 -nolisten tcp", "sh", "-c",
                              "echo \"$$ $DISPLAY $XAUTHORITY\" > '" + info + "'; exec openbox"});
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start();
        if (!server_.waitForStarted(5000)) {
            return false;
        }
        QStringList fields;
        // Up to 100 looks 50 ms apart, about five seconds. A missing, empty or half-written file
        // yields fewer than three fields and leads to another look.
        for (int i = 0; i < 100 && fields.size() < 3; ++i) {
            QTest::qWait(50);
            QFile file(info);
            if (file.open(QIODevice::ReadOnly)) {
                fields = QString::fromUtf8(file.readAll()).simplified().split(' ');
            }
        }
        if (fields.size() < 3) {
            return false;
        }
        windowManager_ = fields[0].toInt();
        // Set in the test's own environment, because xcb_connect with a null name reads the
        // display and the authority file from there.
        environment_.set("DISPLAY", fields[1].toUtf8());
        environment_.set("XAUTHORITY", fields[2].toUtf8());
        connection_ = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for, and
        // the failed connection still needs the disconnect in the destructor.
        if (xcb_connection_has_error(connection_)) {
            return false;
        }
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // The window manager is ready once it announces itself on the root window.
        for (int i = 0; i < 100; ++i) {
            if (property(screen_->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW)) {
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    ~X11Session() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
        // The check matters: a pid of 0 would make kill signal the test's own process group.
        if (windowManager_ > 0) {
            ::kill(windowManager_, SIGTERM);  // xvfb-run then stops its server
        }
        // Also reached when the server never started; waitForFinished then returns false at once
        // and the kill has nothing to act on.
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    // A mapped top-level window that names the process as its owner.
    xcb_window_t window(pid_t owner) {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        const uint32_t pid = uint32_t(owner);
        // The owner is set before the window is mapped, so the window manager and any reader find
        // it from the moment the window appears.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(connection_, window);
        // xcb only queues requests; without the flush they could stay in the client's buffer while
        // the test waits for their effect.
        xcb_flush(connection_);
        return window;
    }

    // Asks the window manager to put the window in front, as a pager would.
    void activate(xcb_window_t window) {
        xcb_client_message_event_t event;
        // The structure is sent as raw bytes, so the fields not set below have to be zero.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("_NET_ACTIVE_WINDOW");
        // In the window manager hints standard this is the source of the request; 2 stands for a
        // pager, acting directly for the user.
        event.data.data32[0] = 2;
        // Sent to the root window with the substructure masks, which is how a window manager
        // receives requests about windows it does not own.
        xcb_send_event(connection_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

  private:
    xcb_atom_t atom(const char* name) { return x11Atom(connection_, name); }

    // True if the property exists with the given type and is not empty. One 32-bit unit is read,
    // enough to tell. The reply is null on an error, and it belongs to the caller, hence the free,
    // which accepts null.
    bool property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1), nullptr);
        const bool found = reply && reply->type == type && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        return found;
    }

    QProcess server_;
    pid_t windowManager_ = 0;
    // A member, so that the variables stay set as long as the session lives and not just during
    // start().
    ScopedEnvironment environment_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

// Moves the focus between windows of two known applications, a program without an entry and the
// test process itself, and checks who is reported in front each time.
TEST(DesktopWorkspaceTest, FrontmostIsTheApplicationOfTheActiveWindow) {
    // Openbox reads the real XDG folders, so the session starts before the fake tree is set.
    QTemporaryDir sessionFolder;
    X11Session session;
    const bool started = session.start(sessionFolder.path());
    FakeXdgTree tree;
    if (!started) {
        GTEST_SKIP() << "no X server with a window manager could be started (xvfb-run, openbox)";
    }
    // Two applications whose programs just wait; the test's windows name them as owners.
    std::vector<std::unique_ptr<QProcess>> processes;
    // Each application needs its own copy of sleep, because the path of the program is what ties a
    // process to its entry.
    for (const char* name : {"alpha", "beta"}) {
        const QString program = tree.root() + "/bin/" + name;
        QDir().mkpath(tree.root() + "/bin");
        ASSERT_TRUE(QFile::copy("/bin/sleep", program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        tree.writeEntry("data1", QString(name) + ".desktop",
                        "Type=Application\nName=" + QByteArray(name) + "\nExec=" + program.toUtf8() + "\n");
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(program, {"30"});
        ASSERT_TRUE(processes.back()->waitForStarted());
    }
    auto front = [] {
        const std::optional<RunningApplication> app = Workspace::shared().frontmostApplication();
        // An empty string stands both for no application in front and for one without an
        // identifier.
        return app && app->bundleIdentifier ? *app->bundleIdentifier : QString();
    };

    // A new window may be mapped before the window manager manages it, and then it is not
    // focused; asking for it as a pager would, until it is in front, avoids that race.
    auto bringToFront = [&](xcb_window_t window, const QString& name) {
        return QTest::qWaitFor(
            [&] {
                // The request is repeated at each poll, since one sent before the window is
                // managed may have no effect.
                session.activate(window);
                return front() == name;
            },
            5000);
    };
    const xcb_window_t alpha = session.window(pid_t(processes[0]->processId()));
    ASSERT_TRUE(bringToFront(alpha, "alpha")) << "front: " << front().toStdString();
    EXPECT_EQ(Workspace::shared().frontmostApplication()->processIdentifier, processes[0]->processId());
    const xcb_window_t beta = session.window(pid_t(processes[1]->processId()));
    ASSERT_TRUE(bringToFront(beta, "beta")) << "front: " << front().toStdString();
    // Going back to the first window shows that the answer follows the focus and not the window
    // created last.
    ASSERT_TRUE(bringToFront(alpha, "alpha")) << "front: " << front().toStdString();

    // A window of a program without a desktop entry is in front, but no known application.
    QProcess unknown;
    unknown.start("/bin/sleep", {"30"});
    ASSERT_TRUE(unknown.waitForStarted());
    const xcb_window_t unknownWindow = session.window(pid_t(unknown.processId()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            session.activate(unknownWindow);
            // Compared by pid, because without an entry there is no identifier to wait for.
            return Workspace::shared().frontmostApplication() &&
                   Workspace::shared().frontmostApplication()->processIdentifier == unknown.processId();
        },
        5000));
    EXPECT_FALSE(Workspace::shared().frontmostApplication()->bundleIdentifier);
    // A window of Pim's own process is Pim.
    const xcb_window_t ownWindow = session.window(getpid());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            session.activate(ownWindow);
            return Workspace::shared().frontmostApplication() &&
                   Workspace::shared().frontmostApplication()->processIdentifier == getpid();
        },
        5000));
    EXPECT_FALSE(Workspace::shared().frontmostApplication()->bundleIdentifier);

    for (auto& process : processes) {
        process->kill();
        process->waitForFinished();
    }
    unknown.kill();
    unknown.waitForFinished();
}

TEST(DesktopWorkspaceTest, NoFrontmostAnswerWithoutAnXDisplay) {
    ScopedEnvironment environment;
    // The variable is unset only for this process; without it there is no display to ask for an
    // active window.
    environment.unset("DISPLAY");
    // Under the offscreen platform with no window of its own, Pim is not in front either.
    EXPECT_FALSE(Workspace::shared().frontmostApplication());
}

// Neither entry has a Name or an Exec, so the icon has to be found from the Icon key alone.
TEST(DesktopWorkspaceTest, IconOfAnEntryIsTheFileItNamesOrAThemeIcon) {
    FakeXdgTree tree;
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString picture = tree.root() + "/red.png";
    ASSERT_TRUE(red.save(picture));
    const QString byFile =
        tree.writeEntry("data1", "file.desktop", "Type=Application\nIcon=" + picture.toUtf8() + "\n");
    const QString byName =
        tree.writeEntry("data1", "theme.desktop", "Type=Application\nIcon=pim-no-such-icon\n");

    const QIcon icon = Workspace::shared().icon(byFile);
    ASSERT_FALSE(icon.isNull());
    // The picture is one plain colour, so scaling from 32 to 16 pixels leaves the middle pixel
    // exactly red.
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // A theme without that icon still leaves a file icon to show.
    EXPECT_FALSE(Workspace::shared().icon(byName).isNull());
}

}  // namespace
}  // namespace pim
