#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

namespace pim {

// One display. Both rectangles use the screen convention of the rest of the
// system: origin at the lower left of the first screen, y growing upwards.
struct Screen {
    QRectF frame;
    QRectF visibleFrame;  // without panels and docks

    bool operator==(const Screen& other) const;
};

// The displays, the first one being the primary screen.
class Screens {
  public:
    virtual ~Screens() = default;

    virtual std::vector<Screen> screens() const = 0;
    // The screen holding the window with keyboard focus, else the first one.
    virtual std::optional<Screen> mainScreen() const = 0;

    // The displays of this desktop, read from Qt's screens each time.
    static Screens& shared();

    // Conversions between Qt's global coordinates (origin top left of the
    // virtual desktop, y down) and the upward convention, given the primary
    // screen's geometry in Qt's coordinates.
    static QRectF fromQt(const QRectF& qtRect, const QRectF& primaryGeometry);
    static QRectF toQt(const QRectF& rect, const QRectF& primaryGeometry);
    static QPointF fromQt(const QPointF& qtPoint, const QRectF& primaryGeometry);
    static QPointF toQt(const QPointF& point, const QRectF& primaryGeometry);
};

}  // namespace pim
