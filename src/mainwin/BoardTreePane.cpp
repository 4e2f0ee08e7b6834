/*
 * Shows boards, favourites, stored threads and fetched logs as four tabbed trees, and opens a
 * board when the user picks one. The board tree depends on the current net's BoardLines, where the
 * object of a line is its tree node and the text holds the name, a tab, and then a URL for a board
 * or an open flag for a category. Activated nodes, the network menu and the button bar all lead to
 * openBoardNode, which finds the URL and passes it to openUrl. Opening or closing a category
 * writes its flag back into the same lines. Without a current net these lookups find nothing.
 */
#include "mainwin/BoardTreePane.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "mainwin/BoardButtonBar.h"
#include "model/TCh2Net.h"
#include "model/TCh2Object.h"
#include "platform/Sjis.h"
#include "shared/MessageBox.h"
#include "shared/Settings.h"
#include "shared/TextHelpers.h"

namespace {

constexpr int kImageOpen = 2;
constexpr int kImageClosed = 4;

// The page owns both the tree and the layout that stretches the tree over it.
QTreeWidget* makeTree(QWidget* page, const char* name)
{
    auto* tree = new QTreeWidget(page);
    tree->setObjectName(QLatin1String(name));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);
    return tree;
}

QWidget* makePage(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QLatin1String(name));
    pages->addTab(page, caption);
    return page;
}

}  // namespace

BoardTreePane::BoardTreePane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmA"));
    Pgc = new QTabWidget(this);
    Pgc->setObjectName(QStringLiteral("Pgc"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Pgc);

    TabBoard = makePage(Pgc, "TabBoard", QStringLiteral("板一覧"));
    TabBookmark = makePage(Pgc, "TabBookmark", QStringLiteral("お気に入り"));
    TabStore = makePage(Pgc, "TabStore", QStringLiteral("スレッド倉庫"));
    TabGetThre = makePage(Pgc, "TabGetThre", QStringLiteral("既得スレッド"));
    TreBoard = makeTree(TabBoard, "TreBoard");
    TreBookmark = makeTree(TabBookmark, "TreBookmark");
    TreStore = makeTree(TabStore, "TreStore");
    TreGetThre = makeTree(TabGetThre, "TreGetThre");
    MnuNowNet = new QMenu(this);
    MnuNowNet->setObjectName(QStringLiteral("MnuNowNet"));

    // Each wrapper takes its widget at construction, so the trees and the menu have to exist by
    // now.
    boardTree_ = std::make_unique<TreeWidgetUi>(TreBoard);
    bookmarkTree_ = std::make_unique<TreeWidgetUi>(TreBookmark);
    storeTree_ = std::make_unique<TreeWidgetUi>(TreStore);
    logTree_ = std::make_unique<TreeWidgetUi>(TreGetThre);
    networkMenu_ = std::make_unique<MenuWidgetUi>(MnuNowNet);

    // NewTabOpen on with Shift held passes 0, and off with Shift held passes 1. Without Ch2Obj the
    // call does nothing.
    openUrl = [](const std::string& url) {
        if (!Ch2Obj)
            return;
        // Shift turns the new-tab setting around.
        bool newTab = Cfg.Frm_B.NewTabOpen;
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
            newTab = !newTab;
        Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), false, false);
    };
    // Only entries with tag 1 are treated as boards; the others are ignored here.
    networkMenu_->onTriggered = [this](const std::string& caption, int tag) {
        if (tag == 1)
            openBoardByCaption(caption);
    };

    connect(TreBoard, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { TreBoardItemActivated(item); });
    connect(TreBoard, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { TreBoardExpanded(item); });
    connect(TreBoard, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { TreBoardCollapsed(item); });
    // Folders of the favourites and the store show whether they are open.
    for (TreeWidgetUi* ui : {bookmarkTree_.get(), storeTree_.get()}) {
        connect(ui->widget(), &QTreeWidget::itemExpanded, this, [ui](QTreeWidgetItem* item) {
            // While the wrapper's handlers are switched off, opening or closing a folder leaves
            // its image alone.
            if (ui->handlersEnabled())
                ui->setNodeImage(item, kImageOpen, kImageOpen);
        });
        connect(ui->widget(), &QTreeWidget::itemCollapsed, this, [ui](QTreeWidgetItem* item) {
            if (ui->handlersEnabled())
                ui->setNodeImage(item, kImageClosed, kImageClosed);
        });
    }
    // Adding the first tab already changes the current index. Connected this late, PgcChange hears
    // only the changes after construction.
    connect(Pgc, &QTabWidget::currentChanged, this, [this](int index) { PgcChange(index); });
}

// Members are destroyed before the QWidget base deletes its children, so the wrappers go while
// their trees still exist.
BoardTreePane::~BoardTreePane() = default;

void BoardTreePane::setIconProvider(const TreeIconProvider& icons)
{
    for (TreeWidgetUi* ui : {boardTree_.get(), bookmarkTree_.get(), storeTree_.get(), logTree_.get()})
        ui->setIconProvider(icons);
    networkMenu_->setIconProvider(icons);
}

TCh2Net* BoardTreePane::currentNet() const
{
    return Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
}

std::string BoardTreePane::boardUrlOf(QTreeWidgetItem* node) const
{
    TCh2Net* net = currentNet();
    // A node without a parent is a category and has no URL; its line holds the open flag instead.
    if (!net || !node || !node->parent())
        return {};
    for (int i = 0; i < net->BoardLines.count(); ++i) {
        // Compared by node and not by name, so boards with the same name in two categories keep
        // their own URLs.
        if (net->BoardLines.object(i) == node)
            return ExtractField(net->BoardLines[i], "\t", 1);
    }
    return {};
}

// True means that a URL was found and handed to openUrl, not that the board has loaded.
bool BoardTreePane::openBoardNode(QTreeWidgetItem* node)
{
    const std::string url = boardUrlOf(node);
    if (url.empty() || !openUrl)
        return false;
    openUrl(url);
    return true;
}

bool BoardTreePane::openBoardByName(const std::string& category, const std::string& board)
{
    for (int i = 0; i < TreBoard->topLevelItemCount(); ++i) {
        QTreeWidgetItem* cat = TreBoard->topLevelItem(i);
        if (TreeWidgetUi::sjisText(cat) != category)
            continue;
        for (int k = 0; k < cat->childCount(); ++k) {
            if (TreeWidgetUi::sjisText(cat->child(k)) == board)
                return openBoardNode(cat->child(k));
        }
        // Only the first category with this name is searched; a later one of the same name is not
        // tried.
        return false;
    }
    return false;
}

bool BoardTreePane::openBoardByCaption(const std::string& caption)
{
    // Walks the whole tree from the top, and the first node with this caption decides. A board
    // name found in two categories therefore opens the upper one; openBoardByName can tell them
    // apart.
    for (QTreeWidgetItemIterator it(TreBoard); *it; ++it) {
        if (TreeWidgetUi::sjisText(*it) == caption)
            return openBoardNode(*it);
    }
    return false;
}

void BoardTreePane::TreBoardItemActivated(QTreeWidgetItem* item)
{
    openBoardNode(item);
}

void BoardTreePane::TreBoardExpanding(QTreeWidgetItem* item)
{
    // With one category open at a time, the others close first.
    if (!Cfg.Frm_A.OneOpen || item->parent())
        return;
    for (int i = 0; i < TreBoard->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = TreBoard->topLevelItem(i);
        if (other != item && other->isExpanded())
            other->setExpanded(false);
    }
}

void BoardTreePane::TreBoardExpanded(QTreeWidgetItem* item)
{
    // With the handlers switched off, neither the other categories nor the stored flags are
    // touched.
    if (!boardTree_->handlersEnabled())
        return;
    TreBoardExpanding(item);
    storeCategoryFlag(item, true, "Aペインエラー(TFrmA::TreBoardExpanded)");
}

void BoardTreePane::TreBoardCollapsed(QTreeWidgetItem* item)
{
    if (!boardTree_->handlersEnabled())
        return;
    storeCategoryFlag(item, false, "Aペインエラー(TreBoardCollapsed)");
}

// Records a category's state as 0 for open and 1 for closed: opening 【News】 turns its line from
// "【News】\t1" into "【News】\t0". The image changes even when there is no net to keep the flag.
void BoardTreePane::storeCategoryFlag(QTreeWidgetItem* item, bool expanded, const char* errorText)
{
    if (item->parent())
        return;
    boardTree_->setNodeImage(item, expanded ? kImageOpen : kImageClosed, expanded ? kImageOpen : kImageClosed);
    TCh2Net* net = currentNet();
    if (!net)
        return;
    static const std::string closeBracket = utf8ToSjis("】");
    for (int i = 0; i < net->BoardLines.count(); ++i) {
        if (net->BoardLines.object(i) != item)
            continue;
        // A reference, so the assignment below changes the net's own list.
        std::string& line = net->BoardLines[i];
        // A line without a tab is taken whole as the name, because find then returns npos.
        const std::string name = line.substr(0, line.find('\t'));
        // A category name contains this bracket. A line without it is reported and left untouched,
        // since writing the flag would replace everything after its first tab.
        if (name.find(closeBracket) == std::string::npos) {
            ShowMessageBox("", utf8ToSjis(errorText));
            return;
        }
        line = name + (expanded ? "\t0" : "\t1");
        return;
    }
}

void BoardTreePane::PgcChange(int index)
{
    // The log list is filled only when its tab comes to the front, and again at each return to it.
    // With no tab at all the index is -1, widget() gives null and nothing happens.
    if (Pgc->widget(index) != TabGetThre)
        return;
    if (TCh2Net* net = currentNet())
        net->ShowLogList(logTree_.get(), logList_);
}

BoardTreePane* installBoardTreePane(QMainWindow* window, QDockWidget* dock)
{
    QWidget* holder = dock->widget();
    // A widget or vertical layout already in the dock is kept, and the pane is added below what is
    // there.
    if (!holder) {
        holder = new QWidget(dock);
        dock->setWidget(holder);
    }
    auto* layout = qobject_cast<QVBoxLayout*>(holder->layout());
    if (!layout) {
        layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* pane = new BoardTreePane(holder);
    layout->addWidget(pane);

    auto* bar = new BoardButtonBar(window);
    bar->setNetworkMenu(pane->MnuNowNet);
    // The bar belongs to the window and the pane to the dock's widget, while this keeps a bare
    // pointer: the bar must not call it once the pane is gone.
    bar->onOpenBoard = [pane](const std::string& category, const std::string& board) {
        pane->openBoardByName(category, board);
    };
    window->addToolBar(Qt::TopToolBarArea, bar);
    return pane;
}
