#pragma once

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

}  // namespace pim
