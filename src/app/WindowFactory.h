#pragma once

#include <functional>

class QWidget;

namespace pim {

class PimController;

// What the controller's two windows show. The controller owns the windows;
// the factory makes their content, which the window then owns. An empty
// function gives a plain, empty widget.
struct WindowFactory {
    std::function<QWidget*(PimController&)> dashboard;  // root Dashboard widget
    std::function<QWidget*(PimController&)> demo;  // demo window content; its run button calls walkDemo()
};

}  // namespace pim
