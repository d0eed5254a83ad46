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

// A labelled stepper over a whole number: the label leading, a pair of
// decrement and increment buttons trailing. Stepping never leaves
// [minimum, maximum]; a value already outside it is shown unchanged and
// steps back into the range. A step emits `stepped` with the new value and
// leaves the shown value to the owner, who writes it and calls setValue().
class Stepper : public QWidget {
    Q_OBJECT

  public:
    Stepper(std::int64_t minimum, std::int64_t maximum, std::int64_t step, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString labelText() const;
    void setValue(std::int64_t value);
    std::int64_t value() const { return value_; }

    // The value one step up or down, held at the range's ends.
    std::int64_t incremented() const;
    std::int64_t decremented() const;
    void increment();
    void decrement();

    QToolButton* incrementButton() const { return up_; }
    QToolButton* decrementButton() const { return down_; }

  signals:
    void stepped(std::int64_t value);

  private:
    void updateButtons();

    std::int64_t minimum_;
    std::int64_t maximum_;
    std::int64_t step_;
    std::int64_t value_ = 0;
    QLabel* label_;
    QToolButton* down_;
    QToolButton* up_;
};

}  // namespace pim
