#include "mainwin/bars/BoardButtonBar.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "mainwin/panes/TreeWidgetUi.h"
#include "platform/Sjis.h"

BoardButtonBar::BoardButtonBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("TlbBoard"));
    setWindowTitle(QStringLiteral("板ボタン"));
}

QToolButton* BoardButtonBar::buttonOf(QAction* action) const
{
    return qobject_cast<QToolButton*>(widgetForAction(action));
}

void BoardButtonBar::beginUpdate()
{
    setUpdatesEnabled(false);
}

void BoardButtonBar::endUpdate()
{
    setUpdatesEnabled(true);
}

void BoardButtonBar::clearButtons()
{
    // The buttons own their drop-down menus; the network menu is not theirs.
    for (QAction* a : actions()) {
        removeAction(a);
        a->deleteLater();
    }
}

void BoardButtonBar::insertInFront(QWidget* widget)
{
    const QList<QAction*> current = actions();
    if (current.isEmpty())
        addWidget(widget);
    else
        insertWidget(current.front(), widget);
}

void BoardButtonBar::insertBoardButton(const std::string& category, const std::string& caption,
                                       const std::string& hint, int level,
                                       const std::vector<BoardButtonItem>& items)
{
    auto* button = new QToolButton(this);
    button->setText(menuCaption(caption));
    button->setToolTip(sjisToQString(hint));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (level == 0) {
        auto* menu = new QMenu(button);
        for (const BoardButtonItem& item : items) {
            QAction* a = menu->addAction(menuCaption(item.caption));
            a->setToolTip(sjisToQString(item.hint));
            const std::string board = item.caption;
            connect(a, &QAction::triggered, this, [this, category, board] {
                if (onOpenBoard)
                    onOpenBoard(category, board);
            });
        }
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    } else {
        connect(button, &QToolButton::clicked, this, [this, category, caption] {
            if (onOpenBoard)
                onOpenBoard(category, caption);
        });
    }
    insertInFront(button);
}

void BoardButtonBar::insertSeparator()
{
    const QList<QAction*> current = actions();
    if (current.isEmpty())
        addSeparator();
    else
        QToolBar::insertSeparator(current.front());
}

void BoardButtonBar::insertNetworkButton(const std::string& name)
{
    auto* button = new QToolButton(this);
    button->setText(menuCaption(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (networkMenu_) {
        button->setMenu(networkMenu_);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    insertInFront(button);
}
