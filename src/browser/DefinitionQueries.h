#pragma once

// The queries that classify a scripting definition as a Chromium or Safari style
// dictionary. Header-only so the fuzz target runs exactly these without the browser code.
namespace pim::definition_queries {

inline constexpr char kChromiumTab[] =
    "/dictionary/suite/class[@name='tab' and property[@name='URL'] and "
    "responds-to[@command='close']][property[@name='id']]";
inline constexpr char kChromiumWindow[] =
    "/dictionary/suite/class[@name='window' and element[@type='tab'] and property[@name='id']\n"
    "and property[@name='bounds'] and property[@name='active tab']\n"
    "and property[@name='active tab index'] and property[@name='mode']]";
inline constexpr char kSafariWindow[] =
    "/dictionary/suite/class-extension[@extends='window' and element[@type='tab'] and "
    "property[@name='current tab']]";
inline constexpr char kSafariTab[] =
    "/dictionary/suite/class[@name='tab' and property[@name='URL'] and "
    "responds-to[@command='close']][property[@name='index']]";

inline constexpr const char* kAll[] = {kChromiumTab, kChromiumWindow, kSafariWindow, kSafariTab};

}  // namespace pim::definition_queries
