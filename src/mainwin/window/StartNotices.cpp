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

QWidget* StartNotices::boxOwner()
{
    if (over_ || workDone_)
        return nullptr;
    prune();
    return notices_.empty() ? nullptr : notices_.back().data();
}

void StartNotices::boxAnswered()
{
    if (over_ || workDone_)
        return;
    prune();
    if (!notices_.empty() && !QApplication::activeModalWidget())
        giveKeysTo(notices_.back());
}

void StartNotices::startWorkDone()
{
    if (over_)
        return;
    workDone_ = true;
    prune();
    if (notices_.empty()) {
        over_ = true;
        return;
    }
    // From where the start left them (the main window, a box's owner):
    // a window of the program the reader went to meanwhile keeps them.
    const QWidget* active = QApplication::activeWindow();
    const bool ours = !active || active == window_ ||
                      std::any_of(notices_.begin(), notices_.end(),
                                  [active](const QPointer<QWidget>& n) { return n.data() == active; });
    if (ours && !QApplication::activeModalWidget())
        giveKeysTo(notices_.back());
}

void StartNotices::noticeClosed(const QWidget* closing)
{
    prune();
    // Passed on only when the notice that closed had them (closed by its
    // keys or a click on it): the reader who went elsewhere keeps them there.
    const QWidget* active = QApplication::activeWindow();
    const bool hadThem = !active || active == closing;
    if (!notices_.empty()) {
        if (hadThem && !QApplication::activeModalWidget())
            giveKeysTo(notices_.back());
        return;
    }
    if (!workDone_)
        return;  // the start puts them itself at its end
    over_ = true;
    if (hadThem && window_->isVisible())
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
            noticeClosed(closing);
        }
    }
    return QObject::eventFilter(watched, event);
}

void StartNotices::prune()
{
    notices_.erase(std::remove_if(notices_.begin(), notices_.end(), [](const QPointer<QWidget>& n) { return !up(n); }),
                   notices_.end());
}
