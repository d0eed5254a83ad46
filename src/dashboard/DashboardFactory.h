#pragma once

#include "app/WindowFactory.h"

namespace pim {

// The content of the controller's two windows: the Dashboard root for the
// dashboard window and the DemoWindow view for the practice demo.
WindowFactory dashboardWindowFactory();

}  // namespace pim
