#include "mainwin/window/StartNotices.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Shown on the screen: neither hidden nor minimised.
bool up(const QWidget* w) { return w && w->isVisible() && !w->isMinimized(); }

void giveKeysTo(QWidget* w)
{
    w->raise();
    w->activateWindow();
}

}  // namespace

StartNotices::StartNotices(QWidget* window) : QObject(window), window_(window) {}

void StartNotices::add(QWidget* notice)
{
    if (over_ || !notice)
        return;
    prune();
    notices_.emplace_back(notice);
    notice->installEventFilter(this);
}

QWidget* StartNotices::newest()
{
    if (over_)
        return nullptr;
    prune();
    return notices_.empty() ? nullptr : notices_.back().data();
}

void StartNotices::startWorkDone()
{
    if (over_)
        return;
    workDone_ = true;
    passKeys();
}

void StartNotices::passKeys(const QWidget* closing)
{
    if (over_)
        return;
    prune();
    // The keys are passed on only from where a notice or the start left
    // them: a window of the program the reader went to keeps them.
    const QWidget* active = QApplication::activeWindow();
    const bool ours = !active || active == window_ || active == closing ||
                      std::any_of(notices_.begin(), notices_.end(),
                                  [active](const QPointer<QWidget>& n) { return n.data() == active; });
    if (!notices_.empty()) {
        if (ours && !QApplication::activeModalWidget())
            giveKeysTo(notices_.back());
        return;
    }
    if (!workDone_)
        return;  // the start puts them itself at its end
    over_ = true;
    if (ours && closing && window_->isVisible())
        window_->activateWindow();
}

void StartNotices::stop()
{
    over_ = true;
    for (const QPointer<QWidget>& n : notices_)
        if (n)
            n->removeEventFilter(this);
    notices_.clear();
}

bool StartNotices::eventFilter(QObject* watched, QEvent* event)
{
    // Closed (or minimised, which sends the same event): the keys go on.
    if (event->type() == QEvent::Hide && !over_) {
        auto* closing = qobject_cast<QWidget*>(watched);
        if (closing && closing->isWindow()) {
            closing->removeEventFilter(this);
            notices_.erase(std::remove_if(notices_.begin(), notices_.end(),
                                          [closing](const QPointer<QWidget>& n) { return n.data() == closing; }),
                           notices_.end());
            passKeys(closing);
        }
    }
    return QObject::eventFilter(watched, event);
}

void StartNotices::prune()
{
    notices_.erase(std::remove_if(notices_.begin(), notices_.end(), [](const QPointer<QWidget>& n) { return !up(n); }),
                   notices_.end());
}
