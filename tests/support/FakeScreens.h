#pragma once

#include <vector>

#include "platform/ui/Screens.h"

namespace pim {

// Screens as a test lays them out, in the upward convention.
class FakeScreens : public Screens {
  public:
    std::vector<Screen> list;
    // None means the first screen of the list, when there is one.
    std::optional<Screen> main;

    std::vector<Screen> screens() const override { return list; }
    std::optional<Screen> mainScreen() const override {
        if (main) {
            return main;
        }
        return list.empty() ? std::nullopt : std::optional<Screen>(list.front());
    }
};

}  // namespace pim
