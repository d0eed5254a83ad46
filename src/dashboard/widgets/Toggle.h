#pragma once

#include <QAbstractButton>
#include <QString>

namespace pim {

// A switch-style toggle: its title leading, the switch trailing. A click emits
// `switched` with the wanted value and leaves the shown value to the owner,
// who writes it into the model and reads it back with setOn().
class Toggle : public QAbstractButton {
    Q_OBJECT

  public:
    explicit Toggle(const QString& title, QWidget* parent = nullptr);

    // Shows `on` without emitting anything.
    void setOn(bool on);
    bool isOn() const { return on_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  signals:
    void switched(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    void checkStateSet() override {}
    bool hitButton(const QPoint& pos) const override;

  private:
    QRectF switchRect() const;

    bool on_ = false;
};

}  // namespace pim
