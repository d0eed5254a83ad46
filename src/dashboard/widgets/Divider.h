#pragma once

class QFrame;

namespace pim {

// A one-point line in the outline colour, across the width it is given;
// named "divider".
QFrame* divider();

}  // namespace pim
