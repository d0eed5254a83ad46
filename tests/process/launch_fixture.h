/*
 * Gives a test temporary home, configuration and runtime folders and starts Pim processes whose
 * environment points there. SetUp calls prepare, and a test may call it again for a further case;
 * prepare stops the running processes before it switches the paths that launch and the file
 * helpers share. After runAsNobody, launch uses a copy of the program under that user until the
 * next prepare. Error output is gathered per process, so waitForError and errors return the whole
 * text so far.
 */
#pragma once

// Runs the real `pim` on the offscreen platform against a throw-away home,
// configuration and runtime folder. As root (as on CI) a launch may run as
// `nobody`, so that file permissions mean something.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pim::testing {

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // Others may pass through, so a launch as another user reaches its folders.
        QFile(root_.path())
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                            QFileDevice::ExeGroup);
        prepare("first");
    }

    // Fresh folders for one case, and no Pim running.
    void prepare(const QString& name) {
        stopAll();
        const QString base = root_.filePath(name);
        QDir().mkpath(base);
        // The case folder gets the root's permissions, since another user must pass through both
        // to reach home and runtime.
        QFile(base).setPermissions(QFile(root_.path()).permissions());
        home_ = base + "/home";
        config_ = home_ + "/.config";
        runtime_ = base + "/run";
        ASSERT_TRUE(QDir().mkpath(config_ + "/pim"));
        ASSERT_TRUE(QDir().mkpath(runtime_));
        QFile(runtime_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
        // Later launches run as the test's own user again until runAsNobody is called anew.
        nobody_.reset();
    }

    void TearDown() override { stopAll(); }

    void stopAll() {
        for (auto& process : running_) {
            stop(*process);
        }
        running_.clear();
        // The texts are keyed by process address, which a later QProcess may be given again;
        // without this it would inherit the old output.
        errorText_.clear();
    }

    static bool isRoot() { return geteuid() == 0; }

    // Hands the home and runtime folders to `nobody`, who then runs the launches.
    void runAsNobody() {
        const passwd* user = getpwnam("nobody");
        ASSERT_NE(user, nullptr);
        nobody_ = std::make_pair(user->pw_uid, user->pw_gid);
        // This is not recursive: a file already written in these folders, such as defaults.ini,
        // keeps its owner and needs chownToNobody.
        for (const QString& path : {home_, home_ + "/.config", config_ + "/pim", runtime_}) {
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid), 0);
        }
        // The build tree may lie where nobody cannot reach (root's home): run a copy.
        program_ = root_.filePath("bundle/pim");
        // The copy lies under root_, outside the case folders, so later cases of the same test
        // reuse it.
        if (!QFileInfo::exists(program_)) {
            ASSERT_TRUE(
                copyTree(QString(PIM_BINARY_DIR) + "/bin/resources", root_.filePath("bundle/resources")));
            ASSERT_TRUE(QFile::copy(kPim, program_));
            QFile(program_).setPermissions(QFile(kPim).permissions() | QFileDevice::ExeOther |
                                           QFileDevice::ReadOther);
        }
    }

    // Stops at the first failure and leaves what was copied so far. QFile::copy does not
    // overwrite, so the target must not hold these files yet.
    static bool copyTree(const QString& from, const QString& to) {
        if (!QDir().mkpath(to)) {
            return false;
        }
        // Leaving out "." and ".." keeps the recursion from running forever. Hidden entries are
        // not listed and so not copied.
        for (const QFileInfo& info : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString target = QDir(to).filePath(info.fileName());
            if (info.isDir() ? !copyTree(info.filePath(), target) : !QFile::copy(info.filePath(), target)) {
                return false;
            }
        }
        return true;
    }

    void chownToNobody(const QString& path) {
        ASSERT_TRUE(nobody_);
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), nobody_->first, nobody_->second), 0);
    }

    // The reference stays valid until stopAll: running_ owns the process through a pointer, so
    // growth of the vector does not move the QProcess itself.
    QProcess& launch() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"}) {
            env.remove(name);
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home_);
        env.insert("XDG_CONFIG_HOME", config_);
        env.insert("XDG_DATA_HOME", home_ + "/.local/share");
        env.insert("XDG_CACHE_HOME", home_ + "/.cache");
        env.insert("XDG_RUNTIME_DIR", runtime_);
        env.insert("TMPDIR", runtime_);
        process->setProcessEnvironment(env);
        if (nobody_) {
            const group* nogroup = getgrgid(nobody_->second);
            // setpriv changes user and group, drops the supplementary groups and then becomes the
            // program, so killing this QProcess hits Pim itself.
            process->start("setpriv",
                           {"--reuid=" + QString::number(nobody_->first),
                            "--regid=" + QString::number(nogroup ? nogroup->gr_gid : nobody_->second),
                            "--clear-groups", "--", program_});
        } else {
            process->start(kPim);
        }
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_TRUE(process->waitForStarted(10000));
        running_.push_back(std::move(process));
        return *running_.back();
    }

    // Waits until the standard error read so far holds `text`; all of it.
    QString waitForError(QProcess& process, const QString& text, int ms = 15000) {
        QElapsedTimer clock;
        clock.start();
        // Running out of time is no failure here; the caller checks the text. The last errors()
        // call also picks up what a process wrote just before it ended.
        while (!errors(process).contains(text) && clock.elapsed() < ms &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
        }
        return errors(process);
    }

    QString errors(QProcess& process) {
        // Reading empties the process's buffer, so the pieces are added up here; otherwise a
        // second call would miss earlier messages.
        errorText_[&process] += QString::fromUtf8(process.readAllStandardError());
        return errorText_[&process];
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
        QElapsedTimer clock;
        clock.start();
        // The condition comes before the clock, so it is tried at least once and again after the
        // last sleep.
        while (!condition()) {
            if (clock.elapsed() > ms) {
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }

    static void stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            // A kill gives Pim no chance to tidy up, so files such as its socket may stay behind.
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString defaultsFile() const { return config_ + "/pim/defaults.ini"; }
    QString socketFile() const { return runtime_ + "/pim/instance.sock"; }

    static QByteArray read(const QString& path) {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from an empty one, which a test may
        // expect.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static inline const QString kPim = QString(PIM_BINARY_DIR) + "/bin/pim";
    QTemporaryDir root_;
    QString home_, config_, runtime_;
    // Empty means that launches run as the test's own user.
    std::optional<std::pair<uid_t, gid_t>> nobody_;
    QString program_;
    std::vector<std::unique_ptr<QProcess>> running_;
    std::map<QProcess*, QString> errorText_;
};

}  // namespace pim::testing
