#include "platform/KeyboardMap.h"

#include <QChar>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <memory>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

Qt::Key unshiftedKeyOf(const QKeyEvent& press)
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // On X, the event's scan code is the server's key code.
    const quint32 code = press.nativeScanCode();
    if (!connection || code == 0)
        return Qt::Key_unknown;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (!setup || code < setup->min_keycode || code > setup->max_keycode)
        return Qt::Key_unknown;
    const xcb_get_keyboard_mapping_cookie_t cookie =
        xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(code), 1);
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->keysyms_per_keycode == 0 || xcb_get_keyboard_mapping_keysyms_length(reply.get()) < 1)
        return Qt::Key_unknown;
    // The key's first symbol: its own, before Shift or a second group.
    const xcb_keysym_t symbol = xcb_get_keyboard_mapping_keysyms(reply.get())[0];
    // The printable ASCII symbols are their characters, and Qt names a
    // character key by its upper case.
    if (symbol > 0x20 && symbol < 0x7f)
        return static_cast<Qt::Key>(QChar(static_cast<char16_t>(symbol)).toUpper().unicode());
#else
    Q_UNUSED(press);
#endif
    return Qt::Key_unknown;
}
