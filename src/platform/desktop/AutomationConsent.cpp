/*
 * Answers whether events may be sent to another application, asking the user when no answer is
 * stored. determinePermission() lets decide() check the target and the settings file; an undecided
 * target goes to askAndRemember(), on the application's thread, which uses the asker or the
 * built-in dialog and stores the choice. Reachability is tested last and changes only the returned
 * status, never the stored answer. The mutex guards the three callbacks, which are copied out and
 * called unlocked, so a callback may use the setters without deadlock.
 */
#include "platform/desktop/AutomationConsent.h"

#include <signal.h>

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <cerrno>

#include "osa/ScriptableApplication.h"
#include "platform/core/MainBundle.h"
#include "platform/core/StringTable.h"
#include "platform/core/TextFormat.h"

namespace pim {

namespace {

const char kGroup[] = "automation";
const char kAllowed[] = "allowed";
const char kDenied[] = "denied";

// Identifiers become keys that QSettings cannot read as groups or escapes.
QString keyFor(const QString& bundleIdentifier) {
    // A slash would split the key into groups: "a/b" is stored as "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(bundleIdentifier));
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it does but
// belongs to someone else. Zero and negative numbers are refused first, because kill() takes them
// as process groups or as every process it may signal.
bool processExists(pid_t pid) {
    if (pid <= 0) {
        return false;
    }
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

AutomationConsent::AutomationConsent(QString settingsPath) : settingsPath_(std::move(settingsPath)) {}

QString AutomationConsent::defaultSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pim/automation-consent.ini");
}

AutomationConsent& AutomationConsent::shared() {
    static AutomationConsent consent;
    // A second static, so the test is installed once, after the store is built. Later calls do not
    // overwrite what setReachability() has set since.
    static const bool reachable = [] {
        consent.setReachability([](const RunningApplication& target) {
            return target.bundleIdentifier &&
                   osa::ApplicationRegistry::shared().find(*target.bundleIdentifier) != nullptr;
        });
        return true;
    }();
    (void)reachable;
    return consent;
}

void AutomationConsent::setReachability(Reachability reachability) {
    std::lock_guard lock(mutex_);
    reachability_ = std::move(reachability);
}

void AutomationConsent::setAsker(Asker asker) {
    std::lock_guard lock(mutex_);
    asker_ = std::move(asker);
}

void AutomationConsent::setTexts(Texts texts) {
    std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
}

// Opens the settings anew on each call, so an answer stored through another instance counts. A
// missing or unknown value reads as undecided.
AutomationConsent::Decision AutomationConsent::decision(const QString& bundleIdentifier) const {
    QSettings settings(settingsPath_, QSettings::IniFormat);
    const QString value = settings.value(QString(kGroup) + '/' + keyFor(bundleIdentifier)).toString();
    if (value == QLatin1String(kAllowed)) {
        return Decision::allowed;
    }
    if (value == QLatin1String(kDenied)) {
        return Decision::denied;
    }
    return Decision::undecided;
}

// Whatever is not allowed is written as denied, so undecided must not be passed in.
void AutomationConsent::remember(const QString& bundleIdentifier, Decision decision) {
    QSettings settings(settingsPath_, QSettings::IniFormat);
    settings.setValue(QString(kGroup) + '/' + keyFor(bundleIdentifier),
                      QLatin1String(decision == Decision::allowed ? kAllowed : kDenied));
    settings.sync();
}

std::optional<int> AutomationConsent::rememberedStatus(const QString& bundleIdentifier) const {
    switch (decision(bundleIdentifier)) {
        case Decision::allowed:
            return kNoError;
        case Decision::denied:
            return kNotPermitted;
        case Decision::undecided:
            break;
    }
    return std::nullopt;
}

// An allowed but unreachable target gives -609 now and 0 on a later call once it can be reached,
// with no second question.
int AutomationConsent::determinePermission(const RunningApplication& target, bool askUserIfNeeded) {
    const int status = decide(target, askUserIfNeeded);
    Reachability reachability;
    {
        std::lock_guard lock(mutex_);
        reachability = reachability_;
    }
    // The user's word is kept either way; without a connection it cannot be used yet.
    if (status == kNoError && reachability && !reachability(target)) {
        return kConnectionInvalid;
    }
    return status;
}

int AutomationConsent::decide(const RunningApplication& target, bool askUserIfNeeded) {
    // Tested before the stored answer, so a process that has ended gives -600 even if its
    // application was allowed.
    if (!processExists(target.processIdentifier)) {
        return kProcessNotFound;
    }
    if (!target.bundleIdentifier || target.bundleIdentifier->isEmpty()) {
        return kParameterError;
    }
    if (const std::optional<int> status = rememberedStatus(*target.bundleIdentifier)) {
        return *status;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (!askUserIfNeeded || !application) {
        return kWouldRequireUserConsent;
    }
    // A blocking queued call to the current thread would deadlock, so on the application's own
    // thread the question is asked directly.
    if (QThread::currentThread() == application->thread()) {
        return askAndRemember(target);
    }
    // Stays in force if the call below cannot be made. Capturing by reference works because this
    // thread waits until askAndRemember() has returned.
    int status = kWouldRequireUserConsent;
    QMetaObject::invokeMethod(
        application, [&] { status = askAndRemember(target); }, Qt::BlockingQueuedConnection);
    return status;
}

// Relies on decide() having checked that the bundle identifier is present and not empty.
int AutomationConsent::askAndRemember(const RunningApplication& target) {
    const QString& id = *target.bundleIdentifier;
    // Another question about the same application may have been answered while this one waited.
    if (const std::optional<int> status = rememberedStatus(id)) {
        return *status;
    }
    Asker asker;
    {
        std::lock_guard lock(mutex_);
        asker = asker_;
    }
    bool allowed = false;
    if (asker) {
        allowed = asker(target);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        allowed = ask(target);
    } else {
        // Without widgets or an asker nobody can be asked. Nothing is stored, so the target stays
        // undecided and a later call can still ask.
        return kWouldRequireUserConsent;
    }
    remember(id, allowed ? Decision::allowed : Decision::denied);
    return allowed ? kNoError : kNotPermitted;
}

bool AutomationConsent::ask(const RunningApplication& target) {
    Texts texts;
    {
        std::lock_guard lock(mutex_);
        texts = texts_;
    }
    if (!texts) {
        const std::optional<QString> english =
            MainBundle::pathForResource(QStringLiteral("en"), QStringLiteral("lproj"));
        const StringTable table =
            english ? StringTable::openFolder(*english).value_or(StringTable()) : StringTable();
        // The table is captured by value because the function outlives this block. A missing
        // English folder leaves an empty table rather than stopping the question.
        texts = [table](const QString& key, const QStringList& arguments) {
            return formatText(table.lookup(key), arguments, QLocale(QLocale::English));
        };
    }
    const QString other = target.localizedName.isEmpty() ? *target.bundleIdentifier : target.localizedName;
    // Pim asks, in its own words and language, with its own face.
    QMessageBox box;
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull()) {
        box.setIcon(QMessageBox::Question);
    } else {
        box.setIconPixmap(icon.pixmap(64, 64));
    }
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setText(texts(QStringLiteral("consent-question"), {other}));
    box.setInformativeText(texts(QStringLiteral("consent-detail"), {other}));
    QPushButton* refuse = box.addButton(texts(QStringLiteral("consent-refuse"), {}), QMessageBox::RejectRole);
    QPushButton* allow = box.addButton(texts(QStringLiteral("consent-allow"), {}), QMessageBox::AcceptRole);
    // Refusing is both the default and the escape button, so pressing Enter at once, pressing
    // Escape or closing the window does not allow anything.
    box.setDefaultButton(refuse);
    box.setEscapeButton(refuse);
    box.exec();
    // Compares the button itself, since the value exec() returns for buttons with custom texts is
    // opaque.
    return box.clickedButton() == allow;
}

}  // namespace pim
