/*
 * Hands text to Qt's clipboard by way of sjisToQString, and reads Ctrl and Shift from the modifier
 * state that Qt keeps from the events it has received.
 */
#include "platform/desktop/DesktopInput.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/text/Sjis.h"

void copyToClipboard(const std::string& sjisText)
{
    if (sjisText.empty())
        return;
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(sjisToQString(sjisText));
}

bool ctrlHeld()
{
    return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
}

bool shiftHeld()
{
    return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
}
