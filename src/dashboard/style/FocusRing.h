#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace pim {

// Keys that move the keyboard focus between controls: Tab, Shift-Tab and the arrows.
bool isNavigationKey(int key);

// The keyboard focus ring of the dashboard's buttons, links, pop-up pickers
// and text fields: a forest outline just outside the control that has the
// focus, shown while the user moves around with the keyboard (Tab, the arrow
// keys) and gone at the next mouse press. Controls that draw a ring of their
// own (toggles, segmented pickers, tabs, swatches) are left to it.
class FocusRing : public QWidget {
    Q_OBJECT

  public:
    // Starts following the focus; once per process, later calls do nothing.
    static void install();

    // Whether keyboard navigation is under way (the last press was a navigation key).
    static bool keyboardNavigation();
    // The control the ring is drawn around, if it is shown.
    static QWidget* ringedControl();

    // Whether `widget` is one of the controls the ring is drawn around.
    static bool draws(const QWidget* widget);

    static constexpr double kWidth = 2;
    static constexpr int kOutset = 3;

    // A ring around `control`, in its parent.
    explicit FocusRing(QWidget* control);
    QWidget* control() const { return control_; }
    void setControl(QWidget* control);
    // Takes the control's place and visibility.
    void follow();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> control_;
};

}  // namespace pim
