#pragma once

#include "companion/Pose.h"

#include <QPainter>
#include <QPointF>

namespace pim::artgen {

// Draws the pose into the square cell of `side` pixels whose top-left corner
// is `origin`. Standing poses put the eyes on the pose's accessory points.
void drawPose(QPainter& painter, QPointF origin, double side, pim::Pose pose);

// The tray mark: the companion's face from the front, bold enough for 19 points.
void drawMark(QPainter& painter, QPointF origin, double side);

}  // namespace pim::artgen
