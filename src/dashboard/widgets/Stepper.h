#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

class QLabel;
class QToolButton;

namespace pim {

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
