/*
 * Finds the process behind the active X11 window with two property reads: the root window names
 * the active window, and that window names its process. A single connection is opened on first use
 * and shared by later calls, so a mutex covers the whole lookup. Any failed step gives an empty
 * result, and the next call tries again.
 */
#include "platform/desktop/x11/X11ActiveWindow.h"
#include "platform/desktop/x11/X11Atom.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pim {

namespace {

// One connection, kept while DISPLAY stays the same; the poll asks every second.
class Connection {
  public:
    ~Connection() { close(); }

    std::optional<pid_t> activeWindowProcess() {
        std::lock_guard lock(mutex_);
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            close();
            return std::nullopt;
        }
        // An xcb connection that has failed never recovers, so it is dropped here and reopened
        // below within the same call.
        if (connection_ && (display_ != display || xcb_connection_has_error(connection_))) {
            close();
        }
        if (!connection_ && !open(display)) {
            return std::nullopt;
        }
        const std::optional<uint32_t> window = cardinal(root_, activeWindow_, XCB_ATOM_WINDOW);
        if (!window || *window == XCB_WINDOW_NONE) {
            return std::nullopt;
        }
        const std::optional<uint32_t> pid = cardinal(*window, wmPid_, XCB_ATOM_CARDINAL);
        if (!pid || *pid == 0) {
            return std::nullopt;
        }
        return pid_t(*pid);
    }

  private:
    bool open(const char* display) {
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(display, &screenNumber);
        // xcb_connect returns an object even when it fails, and that object must still be
        // disconnected.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The screen number comes from the display name: ":0.1" gives 1, so the iterator advances
        // once to the second screen.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem <= 0) {
            xcb_disconnect(connection);
            return false;
        }
        // The member must be set before atom() runs, since atom() uses it. From here on a failure
        // goes through close(), which also resets it.
        connection_ = connection;
        display_ = display;
        root_ = screens.data->root;
        activeWindow_ = atom("_NET_ACTIVE_WINDOW");
        wmPid_ = atom("_NET_WM_PID");
        if (activeWindow_ == XCB_ATOM_NONE || wmPid_ == XCB_ATOM_NONE) {
            close();
            return false;
        }
        return true;
    }

    void close() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
        connection_ = nullptr;
        display_.clear();
    }

    xcb_atom_t atom(const char* name) { return x11Atom(connection_, name); }

    // The first 32-bit item of a window property of the given type.
    std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        // The length 1 counts 32-bit units, so at most four bytes arrive. A missing property has a
        // different type in its reply, and a window destroyed between the two reads gives no
        // reply; both end as an empty result.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1), nullptr);
        std::optional<uint32_t> result;
        if (reply && reply->type == type && reply->format == 32 &&
            xcb_get_property_value_length(reply) >= 4) {
            uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
            result = value;
        }
        std::free(reply);
        return result;
    }

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    QByteArray display_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t wmPid_ = XCB_ATOM_NONE;
};

}  // namespace

std::optional<pid_t> x11ActiveWindowProcess() {
    static Connection connection;
    return connection.activeWindowProcess();
}

}  // namespace pim
