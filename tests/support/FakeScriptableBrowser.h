#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "osa/ScriptableApplication.h"

namespace pim {

// An in-memory browser that answers scripts the way one of the two scriptable browser
// families does. Tests arrange its windows and tabs directly, change them between
// calls, and read back every command it was sent.
//
// Chromium family: windows have id, index, bounds, mode, active tab and active tab
// index; tabs have id and URL and are named `tab id N of window id M`.
// Safari family: windows have id, index, bounds and current tab; tabs have index and
// URL and are named `tab N of window id M`.
class FakeScriptableBrowser : public osa::ScriptableApplication {
  public:
    enum class Family { chromium, safari };

    struct Tab {
        int id = 0;                  // Chromium family only
        std::optional<QString> url;  // none answers missing value
    };

    struct Window {
        int id = 0;
        std::vector<Tab> tabs;
        int active = 1;                           // position of the active (current) tab; 0 for none
        std::vector<int> bounds = {0, 0, 0, 0};   // left, top, right, bottom
        QString mode = QStringLiteral("normal");  // Chromium family only
    };

    FakeScriptableBrowser(Family family, QString bundleIdentifier);

    Family family;
    QString bundleIdentifier;
    std::vector<Window> windows;  // front first
    // Simulated seconds each command takes to answer; past the sender's time-out the
    // command times out and does nothing.
    double replyDelay = 0;
    // Every command received, in order, as "get mode of window 1", "close tab id 9 of window id 5".
    std::vector<QString> log;

    osa::Answer handle(const osa::Command& command, double timeout) override;

    // Commands in the log that begin with the given text.
    int received(const QString& prefix) const;

  private:
    // Its windows and tabs as the browsers' shared object walk reads them.
    class Objects;
};

}  // namespace pim
