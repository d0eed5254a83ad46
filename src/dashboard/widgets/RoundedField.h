#pragma once

#include <QLineEdit>
#include <QString>

namespace pim {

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
