#include "screenprofile.h"

#include "colour/colourprofile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct Freed
{
    void operator()(void *reply) const { std::free(reply); }
};

} // namespace

QByteArray publishedScreenProfile(const QScreen *screen)
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 && QGuiApplication::platformName() == u"xcb" ? x11->connection() : nullptr;
    if (!connection || !screen)
        return {};
    const qsizetype index = QGuiApplication::screens().indexOf(const_cast<QScreen *>(screen));
    const QByteArray name = index > 0 ? QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(index)
                                      : QByteArrayLiteral("_ICC_PROFILE");
    const std::unique_ptr<xcb_intern_atom_reply_t, Freed> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!root)
        return {};
    // Read in 32-bit units, up to the largest profile used.
    const std::unique_ptr<xcb_get_property_reply_t, Freed> property(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root->root, atom->atom, XCB_ATOM_CARDINAL, 0, uint32_t(MaxProfileBytes / 4)),
        nullptr));
    if (!property || property->format != 8 || property->bytes_after > 0)
        return {};
    const int length = xcb_get_property_value_length(property.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(property.get())), length);
}

ScreenProfileFollower::ScreenProfileFollower()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    m_screen = primary;
    setScreenProfile(publishedScreenProfile(primary));
}

void ScreenProfileFollower::follow(QWidget *window)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle)
        return;
    useScreen(handle->screen());
    if (m_followed.contains(window))
        return;
    m_followed.append(window);
    connect(handle, &QWindow::screenChanged, this, &ScreenProfileFollower::useScreen);
}

void ScreenProfileFollower::useScreen(const QScreen *screen)
{
    // The windows are shown and hidden often; the property is read again
    // only for another screen.
    if (screen == m_screen)
        return;
    m_screen = screen;
    setScreenProfile(publishedScreenProfile(screen));
}
