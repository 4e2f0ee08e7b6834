// The thread view's smaller windows run from the main window's commands: the
// browser-crasher list.
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Object.h"
#include "platform/Sjis.h"
#include "shared/StatusText.h"
#include "view/render/RenderContext.h"
#include "view/thread/TDlgBrocraList.h"

void MainCommands::ActThreadAddBrocraExecute()
{
    if (!Ch2Obj) {
        SetStatusText(utf8ToSjis("ブラクラリストはまだ読み込まれていません。"), StatusPaneMain, 0, false);
        return;
    }
    TDlgBrocraList dlg(&w_, Ch2Obj->BrocraLines, [] { return Ch2Obj && Ch2Obj->SaveLists(3); });
    dlg.exec();
    // The list changes in memory at once, whether or not it was saved:
    // every rendering from now on goes by it.
    refreshRenderContext();
}
