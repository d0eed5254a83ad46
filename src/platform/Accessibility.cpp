/*
 * Tells whether the desktop asks for reduced motion, by reading GNOME's animation setting through
 * the gsettings tool. An override wins over everything; otherwise the cached value is returned
 * after a refresh that starts at most one read every five seconds. The first read blocks for a
 * short time, and later ones finish through signals and update the cache for a later call.
 */
#include "platform/Accessibility.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>

namespace pim::Accessibility {

namespace {

// Empty means no override, so the desktop decides.
std::optional<bool> forced;

struct DesktopSetting {
    bool value = false;
    bool known = false;
    std::chrono::steady_clock::time_point readAt{};
    // Turns null by itself when the process object is deleted, which is what allows the next
    // background read.
    QPointer<QProcess> pending;
};

DesktopSetting& desktop() {
    static DesktopSetting setting;
    return setting;
}

constexpr auto kRefreshAfter = std::chrono::seconds(5);

QString gsettingsPath() {
    static const QString path = QStandardPaths::findExecutable("gsettings");
    return path;
}

const QStringList kArguments{"get", "org.gnome.desktop.interface", "enable-animations"};

// The first answer is read synchronously (bounded), later ones in the background
// so a redraw never waits for a process.
void refresh() {
    DesktopSetting& setting = desktop();
    const auto now = std::chrono::steady_clock::now();
    if (setting.known && now - setting.readAt < kRefreshAfter) {
        return;
    }
    // Stamped before the outcome is known, so a failed read also waits out the interval instead of
    // being retried on every call.
    setting.readAt = now;
    // Without the tool the value stays false, and marking it known avoids the blocking branch.
    if (gsettingsPath().isEmpty()) {
        setting.known = true;
        return;
    }
    if (!setting.known) {
        QProcess process;
        process.start(gsettingsPath(), kArguments);
        if (process.waitForFinished(1000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0) {
            setting.value = reduceMotionFromEnableAnimations(process.readAllStandardOutput(), false);
        } else {
            process.kill();
            process.waitForFinished(200);
        }
        setting.known = true;
        return;
    }
    // One background read at a time; it also needs the application object as its parent.
    if (setting.pending || QCoreApplication::instance() == nullptr) {
        return;
    }
    auto* process = new QProcess(QCoreApplication::instance());
    setting.pending = process;
    QObject::connect(process, &QProcess::finished, process, [process](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0) {
            desktop().value =
                reduceMotionFromEnableAnimations(process->readAllStandardOutput(), desktop().value);
        }
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so it is deleted here. After a
        // crash finished does come, and the handler above deletes it.
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
        }
    });
    process->start(gsettingsPath(), kArguments);
}

}  // namespace

bool reduceMotion() {
    if (forced) {
        return *forced;
    }
    refresh();
    return desktop().value;
}

void setReduceMotionOverride(std::optional<bool> value) {
    forced = value;
}

// The setting is the opposite of the result: animations "false" gives true. Trimming removes the
// newline the tool prints, and any other text gives the fallback.
bool reduceMotionFromEnableAnimations(const QByteArray& output, bool fallback) {
    const QByteArray text = output.trimmed();
    if (text == "false") {
        return true;
    }
    if (text == "true") {
        return false;
    }
    return fallback;
}

}  // namespace pim::Accessibility
