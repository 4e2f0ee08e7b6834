#pragma once
// The mouse wheel over the panes' page controls and lists: over a tab strip
// it turns the pages, over a list or tree that lacks the focus it first
// gives it the focus.
class QTabWidget;
class QWidget;

// Activates the next page whose tab is visible (forward) or the previous
// one, wrapping around at both ends. False, and nothing changes, when no
// other page has a visible tab.
bool stepToVisibleTab(QTabWidget* tabs, bool forward);

// A view that can take the focus and does not have it takes it; true when
// it did, and the wheel is then spent on that. The next turn scrolls it.
bool focusOnWheel(QWidget* view);
