#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "browser/Browser.h"
#include "browser/BrowserPermission.h"
#include "dashboard/pages/PageContext.h"

class QLabel;
class QToolButton;

namespace pim {

class PimModel;

// The settings page: protection, browsers, domains, language and timer, and
// the rules the browser rows follow.
class SettingsPage : PageBuilder {
  public:
    explicit SettingsPage(PageContext& context) : PageBuilder(context) {}

    // Builds a new page widget.
    QWidget* build();
    QWidget* browserConnections();
    QWidget* browserRow(const Browser& browser);
    // Adds the typed domain, or shows why it cannot be added.
    void addDomain();

    // The text key of a browser row's caption, or none.
    static std::optional<QString> rowCaptionKey(const PimModel& model, const Browser& browser);
    // Whether the activate-all button shows, and whether it can be pressed.
    static bool showsActivateAll(const std::vector<Browser>& browsers);
    static bool activateAllEnabled(const PimModel& model);

  private:
    QWidget* protectionCard();
    QWidget* languageCard();
    QWidget* timerCard();
};

}  // namespace pim
