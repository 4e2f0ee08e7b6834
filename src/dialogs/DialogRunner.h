#pragma once
// Modal showing of the small dialogs that the main window opens. Tests put
// a runner in place to fill in and close a dialog without a modal loop.
#include <functional>

class QDialog;

// Shows dlg modally (or hands it to the test runner) and returns its result.
int ExecDialog(QDialog& dlg);
// Null restores the modal loop.
void setDialogRunner(std::function<int(QDialog&)> runner);
