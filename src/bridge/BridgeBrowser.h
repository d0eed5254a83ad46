#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "osa/ScriptableApplication.h"

namespace pim {

// One round trip to a browser's extension through the tab bridge.
class BridgePeer {
  public:
    virtual ~BridgePeer() = default;
    // The reply to `request` (its "id" is filled in here), or none when the browser went
    // away, did not answer within `timeout` seconds or answered with "ok" false.
    virtual std::optional<nlohmann::json> request(nlohmann::json request, double timeout) = 0;
    // Keeps what a reading says about the desktop focus.
    virtual void noteFocus(bool focused) = 0;
};

// A browser connected through the tab bridge, as the script engine sees it: it answers
// the commands of the Chromium-family dictionary (windows with id, mode, bounds, active
// tab, active tab index and tabs; tabs with id, URL and title). All commands of one
// `tell` block are answered from one reading of the browser; closing is one request
// that closes the tab only while that window still holds it at the address read.
// Private windows answer the mode "incognito", so the scripts never read them.
class BridgeBrowser final : public osa::ScriptableApplication {
  public:
    BridgeBrowser(QString bundleIdentifier, std::weak_ptr<BridgePeer> peer);

    osa::Answer handle(const osa::Command& command, double timeout) override;
    void beginTell() override;
    void endTell() override;

    // Bounds for a window whose position the browser cannot tell (all zero, as under
    // Wayland): a window across the top middle of the main screen, so the companion walks
    // near the top of the screen rather than to a corner. Left, top, right, bottom.
    static std::vector<int> unknownBounds();

  private:
    struct Reading {
        bool front = false;  // a reading of the front window (else of one window by id)
        std::int64_t windowCount = 0;
        nlohmann::json window;  // the window object, or null
    };
    class Objects;

    std::optional<Reading> read(bool front, std::int64_t windowID, double timeout, osa::ScriptError& failure);
    osa::Answer close(const osa::ObjectSpecifier& target, double timeout);

    QString bundleIdentifier_;
    std::weak_ptr<BridgePeer> peer_;
    std::optional<Reading> reading_;
    int depth_ = 0;
};

}  // namespace pim
