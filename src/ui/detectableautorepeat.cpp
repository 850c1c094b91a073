#include "detectableautorepeat.h"

#include <QGuiApplication>

// xcb's XKB header names a field "explicit", which is a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

AutoRepeat askForDetectableAutoRepeat()
{
    // The offscreen platform answers as X11 too, without a connection.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 && QGuiApplication::platformName() == u"xcb" ? x11->connection() : nullptr;
    if (!connection)
        return AutoRepeat::NotX11;
    // A request of an extension the server lacks would close the connection.
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return AutoRepeat::Paired;

    // The extension is already in use on Qt's connection, which reads its
    // keyboard map through it.
    constexpr uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const xcb_xkb_per_client_flags_cookie_t cookie =
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
    xcb_generic_error_t *error = nullptr;
    xcb_xkb_per_client_flags_reply_t *reply = xcb_xkb_per_client_flags_reply(connection, cookie, &error);
    const bool detectable = reply && (reply->supported & flag) && (reply->value & flag);
    std::free(reply);
    std::free(error);
    return detectable ? AutoRepeat::Detectable : AutoRepeat::Paired;
}
