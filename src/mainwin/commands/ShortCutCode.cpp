/*
 * Translates command keys between 16-bit codes, Qt key sequences and text. Letters, digits and
 * function keys are worked out by offset and the rest looked up in kNamedKeys, which serves both
 * directions. The text functions go through the key sequence, so a key that has no translation
 * there ends as empty text or 0.
 */
#include "mainwin/commands/ShortCutCode.h"

#include <QString>
#include <array>
#include <utility>

namespace {

// Virtual keys whose Qt key is not their own code.
constexpr std::array<std::pair<uint8_t, int>, 38> kNamedKeys{{
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},     {0x1B, Qt::Key_Escape},   {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},    {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},     {0x28, Qt::Key_Down},     {0x2C, Qt::Key_Print},
    {0x2D, Qt::Key_Insert},    {0x2E, Qt::Key_Delete},   {0x6A, Qt::Key_Asterisk},
    {0x6B, Qt::Key_Plus},      {0x6D, Qt::Key_Minus},    {0x6E, Qt::Key_Period},
    {0x6F, Qt::Key_Slash},     {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},     {0xBD, Qt::Key_Minus},    {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},     {0xC0, Qt::Key_QuoteLeft}, {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
    {0x90, Qt::Key_NumLock},   {0x91, Qt::Key_ScrollLock}, {0x14, Qt::Key_CapsLock},
    {0x5D, Qt::Key_Menu},      {0x03, Qt::Key_Cancel},
}};

// Keypad keys among the named ones: they carry the keypad modifier in Qt.
bool isKeypadVk(uint8_t vk) { return (vk >= 0x60 && vk <= 0x6F); }

// Qt key (without modifiers) of a virtual key; 0 when none.
int qtKeyOfVk(uint8_t vk) {
    // Qt gives these keys the same ASCII values, so the code passes through unchanged.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    if (vk >= 0x60 && vk <= 0x69) return Qt::Key_0 + (vk - 0x60);  // keypad digits
    // F1 to F24 are consecutive on both sides: 0x7B is 11 past 0x70 and gives F12.
    if (vk >= 0x70 && vk <= 0x87) return Qt::Key_F1 + (vk - 0x70);
    for (const auto& [v, k] : kNamedKeys)
        if (v == vk) return k;
    return 0;
}

// Virtual key of a Qt key; 0 when none. Keypad keys map to the keypad codes.
uint8_t vkOfQtKey(int key, bool keypad) {
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key >= 'A' && key <= 'Z') return static_cast<uint8_t>(key);
    // The flag alone tells the two rows apart: Key_5 gives 0x65 from the keypad, 0x35 otherwise.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<uint8_t>(keypad ? 0x60 + (key - Qt::Key_0) : key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint8_t>(0x70 + (key - Qt::Key_F1));
    // Enter and Return share one code, so a stored Enter comes back as Return.
    if (key == Qt::Key_Enter) return 0x0D;
    // Qt reports Shift+Tab as Backtab; Shift itself is added from the modifiers by the caller.
    if (key == Qt::Key_Backtab) return 0x09;
    // Minus, Period and Slash stand in the table twice. This pass takes the entry on the right
    // side: Minus gives 0x6D with the keypad flag and 0xBD without.
    for (const auto& [v, k] : kNamedKeys)
        if (k == key && isKeypadVk(v) == keypad) return v;
    // Keys listed on one side only are taken whatever the flag says: Plus without the keypad
    // modifier still gives 0x6B.
    for (const auto& [v, k] : kNamedKeys)
        if (k == key) return v;
    return 0;
}

}  // namespace

QKeySequence shortCutToKeySequence(uint16_t code) {
    const uint8_t vk = code & 0xFF;
    const int key = qtKeyOfVk(vk);
    if (key == 0) return {};
    Qt::KeyboardModifiers mods;
    if (code & kShortCutShift) mods |= Qt::ShiftModifier;
    if (code & kShortCutCtrl) mods |= Qt::ControlModifier;
    if (code & kShortCutAlt) mods |= Qt::AltModifier;
    // Without this, 0x65 and 0x35 would give the same sequence, and the way back could not return
    // 0x65.
    if (isKeypadVk(vk)) mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

uint16_t keySequenceToShortCut(const QKeySequence& keys) {
    if (keys.isEmpty()) return 0;
    const QKeyCombination chord = keys[0];
    const Qt::KeyboardModifiers mods = chord.keyboardModifiers();
    // The code has no bit for Meta; leaving it out silently would turn Meta+A into plain A.
    if (mods & Qt::MetaModifier) return 0;
    const uint8_t vk = vkOfQtKey(chord.key(), mods & Qt::KeypadModifier);
    if (vk == 0) return 0;
    uint16_t code = vk;
    if (mods & Qt::ShiftModifier) code |= kShortCutShift;
    if (mods & Qt::ControlModifier) code |= kShortCutCtrl;
    if (mods & Qt::AltModifier) code |= kShortCutAlt;
    return code;
}

std::string shortCutToText(uint16_t code) {
    return shortCutToKeySequence(code).toString(QKeySequence::NativeText).toStdString();
}

uint16_t textToShortCut(std::string_view text) {
    if (text.empty()) return 0;
    // Reads the portable spelling, while shortCutToText writes the native one, so its output need
    // not read back where the two differ.
    return keySequenceToShortCut(
        QKeySequence::fromString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                 QKeySequence::PortableText));
}
