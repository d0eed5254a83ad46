#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "platform/ui/Screens.h"

namespace pim {

// A floating, borderless, see-through panel: it stays above normal windows,
// never takes the keyboard focus, never activates the application when shown
// or clicked, and is never pushed back on screen. Frames and origins are in
// screen coordinates (origin lower left of the first screen, y up); the
// conversion to Qt's coordinates happens here only.
class Panel : public QWidget {
    Q_OBJECT

  public:
    explicit Panel(const QRectF& contentRect = QRectF());

    QRectF frame() const;
    QPointF origin() const { return QPointF(frame().x(), frame().y()); }  // lower-left corner
    // `display` repaints at once instead of at the next pass of the event loop.
    void setFrame(const QRectF& frame, bool display = false);
    void setOrigin(const QPointF& origin);

    // The one view filling the panel; the panel takes ownership.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }

    // Clicks pass through to whatever lies below.
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouse_; }

    void setHasShadow(bool hasShadow) { hasShadow_ = hasShadow; }
    bool hasShadow() const { return hasShadow_; }

    void orderFrontWithoutActivating();
    void orderOut();

    // The screen showing most of the panel; none when it lies off every screen.
    std::optional<Screen> panelScreen(const Screens& screens = Screens::shared()) const;

    // Qt's global geometry of the primary screen, the reference of the conversion.
    static QRectF primaryGeometry();
    // The origin of any top-level widget, and moving it there; a Panel keeps
    // its exact fractional frame, other windows go by their Qt geometry.
    static QPointF originOf(const QWidget* window);
    static void setOriginOf(QWidget* window, const QPointF& origin);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRectF frame_;           // exact, as last set; Qt's geometry is whole points
    QRect appliedGeometry_;  // what frame_ rounded to, to notice moves made by others
    QPointer<QWidget> content_;
    bool ignoresMouse_ = false;
    bool hasShadow_ = false;
};

}  // namespace pim
