#pragma once

#include "dashboard/pages/PageContext.h"

namespace pim {

// The first-run welcome: a short introduction, the language choice, the way
// out and the practice demo, beside the scene.
class WelcomePage : PageBuilder {
  public:
    explicit WelcomePage(PageContext& context) : PageBuilder(context) {}

    // Builds a new page widget.
    QWidget* build();
};

}  // namespace pim
