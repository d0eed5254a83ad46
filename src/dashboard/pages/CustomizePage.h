#pragma once

#include <QAbstractButton>

#include "companion/Pose.h"
#include "dashboard/pages/PageContext.h"
#include "dashboard/widgets/CompanionPreview.h"
#include "model/CompanionSize.h"
#include "model/Fur.h"
#include "platform/core/Instant.h"

class QVBoxLayout;

namespace pim {

// The customise page: the preview beside the appearance and companion
// controls, and the rules the preview follows.
class CustomizePage : PageBuilder {
  public:
    explicit CustomizePage(PageContext& context) : PageBuilder(context) {}

    // Builds a new page widget.
    QWidget* build();
    QWidget* companionPreview();
    QWidget* appearanceControls();
    QWidget* companionControls();

    // The companion's size relative to the large one: 98/154, 124/154 or 1.
    static double previewScale(CompanionSize size);
    // Whether the preview animates: walking chosen and motion allowed.
    static bool previewAnimates(CompanionPreview preview, bool reduceMotion);
    // The pose the preview shows at `now`: the walk frame the time since `start`
    // dictates while it animates, the mode's still pose otherwise.
    static Pose previewPose(CompanionPreview preview, bool reduceMotion, Instant start, Instant now);
    // Seconds from `now` to the next walk step after `start`.
    static double untilNextStep(Instant start, Instant now);

  private:
    void addCoatControls(QWidget* box, QVBoxLayout* stack);
    void addAccessoryControls(QWidget* box, QVBoxLayout* stack);
    void addSizeControls(QWidget* box, QVBoxLayout* stack);
};

// One coat swatch: the coat's colour in a white-rimmed circle, with a forest
// ring while it is the chosen coat.
class FurSwatch : public QAbstractButton {
    Q_OBJECT

  public:
    explicit FurSwatch(Fur fur, QWidget* parent = nullptr);

    Fur fur() const { return fur_; }
    // The chosen coat wears the ring and the selected state.
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }

    QSize sizeHint() const override { return QSize(30, 30); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    void checkStateSet() override {}

  private:
    Fur fur_;
    bool chosen_ = false;
};

}  // namespace pim
