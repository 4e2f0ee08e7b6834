#pragma once
// What the command-state update reads of the main window: the snapshot that
// ActManagerUpdate and AcmSubUpdate turn into enabled, visible and marked
// commands.
//
// MakeCommandContext takes it from the model root and the panes as they are
// now. Every source may be missing (a pane not made, no model yet): what it
// would tell then reads as "not showing" or "nothing selected". The panes
// need no main window around them, so the snapshot can be checked against
// panes made on their own.
#include "mainwin/commands/CommandState.h"

class BoardTreePane;
class QDockWidget;
class TCh2Object;
class TFrmB;
class TFrmC;

struct CommandSources {
    const TCh2Object* model = nullptr;
    // The docks that hold the four panes; a pane shows while its dock does.
    // Without a dock the pane widget's own visibility counts.
    const QDockWidget* FrmA = nullptr;
    const QDockWidget* FrmB = nullptr;
    const QDockWidget* FrmC = nullptr;
    const QDockWidget* FrmD = nullptr;
    const BoardTreePane* boardTree = nullptr;
    const TFrmB* threadLists = nullptr;
    const TFrmC* viewer = nullptr;
    // The related-keyword window is open.
    bool keywordWindowOpen = false;
};

CommandContext MakeCommandContext(const CommandSources& sources);
