#pragma once

#include <QRectF>

#include "platform/ui/Panel.h"

namespace pim {

// The small floating panel of the companion and of its reminder bubble. It
// never becomes the key or main window, and its frame is taken exactly as
// given, so the companion may be dragged partly off screen.
class CompanionWindow : public Panel {
    Q_OBJECT

  public:
    explicit CompanionWindow(const QRectF& contentRect = QRectF());

    bool canBecomeKey() const { return false; }
    bool canBecomeMain() const { return false; }
    QRectF constrainFrameRect(const QRectF& proposed) const { return proposed; }
};

}  // namespace pim
