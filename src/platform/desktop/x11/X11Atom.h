#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace pim {

// The atom of the given name, interned on the connection; XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

}  // namespace pim
