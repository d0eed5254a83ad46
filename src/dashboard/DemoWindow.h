#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

namespace pim {

class PimButton;
class PimModel;

// The practice demo's view: a small pretend browser with a notes tab and a
// sample tab, a heading, an instruction and the start button that runs the
// companion's walk to the sample tab's close mark. It keeps no state: it
// redraws from the model whenever the model changes, always 560 x 320.
class DemoWindow : public QWidget {
    Q_OBJECT

  public:
    // `model` must outlive the view; `run` is called by the start button.
    DemoWindow(PimModel& model, std::function<void()> run, QWidget* parent = nullptr);

    static constexpr int kWidth = 560;
    static constexpr int kHeight = 320;
    // The tab strip's fixed geometry, which the demo walk aims at.
    static constexpr int kStripLeading = 8;
    static constexpr int kTabSpacing = 6;
    static constexpr int kNotesTabWidth = 128;
    static constexpr int kSampleTabWidth = 150;
    static constexpr int kSampleTabPadding = 13;
    static constexpr int kTabHeight = 33;

    // Reads the model and shows the matching look now.
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PimModel& model_;
    std::function<void()> run_;
    QTimer* refreshTimer_;
    QWidget* sampleTab_;
    QLabel* notesTitle_;
    QLabel* heading_;
    QLabel* instruction_;
    PimButton* start_;
};

}  // namespace pim
