#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// GLib names struct fields "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/desktop/Accessibility.h"
#include "platform/ui/Mouse.h"
#include "platform/ui/Panel.h"

TEST(Accessibility, ReduceMotionCanBeForcedAndReleased) {
    pim::Accessibility::setReduceMotionOverride(true);
    EXPECT_TRUE(pim::Accessibility::reduceMotion());
    pim::Accessibility::setReduceMotionOverride(false);
    EXPECT_FALSE(pim::Accessibility::reduceMotion());
    pim::Accessibility::setReduceMotionOverride(std::nullopt);
    // Released, the answer is the desktop's own, read here independently.
    bool desktop = false;
    const QString gsettings = QStandardPaths::findExecutable("gsettings");
    if (!gsettings.isEmpty()) {
        QProcess process;
        process.start(gsettings, {"get", "org.gnome.desktop.interface", "enable-animations"});
        ASSERT_TRUE(process.waitForFinished(5000));
        desktop = pim::Accessibility::reduceMotionFromEnableAnimations(
            process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray(), false);
    }
    EXPECT_EQ(pim::Accessibility::reduceMotion(), desktop);
    EXPECT_EQ(pim::Accessibility::reduceMotion(), desktop) << "and again from what was read";
}

// GNOME keeps the opposite setting: animations enabled or not.
TEST(Accessibility, ReduceMotionIsTheOppositeOfEnableAnimations) {
    const struct {
        const char* output;
        bool fallback;
        bool reduces;
    } cases[] = {
        {"false\n", false, true}, {"true\n", true, false},   {"  false  ", false, true},  {"", true, true},
        {"", false, false},       {"'false'", false, false}, {"No such key", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pim::Accessibility::reduceMotionFromEnableAnimations(c.output, c.fallback), c.reduces)
            << c.output << " / fallback " << c.fallback;
    }
}

namespace {

// Set in the copy of the test binary that a test starts for itself.
constexpr const char* kChild = "PIM_ACCESSIBILITY_CHILD";

bool inChild() {
    return qEnvironmentVariableIsSet(kChild);
}

struct ChildRun {
    bool finished = false;
    bool passed = false;
    bool skipped = false;
    QString output;  // the child's standard output
    QString errors;  // and its standard error
};

// Runs the current test again in a fresh process, whose GLib has not chosen a
// settings backend yet, with `env` and never the user's session bus.
ChildRun rerunInChild(QProcessEnvironment env) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert(kChild, "1");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ChildRun run;
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    run.passed = run.finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                 run.output.contains("[  PASSED  ] 1 test");
    run.skipped = run.output.contains("[  SKIPPED ] 1 test");
    return run;
}

// What enable-animations reads with nothing stored: the schema's default as the
// distribution ships it.
bool defaultReducesMotion() {
    const QString gsettings = QStandardPaths::findExecutable("gsettings");
    if (gsettings.isEmpty()) {
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GSETTINGS_BACKEND", "memory");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(gsettings, {"get", "org.gnome.desktop.interface", "enable-animations"});
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        return false;
    }
    return pim::Accessibility::reduceMotionFromEnableAnimations(process.readAllStandardOutput(), false);
}

void writeKeyfile(const QString& text) {
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/glib-2.0/settings";
    ASSERT_TRUE(QDir().mkpath(folder));
    QSaveFile file(folder + "/keyfile");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    ASSERT_TRUE(file.commit());
}

}  // namespace

// The setting is followed as it changes: once the change has reached this
// process, the very next answer has it, without polling or a refresh interval.
TEST(Accessibility, ReduceMotionFollowsTheDesktopSettingAsItChanges) {
    if (!inChild()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GSETTINGS_BACKEND", "keyfile");
        const ChildRun run = rerunInChild(env);
        if (run.skipped) {
            GTEST_SKIP() << "the GNOME interface schema is not installed";
        }
        EXPECT_TRUE(run.passed) << run.output.toStdString() << run.errors.toStdString();
        return;
    }
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    if (schema == nullptr) {
        GTEST_SKIP();
    }
    g_settings_schema_unref(schema);

    pim::Accessibility::setReduceMotionOverride(std::nullopt);
    writeKeyfile("[org/gnome/desktop/interface]\nenable-animations=false\n");
    EXPECT_TRUE(pim::Accessibility::reduceMotion()) << "read when first asked";

    // A second reader of the same setting tells when a change has arrived.
    struct Witness {
        GSettings* settings = g_settings_new("org.gnome.desktop.interface");
        int changes = 0;
    } witness;
    g_signal_connect(
        witness.settings, "changed::enable-animations",
        G_CALLBACK(+[](GSettings*, const gchar*, gpointer data) { ++static_cast<Witness*>(data)->changes; }),
        &witness);
    EXPECT_FALSE(g_settings_get_boolean(witness.settings, "enable-animations"));

    const struct {
        const char* stored;
        bool reduces;
    } changes[] = {
        {"enable-animations=true\n", false},
        {"enable-animations=false\n", true},
        {"", defaultReducesMotion()},  // the key removed again
    };
    for (const auto& change : changes) {
        const int before = witness.changes;
        writeKeyfile(QStringLiteral("[org/gnome/desktop/interface]\n") + change.stored);
        ASSERT_TRUE(QTest::qWaitFor([&] { return witness.changes > before; }, 10000))
            << "the change never arrived: " << change.stored;
        EXPECT_EQ(pim::Accessibility::reduceMotion(), change.reduces) << "after storing " << change.stored;
    }
    g_object_unref(witness.settings);
}

// Without the schema, or with dconf but no session bus, the answer is the
// default, quietly, and no bus is ever started for it.
TEST(Accessibility, ReduceMotionWithoutSchemaOrSessionBusIsTheDefault) {
    if (inChild()) {
        pim::Accessibility::setReduceMotionOverride(std::nullopt);
        EXPECT_EQ(pim::Accessibility::reduceMotion(), qEnvironmentVariable("PIM_EXPECT_REDUCE") == "1");
        // Time for dconf's worker thread to have tried the bus, were it going to.
        QTest::qWait(500);
        EXPECT_EQ(pim::Accessibility::reduceMotion(), qEnvironmentVariable("PIM_EXPECT_REDUCE") == "1");
        return;
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A stand-in for dbus-launch that only leaves a mark: X11 autolaunch would run it.
    const QString bin = scratch.path() + "/bin", mark = scratch.path() + "/dbus-launch-ran";
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(scratch.path() + "/runtime") &&
                QDir().mkpath(scratch.path() + "/no-data"));
    QFile launcher(bin + "/dbus-launch");
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 1\n").arg(mark).toUtf8());
    launcher.close();
    launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const struct {
        const char* name;
        QString dataDirs;  // where schemas are looked for; empty: the system's
        const char* backend;
        bool reduces;
    } cases[] = {
        {"no schemas at all", scratch.path() + "/no-data", nullptr, false},
        {"the default backend, no session bus", "", nullptr, defaultReducesMotion()},
        {"dconf by name, no session bus", "", "dconf", defaultReducesMotion()},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin + ":" + env.value("PATH"));
        env.insert("DISPLAY", ":0");
        env.insert("XDG_RUNTIME_DIR", scratch.path() + "/runtime");
        env.insert("PIM_EXPECT_REDUCE", c.reduces ? "1" : "0");
        env.remove("GSETTINGS_BACKEND");
        if (c.backend != nullptr) {
            env.insert("GSETTINGS_BACKEND", c.backend);
        }
        env.remove("GSETTINGS_SCHEMA_DIR");
        if (!c.dataDirs.isEmpty()) {
            env.insert("XDG_DATA_DIRS", c.dataDirs);
        }
        const ChildRun run = rerunInChild(env);
        EXPECT_TRUE(run.passed) << c.name << "\n" << run.output.toStdString() << run.errors.toStdString();
        for (const char* noise : {"WARNING", "CRITICAL", "dconf", "dbus"}) {
            EXPECT_FALSE(run.errors.contains(noise, Qt::CaseInsensitive))
                << c.name << ": " << run.errors.toStdString();
        }
        EXPECT_FALSE(QFile::exists(mark)) << c.name << ": a session bus was launched";
    }
}

TEST(Mouse, LocationIsInUpwardScreenCoordinates) {
    QCursor::setPos(120, 130);
    const double height = pim::Panel::primaryGeometry().height();
    EXPECT_EQ(pim::Mouse::location(), QPointF(120, height - 130));
    pim::Mouse::setLocationOverride(QPointF(4.1, 2.5));
    EXPECT_EQ(pim::Mouse::location(), QPointF(4.1, 2.5));
    pim::Mouse::setLocationOverride(std::nullopt);
    EXPECT_EQ(pim::Mouse::location(), QPointF(120, height - 130));
}
