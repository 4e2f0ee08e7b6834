/*
 * Picks the tab or view that a turn of the wheel acts on, and tells the caller by the result
 * whether anything changed.
 */
#include "mainwin/panes/PaneWheel.h"

#include <QTabWidget>
#include <QWidget>

bool stepToVisibleTab(QTabWidget* tabs, bool forward)
{
    const int n = tabs->count();
    const int start = tabs->currentIndex();
    if (n < 2 || start < 0)
        return false;
    for (int step = 1; step < n; ++step) {
        // Adding n keeps the backward sum from going negative: with 4 tabs, start 0 and step 1
        // give 3.
        const int i = forward ? (start + step) % n : (start - step + n) % n;
        if (tabs->isTabVisible(i)) {
            tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool focusOnWheel(QWidget* view)
{
    if (!view || view->hasFocus() || view->focusPolicy() == Qt::NoFocus || !view->isEnabled())
        return false;
    view->setFocus(Qt::MouseFocusReason);
    return true;
}
