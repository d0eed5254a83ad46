#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include "browser/Browser.h"

namespace pim {

class Screens;

// The front tab of a browser's front window, as one reading reported it.
struct BrowserTab {
    Browser browser;
    QString windowID;  // never empty
    QString tabID;     // chromium: the tab's id; safari: the tab's index
    int index = 0;     // position in its window, from 1
    int count = 0;     // tabs in the front window
    QString address;   // compared exactly, case included
    QRectF bounds;     // front window, browser coordinates: origin top left of the first screen, y down

    // All seven fields; the rectangle compares exactly, not with Qt's fuzzy test.
    bool operator==(const BrowserTab& other) const;

    // Same tab still showing the same page.
    bool matches(const BrowserTab& other) const;
    // Same tab, whatever it shows now.
    bool sameTab(const BrowserTab& other) const;

    // Where the tab's close button should be, in screen coordinates with y up.
    QPointF estimatedClosePoint() const;
    QPointF estimatedClosePoint(const Screens& screens) const;
};

}  // namespace pim
