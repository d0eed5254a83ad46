#pragma once

#include <QLineEdit>
#include <QString>

#include "companion/Pose.h"
#include "dashboard/pages/PageContext.h"

class QHBoxLayout;

namespace pim {

class PimModel;

// The focus page: the timer and protection cards beside the scene, and the
// rules it draws by.
class FocusPage : PageBuilder {
  public:
    explicit FocusPage(PageContext& context) : PageBuilder(context) {}

    // Builds a new page widget.
    QWidget* build();
    // The task caption over the task field or the running block's task.
    QWidget* focusTask();

    // The protection card's second line for a status key.
    enum class SecondLine { connectLink, guardMode, nothing };
    static SecondLine secondLine(const QString& statusKey);

    // The scene card's heading and note keys and the companion's pose.
    static QString sceneHeadingKey(const QString& statusKey, bool companionAsleep);
    static QString sceneNoteKey(bool companionAsleep);
    static Pose scenePose(bool companionAsleep);

    // The phase title as shown: the phase's text upper-cased in the chosen language.
    static QString phaseTitle(const PimModel& model);

  private:
    QWidget* timerCard();
    QWidget* protectionCard();
    void addSceneColumn(QHBoxLayout* columns);
};

// A single-line text field in the rounded-border look of the dashboard, with
// a placeholder and an accessible name; used by the task field and the
// add-domain field.
class RoundedField : public QLineEdit {
    Q_OBJECT

  public:
    explicit RoundedField(QWidget* parent = nullptr);

    // Shows `text` unless the field already holds exactly it, so a refresh
    // never moves the cursor of someone typing.
    void showText(const QString& text);
};

}  // namespace pim
