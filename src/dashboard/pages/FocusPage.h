#pragma once

#include <QLineEdit>
#include <QString>

#include "companion/Pose.h"

namespace pim {

class PimModel;

// The rules the focus page draws by; the page itself lives in Dashboard
// (FocusPage.cpp builds Dashboard::focus, focusTask and sleepButton).
namespace FocusPage {

// The protection card's second line for a status key.
enum class SecondLine { connectLink, guardMode, nothing };
SecondLine secondLine(const QString& statusKey);

// The scene card's heading and note keys and the companion's pose.
QString sceneHeadingKey(const QString& statusKey, bool companionAsleep);
QString sceneNoteKey(bool companionAsleep);
Pose scenePose(bool companionAsleep);

// The phase title as shown: the phase's text upper-cased in the chosen language.
QString phaseTitle(const PimModel& model);

}  // namespace FocusPage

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
