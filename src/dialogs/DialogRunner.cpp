/*
 * Routes dialogs through one replaceable runner shared by the whole program, with the dialog's own
 * exec() as fallback.
 */
#include "dialogs/DialogRunner.h"

#include <QDialog>

namespace {
std::function<int(QDialog&)> g_runner;
}

int ExecDialog(QDialog& dlg) { return g_runner ? g_runner(dlg) : dlg.exec(); }

void setDialogRunner(std::function<int(QDialog&)> runner) { g_runner = std::move(runner); }
