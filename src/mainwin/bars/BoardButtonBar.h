#pragma once
// The board bar: a tool bar whose first button drops down the network menu,
// then a separator, then the user's board buttons. A category button drops
// down the boards of its category; a board button opens its board. The model
// rebuilds it whole through BoardBarUi (TCh2Net::ShowBoardButtons).
//
// Each board or category button carries its hint, "CATEGORY-NAME", which is
// what a click hands on. A button's menu ("削除(&D)") deletes it; pressing
// the right button on it and letting go over another button moves it just
// after that one. The bar only reports these; the owner rewrites the
// network's mybutton.txt and rebuilds the bar.
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "model/objects/ModelUi.h"

class QFrame;
class QMenu;

class BoardButtonBar : public QToolBar, public BoardBarUi {
    Q_OBJECT
public:
    explicit BoardButtonBar(QWidget* parent = nullptr);

    // The menu the network button drops down (not owned).
    void setNetworkMenu(QMenu* menu) { networkMenu_ = menu; }
    // A board button or an item of a category button's menu was clicked:
    // its hint (Shift_JIS) and the button or item itself, whose hint may be
    // changed with setHintOf.
    std::function<void(const std::string& hint, QObject* sender)> onButtonClick;
    // "削除(&D)" on a button: its caption (Shift_JIS).
    std::function<void(const std::string& caption)> onDeleteButton;
    // A button was moved: the board buttons' captions (Shift_JIS) in their
    // new order, the network button left out.
    std::function<void(const std::vector<std::string>& captions)> onOrderChanged;

    // The buttons from the left, separators included.
    QList<QAction*> buttonActions() const { return actions(); }
    // The tool button that shows action (null for a separator).
    QToolButton* buttonOf(QAction* action) const;
    // The board and category buttons from the left (not the network button).
    std::vector<QToolButton*> boardButtons() const;
    // The hint a button or drop-down item hands on (Shift_JIS).
    static std::string hintOf(const QObject* item);
    static void setHintOf(QObject* item, const std::string& hint);
    // The Shift_JIS caption of a board button.
    static std::string captionOf(const QObject* button);

    // The buttons' menu and its one item; ButtonMenuOwner is the button it
    // was opened on.
    QMenu* PmnBoardButControl = nullptr;
    QAction* MnuBoardButControlDelete = nullptr;
    QPointer<QToolButton> ButtonMenuOwner;

    // A button being moved with the right mouse button.
    bool ButtonDragging = false;
    QPointer<QToolButton> DragButton;
    QRect DragFrame;  // in the bar's coordinates, drawn as a red frame
    int DragStartX = 0;
    int DragStartY = 0;

    // BoardBarUi
    void beginUpdate() override;
    void endUpdate() override;
    void clearButtons() override;
    void insertBoardButton(const std::string& category, const std::string& caption, const std::string& hint,
                           int level, const std::vector<BoardButtonItem>& items) override;
    void insertSeparator() override;
    void insertNetworkButton(const std::string& name) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void insertInFront(QWidget* widget);
    void BoardButtonMouseDown(QToolButton* button, const QPoint& globalPos);
    void BoardButtonMouseMove(const QPoint& globalPos);
    void BoardButtonMouseUp(const QPoint& globalPos);
    void MnuBoardButControlDeleteClick();

    QMenu* networkMenu_ = nullptr;
    QToolButton* networkButton_ = nullptr;
    QFrame* dragFrame_ = nullptr;
    bool dragMoved_ = false;
    // Between beginUpdate and endUpdate the buttons put in front wait here,
    // the latest last (a null stands for a separator), and go on the bar in
    // one pass: putting each in front at once costs the whole bar each time.
    int updating_ = 0;
    std::vector<QWidget*> pendingFront_;
    void placePending();
};
