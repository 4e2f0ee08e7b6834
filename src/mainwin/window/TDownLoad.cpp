#include "mainwin/window/TDownLoad.h"

#include <QMetaObject>
#include <QObject>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "shared/settings/Settings.h"

namespace {

// Waits for the window's first paint, then queues the start-up work behind
// it. A queued call alone is delivered before the window system's first
// expose, so browser views and restored tabs would be made before anything
// is on screen.
class FirstPaintWaiter : public QObject {
public:
    FirstPaintWaiter(QWidget* window, std::function<void()> fn) : QObject(window), fn_(std::move(fn))
    {
        window->installEventFilter(this);
        // A window that is never painted (minimised at start, no display)
        // still gets its start-up work.
        QTimer::singleShot(TDownLoad::kNoPaintFallbackMs, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent())
            QMetaObject::invokeMethod(this, [this] { fire(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void fire()
    {
        if (!fn_)
            return;
        parent()->removeEventFilter(this);
        std::function<void()> fn = std::move(fn_);
        fn_ = nullptr;
        deleteLater();
        fn();
    }

    std::function<void()> fn_;
};

}  // namespace

void TDownLoad::Start(QObject* context, std::function<void()> runStartup)
{
    auto* window = qobject_cast<QWidget*>(context);
    if (window && window->isVisible()) {
        new FirstPaintWaiter(window, std::move(runStartup));  // owned by the window
        return;
    }
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, fn = std::move(runStartup)] {
            if (guard)
                fn();
        },
        Qt::QueuedConnection);
}

bool mainBoardListMissing(const TCh2Object& root)
{
    const std::string& name = ModelText::MainNetName();
    struct stat st {};
    const std::string file = Cfg.ConfPath + netFolderName(name) + "/board.txt";
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    const TCh2Net* net = root.FindNetByName(name);
    return !net || net->BoardLines.count() < kMinBoardListLines;
}
