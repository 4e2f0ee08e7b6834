#pragma once
// The notices a start shows over the main window (what the last run kept of
// its compose windows, the report of the board-list refresh, a new version,
// a box that asks or tells) are read and closed by keys, one at a time: the
// newest one up has the keys, and as it closes the one shown before it
// takes them; the main window has them again only once none is up. A box
// the start-up work asks or tells by takes them itself, standing over the
// newest notice, which takes them back once the box is answered.
//
// Notices are gathered from the window's making until the start-up work
// has ended and the last of its notices has closed: a window shown after
// that is no notice of the start, and comes up as any window does.
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

class StartNotices : public QObject {
public:
    // window: the main window, which has the keys once no notice is up.
    explicit StartNotices(QWidget* window);

    // A window the start shows: a notice of the start while they are
    // gathered, else nothing.
    void add(QWidget* notice);
    // While the start-up work runs, the newest of its notices still up: a
    // box the work shows stands over it. Null when none is, and after it.
    QWidget* boxOwner();
    // A box the start-up work showed has been answered: the newest notice
    // still up takes the keys back.
    void boxAnswered();
    // The start-up work has ended: the keys go to the newest notice still
    // up. With none up, the start's notices are over.
    void startWorkDone();
    // The window closes: nothing is gathered or passed any more.
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A notice went: the keys it had go to the newest one still up, or,
    // once the start-up work has ended and none is, to the main window.
    void noticeClosed(const QWidget* closing);
    void prune();

    QWidget* window_;
    std::vector<QPointer<QWidget>> notices_;
    bool workDone_ = false;
    bool over_ = false;
};
