/*
 * Builds the panel by passing the content rectangle straight to Panel.
 */
#include "companion/CompanionWindow.h"

namespace pim {

CompanionWindow::CompanionWindow(const QRectF& contentRect) : Panel(contentRect) {}

}  // namespace pim
