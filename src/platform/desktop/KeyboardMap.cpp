#include "platform/desktop/KeyboardMap.h"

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

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    // The lock keys switch how the other keys type, as a modifier does.
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// The accents of a dead key and the compose key: they type nothing of
// their own, only change the character after them.
bool isDeadKey(int key)
{
    return (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay) || key == Qt::Key_Multi_key;
}

}  // namespace

PressedKey pressedKeyOf(const QKeyEvent& press)
{
    PressedKey out;
    const int key = press.key();
    const Qt::KeyboardModifiers mods = press.modifiers();
    if (isModifierKey(key)) {
        out.kind = PressedKey::ModifierOnly;
        return out;
    }
    // An accent key is one whichever level reached it.
    if (isDeadKey(key)) {
        out.kind = PressedKey::DeadKey;
        return out;
    }
    // The third level (AltGr) picks another character of the same key: a
    // key with it is neither the key's own character nor any Alt key.
    if (mods & Qt::GroupSwitchModifier) {
        out.kind = PressedKey::WithAltGr;
        return out;
    }
    if (mods & Qt::MetaModifier) {
        out.kind = PressedKey::WithMeta;
        return out;
    }
    if (mods & Qt::KeypadModifier) {
        out.kind = PressedKey::KeypadKey;
        return out;
    }
    if (key == 0 || key == Qt::Key_unknown) {
        out.kind = PressedKey::Unnamed;
        return out;
    }
    Qt::Key named = static_cast<Qt::Key>(key);
    // Shift with a digit or a sign: the key is named by its own character,
    // as a command key is matched when pressed.
    if (mods & Qt::ShiftModifier) {
        const Qt::Key own = unshiftedKeyOf(press);
        if (own != Qt::Key_unknown)
            named = own;
    }
    out.kind = PressedKey::Key;
    out.combination = QKeyCombination(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), named);
    return out;
}
