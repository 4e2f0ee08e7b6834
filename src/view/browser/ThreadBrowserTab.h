#pragma once
// A thread tab as the thread view sees it: the model's ThreadTab together
// with the browser the tab writes into.
//
// The pane keeps each tab in a shared_ptr. A display worker holds a
// weak_ptr and locks it only inside its main-thread steps: a tab closed
// while the worker runs is then simply gone for it (the lock fails), and a
// tab it has locked stays whole until the step returns, even when the step
// lets the application handle events and the user closes the tab meanwhile.
// closed() tells the worker that the tab left the pane.
#include "model/objects/ModelUi.h"

class Browser;

class ThreadBrowserTab : public ThreadTab {
public:
    // The tab's browser; never null while the tab is open.
    virtual Browser* browser() const = 0;
    // True once the tab has been closed (it may still be alive for a step
    // that holds it).
    virtual bool closed() const = 0;
    // A display run has ended that showed, in this tab, a thread the tab did
    // not show before: whatever the pane lists of the tab's thread is stale.
    virtual void shownAnotherThread() {}
};
