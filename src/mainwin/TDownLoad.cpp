/*
 * Queues start-up work on an object's event loop, passes status text on, and decides whether the
 * main board list counts as missing.
 */
#include "mainwin/TDownLoad.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <sys/stat.h>

#include "model/ModelHelpers.h"
#include "model/ModelTexts.h"
#include "model/TCh2Net.h"
#include "model/TCh2Object.h"
#include "shared/Settings.h"
#include "shared/StatusText.h"

void TDownLoad::Start(QObject* context, std::function<void()> runStartup)
{
    QPointer<QObject> guard(context);
    // Queued, so fn waits for the event loop even when Start is called from the context's own
    // thread.
    QMetaObject::invokeMethod(
        context,
        [guard, fn = std::move(runStartup)] {
            if (guard)
                fn();
        },
        Qt::QueuedConnection);
}

void TDownLoad::ShowStatus(const std::string& text, int pane, bool refresh, int progress)
{
    SetStatusText(text, pane, progress, refresh);
}

bool mainBoardListMissing(const TCh2Object& root)
{
    const std::string& name = ModelText::MainNetName();
    struct stat st {};
    const std::string file = Cfg.ConfPath + netFolderName(name) + "/board.txt";
    // A folder named board.txt counts as missing too; a real file still needs enough loaded lines.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    const TCh2Net* net = root.FindNetByName(name);
    return !net || net->BoardLines.count() < kMinBoardListLines;
}
