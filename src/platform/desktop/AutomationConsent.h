#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/desktop/Workspace.h"

namespace pim {

// Whether this application may send events to another one. The user decides
// once per bundle identifier; the answer is kept in its own settings file.
// Answers are status codes: 0 allowed, -1744 not decided yet (asking would be
// needed), -1743 refused, -600 no such process, -50 a target that cannot be
// identified, -609 allowed but out of reach (no connection to it). Nothing answers 0
// unless the user allowed that application and it can be reached.
class AutomationConsent {
  public:
    static constexpr int kNoError = 0;
    static constexpr int kWouldRequireUserConsent = -1744;
    static constexpr int kNotPermitted = -1743;
    static constexpr int kProcessNotFound = -600;
    static constexpr int kParameterError = -50;
    static constexpr int kConnectionInvalid = -609;

    // Asks the user about one application; true allows it. Runs on the main thread.
    using Asker = std::function<bool(const RunningApplication& target)>;
    // Whether events can reach the application now; may be called from any thread.
    using Reachability = std::function<bool(const RunningApplication& target)>;
    // The dialog's texts by key, in the application's current language: "consent-question"
    // and "consent-detail" (both given the other application's name), "consent-allow",
    // "consent-refuse". Called on the main thread.
    using Texts = std::function<QString(const QString& key, const QStringList& arguments)>;

    explicit AutomationConsent(QString settingsPath = defaultSettingsPath());

    // With `askUserIfNeeded` an undecided target makes the user choose, and the
    // call waits for the choice; called off the main thread, the question is
    // handed to the main thread, which must not be waiting on this call.
    int determinePermission(const RunningApplication& target, bool askUserIfNeeded);

    // Replaces the dialog that asks the user (tests answer with it); none restores the dialog.
    void setAsker(Asker asker);
    // None (the default) words the dialog from the English table of the main bundle.
    void setTexts(Texts texts);
    // None (the default) counts every running application as reachable. The shared
    // consent counts those that scripts can talk to (a connected tab bridge).
    void setReachability(Reachability reachability);

    QString settingsPath() const { return settingsPath_; }

    // The consent store of this user, under the XDG configuration folder.
    static QString defaultSettingsPath();
    static AutomationConsent& shared();

  private:
    int decide(const RunningApplication& target, bool askUserIfNeeded);

    enum class Decision { undecided, allowed, denied };

    Decision decision(const QString& bundleIdentifier) const;
    void remember(const QString& bundleIdentifier, Decision decision);
    // The status a remembered decision gives; none while undecided.
    std::optional<int> rememberedStatus(const QString& bundleIdentifier) const;
    // On the main thread: asks unless a decision arrived meanwhile, and keeps the answer.
    int askAndRemember(const RunningApplication& target);
    bool ask(const RunningApplication& target);

    QString settingsPath_;
    mutable std::mutex mutex_;
    Asker asker_;
    Reachability reachability_;
    Texts texts_;
};

}  // namespace pim
