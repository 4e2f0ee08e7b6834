// The thread view's smaller windows run from the main window's commands: the
// browser-crasher list and the related-keyword window.
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/TFrmMain.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/StatusText.h"
#include "view/render/RenderContext.h"
#include "view/browser/Browser.h"
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TDlgKeyword.h"
#include "view/thread/TFrmC.h"

#include <QDockWidget>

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

void MainCommands::ActThreadKeywordExecute()
{
    TFrmC* c = w_.PaneC;
    if (!w_.FrmC->isVisible() || c->pageCount() == 0)
        return;
    if (w_.KeywordWindow) {
        // Open: the command closes it (it deletes itself).
        w_.KeywordWindow->close();
        w_.KeywordWindow = nullptr;
        return;
    }
    // It belongs to the main window, which it stays above.
    auto* window = new TDlgKeyword([c] { return c->newBrowser(); }, &w_);
    w_.KeywordWindow = window;
    TFrmMain& w = w_;
    window->onRefresh = [&w, window] {
        TCh2Thread* thread = w.PaneC ? w.PaneC->GetActiveThread() : nullptr;
        if (!thread)
            return;
        const std::string board = thread->Board ? thread->Board->Name : std::string();
        window->ShowKeywords("[" + board + "]" + thread->Title, thread->GetUrl(0, true));
    };
    window->onClosed = [&w] { w.Commands->updateStates(); };
    window->show();
    window->onRefresh();
}
