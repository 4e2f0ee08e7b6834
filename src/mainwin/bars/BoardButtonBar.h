#pragma once
// The board bar: a tool bar whose first button drops down the network menu,
// then a separator, then the user's board buttons. A category button drops
// down the boards of its category; a board button opens its board. The model
// rebuilds it whole through BoardBarUi (TCh2Net::ShowBoardButtons).
#include <QToolBar>

#include <functional>
#include <string>

#include "model/objects/ModelUi.h"

class QMenu;
class QToolButton;

class BoardButtonBar : public QToolBar, public BoardBarUi {
    Q_OBJECT
public:
    explicit BoardButtonBar(QWidget* parent = nullptr);

    // The menu the network button drops down (not owned).
    void setNetworkMenu(QMenu* menu) { networkMenu_ = menu; }
    // Opens the board named by a button or a drop-down item: its category
    // and its name, both Shift_JIS.
    std::function<void(const std::string& category, const std::string& board)> onOpenBoard;

    // The buttons from the left, separators included.
    QList<QAction*> buttonActions() const { return actions(); }
    // The tool button that shows action (null for a separator).
    QToolButton* buttonOf(QAction* action) const;

    // BoardBarUi
    void beginUpdate() override;
    void endUpdate() override;
    void clearButtons() override;
    void insertBoardButton(const std::string& category, const std::string& caption, const std::string& hint,
                           int level, const std::vector<BoardButtonItem>& items) override;
    void insertSeparator() override;
    void insertNetworkButton(const std::string& name) override;

private:
    void insertInFront(QWidget* widget);

    QMenu* networkMenu_ = nullptr;
};
