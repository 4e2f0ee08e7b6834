/*
 * Shows the model's favourite boards as a list that can be opened, sorted, reordered and swapped
 * for other named lists, and rolls the floating pane up to its caption when the pointer leaves it.
 * A load builds a row item for each shown line of the model and stores it as that line's object,
 * which is how a row finds its line again after sorting. Changes to the lines load the rows again
 * or renumber them. Rolling follows the dock's events: the pane remembers the place and heights it
 * asked for and weighs the sizes the native window reports against them.
 */
#include "mainwin/panes/TFrmD.h"
#include "platform/desktop/DesktopInput.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mainwin/panes/PaneWheel.h"
#include "model/lists/BoardBookmarkLists.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/settings/Settings.h"
#include "view/look/WindowsLook.h"

namespace {


constexpr int kInformationIcon = 0x40;
// SyncPanel falls back to this when the height it has would leave hardly more than the caption.
constexpr int kDefaultFullHeight = 282;
constexpr const char* kListCaption = "Zavel2";

QString q(const std::string& sjis) { return sjisToQString(sjis); }
std::string cell(const QTreeWidgetItem* item, int column) { return qstringToSjis(item->text(column)); }


// Null while there is no model, so callers test it. Besides its text a line carries an object,
// here the row item that shows it, or null when it has no row.
StringList* modelLines() { return Ch2Obj ? &Ch2Obj->BoardBookMarkLines : nullptr; }

// The list file name a menu item carries as its hint.
std::string hintOf(const QAction* item) { return item->data().toByteArray().toStdString(); }

}  // namespace

// Without a dock the pane still lists boards: floating() is then false, and the rolling code
// returns early.
TFrmD::TFrmD(QDockWidget* dock, QWidget* parent) : QWidget(parent), dock_(dock) {
    setObjectName(QStringLiteral("FrmD"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ActionToolBar1 = new QToolBar(QStringLiteral("お気に入り板ツールバー"), this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    layout->addWidget(ActionToolBar1);

    LsvBoardBM = new QTreeWidget(this);
    LsvBoardBM->setObjectName(QStringLiteral("LsvBoardBM"));
    LsvBoardBM->setColumnCount(4);
    LsvBoardBM->setHeaderLabels({QString(), QStringLiteral("No"), QStringLiteral("タイトル"), QStringLiteral("カテゴリ")});
    LsvBoardBM->setRootIsDecorated(false);
    LsvBoardBM->setSelectionMode(QAbstractItemView::SingleSelection);
    LsvBoardBM->setSelectionBehavior(QAbstractItemView::SelectRows);
    LsvBoardBM->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LsvBoardBM->setContextMenuPolicy(Qt::CustomContextMenu);
    LsvBoardBM->header()->setSectionsClickable(true);
    LsvBoardBM->setColumnWidth(0, 18);
    LsvBoardBM->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    LsvBoardBM->setColumnWidth(1, 30);
    LsvBoardBM->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    LsvBoardBM->setColumnWidth(2, 120);
    LsvBoardBM->setColumnWidth(3, 70);
    // Both filters are needed: keys and focus changes arrive at the list itself, wheel turns at
    // its viewport.
    LsvBoardBM->installEventFilter(this);
    LsvBoardBM->viewport()->installEventFilter(this);
    layout->addWidget(LsvBoardBM, 1);

    StbMain = new QLabel(this);
    StbMain->setObjectName(QStringLiteral("StbMain"));
    StbMain->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StbMain->setTextFormat(Qt::PlainText);
    layout->addWidget(StbMain);
    setMinimumHeight(0);

    auto makeAction = [this](const char* name, const char* caption) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    ActOpenBoard = makeAction("ActOpenBoard", "掲示板を開く(&O)");
    ActOpenBoardEX = makeAction("ActOpenBoardEX", "掲示板を新しいタブで開く(&T)");
    ActBrowser = makeAction("ActBrowser", "ブラウザで開く(&B)");
    ActMakeList = makeAction("ActMakeList", "新しいリストを作る(&M)...");
    ActCopyList = makeAction("ActCopyList", "リストを複製する(&C)...");
    ActDeleteList = makeAction("ActDeleteList", "現在のリストを削除する(&D)");
    connect(ActOpenBoard, &QAction::triggered, this, [this] { ActOpenBoardExecute(); });
    connect(ActOpenBoardEX, &QAction::triggered, this, [this] { ActOpenBoardEXExecute(); });
    connect(ActBrowser, &QAction::triggered, this, [this] { ActBrowserExecute(); });
    connect(ActMakeList, &QAction::triggered, this, [this] { ActMakeListExecute(); });
    connect(ActCopyList, &QAction::triggered, this, [this] { ActCopyListExecute(); });
    connect(ActDeleteList, &QAction::triggered, this, [this] { ActDeleteListExecute(); });

    MnuBoardBM = new QMenu(this);
    MnuBoardBM->setObjectName(QStringLiteral("MnuBoardBM"));
    MnuBoardBM->addAction(ActOpenBoard);
    MnuBoardBM->addAction(ActOpenBoardEX);
    MnuBoardBM->addAction(ActBrowser);
    MnuBoardBM->addSeparator();
    MnuListSelect = MnuBoardBM->addMenu(QStringLiteral("リスト(&L)"));
    MnuListSelect->setObjectName(QStringLiteral("MnuListSelect"));
    MnuList = MnuListSelect->addAction(QStringLiteral("&1：デフォルト"));
    MnuList->setObjectName(QStringLiteral("MnuList"));
    MnuList->setCheckable(true);
    // The hint is the file name MnuListClick will load. The size is passed along so the text need
    // not end in a zero byte.
    MnuList->setData(QByteArray(kDefaultBoardBookmarkList.data(), int(kDefaultBoardBookmarkList.size())));
    MnuBoardBM->addAction(ActMakeList);
    MnuBoardBM->addAction(ActCopyList);
    MnuBoardBM->addAction(ActDeleteList);
    // The named lists are looked up each time the submenu opens, so files added or removed
    // meanwhile show correctly.
    connect(MnuListSelect, &QMenu::aboutToShow, this, [this] { MnuListSelectClick(); });
    // Connected to the menu and not to its items, because the items are thrown away and made anew
    // at each opening.
    connect(MnuListSelect, &QMenu::triggered, this, [this](QAction* item) { MnuListClick(item); });

    // A scroll area gives this position in viewport coordinates, hence the mapping through the
    // viewport and not the list.
    connect(LsvBoardBM, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MnuBoardBM->popup(LsvBoardBM->viewport()->mapToGlobal(at)); });
    connect(LsvBoardBM->header(), &QHeaderView::sectionClicked, this, [this](int c) { LsvBoardBMColumnClick(c); });
    connect(LsvBoardBM, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { selectionChanged(item); });
    // MouseAct 0 opens on a single click, 1 on a double click. Both go through the action, so a
    // disabled action opens nothing.
    connect(LsvBoardBM, &QTreeWidget::itemClicked, this, [this] {
        if (Cfg.Frm_D.MouseAct == 0 && rowCount() > 0) ActOpenBoard->trigger();
    });
    connect(LsvBoardBM, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (Cfg.Frm_D.MouseAct == 1 && rowCount() > 0) ActOpenBoard->trigger();
    });

    if (dock_) {
        dock_->installEventFilter(this);
        connect(dock_, &QDockWidget::topLevelChanged, this, [this](bool floats) {
            // Floated by the reader, the pane keeps the place and height it
            // was given; docked, it shows its list.
            if (floats) {
                place_ = dock_->geometry().topLeft();
                placeKnown_ = true;
                FullHeight = dock_->height();
                heightKnown_ = true;
            }
            // Answers still due belong to rolls made before the dock changed state, so they are
            // forgotten and the pane starts out rolled down.
            rollPending_ = false;
            asked_.clear();
            setRolledUp(false);
            // Floating or docking can leave the dock with a different native window, whose sizes
            // must be watched from now on.
            watchNativeWindow();
            // Docking or undocking fills the list again.
            LoadBoardBookmarks();
        });
    }
}

TFrmD::~TFrmD() = default;

bool TFrmD::floating() const { return dock_ && dock_->isFloating(); }

int TFrmD::rowCount() const { return LsvBoardBM->topLevelItemCount(); }

// Null for an index out of range, so row(0) doubles as the test for an empty list.
QTreeWidgetItem* TFrmD::row(int index) const {
    return index >= 0 && index < rowCount() ? LsvBoardBM->topLevelItem(index) : nullptr;
}

// Searches the lines for the one whose object is this item. The result is an index into the
// model's lines, not a row position, and stays right whatever order the rows are sorted in; -1
// when there is none.
int TFrmD::lineOf(const QTreeWidgetItem* item) const {
    const StringList* lines = modelLines();
    return lines && item ? lines->indexOfObject(item) : -1;
}

void TFrmD::selectRow(int index) {
    QTreeWidgetItem* item = row(index);
    if (!item) return;
    LsvBoardBM->setCurrentItem(item);
    LsvBoardBM->scrollToItem(item);
}

// The current item can be deselected and still be current, so it counts only while it is also
// selected.
QTreeWidgetItem* TFrmD::selectedItem() const {
    QTreeWidgetItem* item = LsvBoardBM->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void TFrmD::showStatusOf(const QTreeWidgetItem* item) {
    if (!item) return;
    StbMain->setText(q("[" + cell(item, 3) + "] " + cell(item, 2)));
}

// Runs whenever the current row changes, by the reader or by the code, and passes the row's
// address on. Clearing the list makes the current item null, which is ignored.
void TFrmD::selectionChanged(const QTreeWidgetItem* item) {
    if (!item) return;
    showStatusOf(item);
    const StringList* lines = modelLines();
    const int line = lineOf(item);
    if (line >= 0 && showUrl) showUrl(ParseBoardBookmarkLine((*lines)[line]).url);
}

void TFrmD::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs before the colour and the list settings are read below.
    if (shown) shown();
    QPalette palette = LsvBoardBM->palette();
    palette.setColor(QPalette::Base, windowsColorToQColor(Cfg.Frm_D.BkColor));
    LsvBoardBM->setPalette(palette);
    // Loading does nothing while the pane is hidden, so whatever changed in the meantime is picked
    // up here.
    LoadBoardBookmarks();
}

// Rebuilds all rows from the model's lines. Clearing the list deletes the old items, so the loop
// gives every line a new object, an item or null; a line left out would keep a pointer to a
// deleted item. The first row ends up selected, whichever was before.
void TFrmD::LoadBoardBookmarks() {
    if (!isVisible()) return;
    StringList* lines = modelLines();
    LsvBoardBM->setUpdatesEnabled(false);
    LsvBoardBM->clear();
    if (lines) {
        // With no current network the kind is -1, so without MultiMode just the lines whose kind
        // reads "-1" would show.
        const int currentKind = Ch2Obj->CurrentNet ? Ch2Obj->CurrentNet->Kind : -1;
        const std::string currentKindText = std::to_string(currentKind);
        int shown = 0;
        for (int i = 0; i < lines->count(); ++i) {
            const BoardBookmarkEntry e = ParseBoardBookmarkLine((*lines)[i]);
            // Kinds are compared as text: with current kind 5 a line saying "5" shows and one
            // saying "05" does not.
            if (!Cfg.Frm_D.MultiMode && e.kind != currentKindText) {
                lines->setObject(i, nullptr);
                continue;
            }
            auto* item = new QTreeWidgetItem(LsvBoardBM);
            ++shown;
            char* end = nullptr;
            const long kind = std::strtol(e.kind.c_str(), &end, 10);
            // The whole field must be a number for the row to get an icon; "" and "5a" get none.
            const bool isNumber = !e.kind.empty() && end && *end == '\0';
            if (isNumber && networkIcon) item->setIcon(0, networkIcon(static_cast<int>(kind)));
            // Numbers run over the shown rows, starting at 1, and skip the lines left out above.
            item->setText(1, QString::number(shown));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setText(2, q(e.name));
            item->setText(3, q(e.category));
            lines->setObject(i, item);
        }
    }
    LsvBoardBM->setUpdatesEnabled(true);
    // Done after the loop on purpose: making the row current calls selectionChanged, which finds
    // the address through the line objects set there.
    if (QTreeWidgetItem* first = row(0)) {
        LsvBoardBM->setCurrentItem(first);
        first->setSelected(true);
        LsvBoardBM->scrollToItem(first);
        showStatusOf(first);
    }
}

void TFrmD::SyncPanel() {
    if (QTreeWidgetItem* item = selectedItem()) showStatusOf(item);
    if (floating()) dock_->raise();
    // The saved height, as the screen allowed it when the pane was placed;
    // never one read back from a window the window manager may still be
    // mapping.
    if (!heightKnown_) FullHeight = Cfg.Frm_D.Bottom - Cfg.Frm_D.Top;
    // With a caption of 24 pixels, any height below 34 is replaced by the default of 282.
    if (FullHeight < captionHeight() + 10) FullHeight = kDefaultFullHeight;
}

// Empty when nothing is selected or the row has no line. lineOf gives -1 without a model, so the
// lines are not touched then.
std::string TFrmD::selectedUrl() const {
    const StringList* lines = modelLines();
    const int line = lineOf(selectedItem());
    return line >= 0 ? ParseBoardBookmarkLine((*lines)[line]).url : std::string();
}

void TFrmD::openSelected(bool alwaysNewTab) {
    const std::string url = selectedUrl();
    if (url.empty() || !Ch2Obj) return;
    // Shift inverts the setting: with NewTabOpen on, a plain click opens a new tab and Shift does
    // not; with it off, the other way round.
    const bool newTab = alwaysNewTab || (Cfg.Frm_B.NewTabOpen != shiftHeld());
    Ch2Obj->OpenUrl(url, newTab ? 1 : 0, Cfg.Main.OnLine.get(), false, false);
    if (focusThreadList) focusThreadList();
}

void TFrmD::ActOpenBoardExecute() {
    // Clicks, the Enter key and the menu item all end up here, so holding Ctrl stops each of them
    // from opening the board.
    if (ctrlHeld()) return;
    openSelected(false);
}

void TFrmD::ActOpenBoardEXExecute() { openSelected(true); }

void TFrmD::ActBrowserExecute() {
    const std::string url = selectedUrl();
    if (!url.empty()) OpenUrlInBrowser(url);
}

// --- sorting, moving, deleting ---

int TFrmD::CompareBoardBookmarkItems(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column) const {
    // The icon column has no text of its own: it sorts as the "No" column.
    const int key = column < 1 || column > 3 ? 1 : column;
    const int result = CompareBoardBookmarkCells(cell(a, key), cell(b, key), key);
    // Negating keeps equal cells at 0, so the stable sort leaves equal rows in their present order
    // in both directions.
    return SortAscending ? result : -result;
}

// Reorders the rows alone; the model's lines keep their order. The items are taken out and put
// back rather than made anew, so the lines' objects stay valid.
void TFrmD::SortBoardBookmarks(bool ascending) {
    SortAscending = ascending;
    // Remembered before the rows are taken out, since removing the current item makes the list
    // choose another.
    QTreeWidgetItem* current = LsvBoardBM->currentItem();
    std::vector<QTreeWidgetItem*> items;
    while (LsvBoardBM->topLevelItemCount() > 0) items.push_back(LsvBoardBM->takeTopLevelItem(0));
    const int column = SortColumn;
    std::stable_sort(items.begin(), items.end(), [this, column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return CompareBoardBookmarkItems(a, b, column) < 0;
    });
    for (QTreeWidgetItem* item : items) LsvBoardBM->addTopLevelItem(item);
    if (current) {
        LsvBoardBM->setCurrentItem(current);
        LsvBoardBM->scrollToItem(current);
    }
}

// The first click on another column sorts ascending and leaves SortAscending false, so a second
// click sorts descending and leaves it true. Between clicks the flag therefore holds the direction
// of the next sort.
void TFrmD::LsvBoardBMColumnClick(int column) {
    if (column != SortColumn) SortAscending = true;
    // Asked before the flag flips below: moving is offered only when the rows stand in ascending
    // "No" order, where a neighbour on screen is also the neighbour by number.
    if (setMoveEnabled) setMoveEnabled(column == 1 && SortAscending);
    SortColumn = column;
    SortBoardBookmarks(SortAscending);
    SortAscending = !SortAscending;
}

// Swaps the numbers of two rows, moves the line in the model and saves. The row items keep their
// places here; a later sort or load puts them in the new order.
void TFrmD::MoveBoardBookmark(bool up) {
    StringList* lines = modelLines();
    QTreeWidgetItem* item = selectedItem();
    if (!lines || !item) return;
    const int n = item->text(1).toInt();
    const int index = LsvBoardBM->indexOfTopLevelItem(item);
    if (up ? index <= 0 : index >= rowCount() - 1) return;
    const int other = up ? n - 1 : n + 1;
    // Numbers start at 1 and line indexes at 0: moving number 3 up gives it number 2 and takes
    // index 2 to index 1; moving it down goes from 2 to 3.
    const int from = n - 1, to = up ? n - 2 : n;
    if (from < 0 || to < 0 || from >= lines->count() || to >= lines->count()) return;
    for (int i = 0; i < rowCount(); ++i) {
        QTreeWidgetItem* r = row(i);
        if (r != item && r->text(1).toInt() == other) {
            r->setText(1, QString::number(n));
            break;
        }
    }
    item->setText(1, QString::number(other));
    lines->move(from, to);
    Ch2Obj->SaveLists(2);
}

// Takes an index into the model's lines, as lineOf gives it, not a row position. An index out of
// range deletes nothing but still loads the rows again.
void TFrmD::DeleteBoardBookmark(int line) {
    StringList* lines = modelLines();
    if (lines && line >= 0 && line < lines->count()) {
        lines->remove(line);
        Ch2Obj->SaveLists(2);
    }
    LoadBoardBookmarks();
}

// --- named lists ---

void TFrmD::loadList(const std::string& fileName) {
    StringList* lines = modelLines();
    if (!lines) return;
    lines->clear();
    lines->loadFromFile(BoardBookmarkListPath(Cfg.ConfPath, fileName));
    // This name decides which menu item is checked and which file ActDeleteListExecute removes.
    Cfg.Frm_D.List = fileName;
    LoadBoardBookmarks();
}

// Asks for a name and turns it into a file name that is free to use. Empty when the reader
// cancels, the name is not allowed or the list exists, and callers then stop without a message of
// their own.
std::string TFrmD::askListFile() {
    std::string name;
    if (!askText || !askText(kListCaption, sj("新しいリスト名を入力して下さい。"), name)) return {};
    const std::string file = BoardBookmarkListFileOf(name);
    if (file.empty()) {
        ShowMessageBox("", sj("リスト名に使えない文字が含まれています。"));
        return {};
    }
    // An existing list is never written over.
    if (QFileInfo::exists(QString::fromStdString(BoardBookmarkListPath(Cfg.ConfPath, file)))) {
        ShowMessageBox("", file + sj(" は既に存在します。"));
        return {};
    }
    return file;
}

void TFrmD::ActMakeListExecute() {
    StringList* lines = modelLines();
    if (!lines) return;
    const std::string file = askListFile();
    if (file.empty()) return;
    // The empty file is written first; if that fails, the list in use and its name stay as they
    // were.
    if (!StringList().saveToFile(BoardBookmarkListPath(Cfg.ConfPath, file))) {
        ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + file);
        return;
    }
    lines->clear();
    Cfg.Frm_D.List = file;
    LoadBoardBookmarks();
}

// Saves the present lines under the new name and goes on working with the copy; the lines in
// memory do not change.
void TFrmD::ActCopyListExecute() {
    StringList* lines = modelLines();
    if (!lines) return;
    const std::string file = askListFile();
    if (file.empty()) return;
    if (!lines->saveToFile(BoardBookmarkListPath(Cfg.ConfPath, file))) {
        ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + file);
        return;
    }
    Cfg.Frm_D.List = file;
    LoadBoardBookmarks();
}

void TFrmD::ActDeleteListExecute() {
    if (!modelLines()) return;
    if (uiMessageBox(kListCaption, sj("削除します。"), mbOkCancel | kInformationIcon) != idOk) return;
    if (Cfg.Frm_D.List == kDefaultBoardBookmarkList) {
        ShowMessageBox("", sj("デフォルトのリストは削除出来ません。"));
        return;
    }
    // The name comes from the settings, so a file is removed only if the name passes as that of a
    // board list. The default list is loaded either way.
    if (IsBoardBookmarkListFile(Cfg.Frm_D.List))
        QFile::remove(QString::fromStdString(BoardBookmarkListPath(Cfg.ConfPath, Cfg.Frm_D.List)));
    loadList(std::string(kDefaultBoardBookmarkList));
    MnuList->setChecked(true);
}

void TFrmD::MnuListSelectClick() {
    // A copy of the menu's items, so removing them inside the loop does not disturb it.
    const QList<QAction*> items = MnuListSelect->actions();
    for (QAction* item : items) {
        if (item == MnuList) continue;
        MnuListSelect->removeAction(item);
        item->deleteLater();
    }
    // The default item holds number 1, so the first named list gets 2.
    int count = 1;
    for (const std::string& file : NamedBoardBookmarkLists(Cfg.ConfPath)) {
        ++count;
        QAction* item = MnuListSelect->addAction(QStringLiteral("&") + QString::number(count) +
                                                 QStringLiteral("：") + q(file));
        item->setData(QByteArray(file.data(), int(file.size())));
        item->setCheckable(true);
        item->setChecked(file == Cfg.Frm_D.List);
    }
    // A checkable item flips its own mark when clicked, so the marks are set again from the
    // settings at each opening.
    MnuList->setChecked(Cfg.Frm_D.List == kDefaultBoardBookmarkList);
}

void TFrmD::MnuListClick(QAction* item) {
    if (!item || !modelLines()) return;
    const std::string name = trimText(hintOf(item));
    // The file may have gone since the menu was filled; the reader is told and the present list
    // stays.
    const bool exists = IsBoardBookmarkListFile(name) &&
                        QFileInfo::exists(QString::fromStdString(BoardBookmarkListPath(Cfg.ConfPath, name)));
    if (!exists) {
        ShowMessageBox("", name + sj("が見つかりません。"));
        return;
    }
    loadList(name);
}

// --- the floating pane ---

void TFrmD::ExpandPanel() {
    // No active window means the program is in the background; the pointer merely passing over the
    // pane does not unroll it then.
    if (!floating() || Cfg.Frm_D.NoSmall || !QApplication::activeWindow()) return;
    dock_->raise();
    // While a roll is unanswered the dock's height may be a passing one, so it is compared with
    // FullHeight only when none is pending.
    if (rolledUp_ || (!rollPending_ && dock_->height() < FullHeight)) rollTo(FullHeight);
}

// A dock 306 pixels high around a pane of 282 gives 24. Once rolled up that difference no longer
// measures the caption, so the height noted by rollTo is used.
int TFrmD::captionHeight() const {
    // The floating pane without its list: the caption and border, which
    // the pane draws itself where the window manager does not. At least a
    // pixel: a window of no height is taken off the screen whole.
    if (rolledUp_) return rolledHeight_;
    return dock_ ? std::max(1, dock_->height() - height()) : 1;
}

QSize TFrmD::minimumSizeHint() const {
    // Rolled up, the list, its tool bar and status line give way to the
    // caption; otherwise they keep the room they need.
    const QSize hint = QWidget::minimumSizeHint();
    return rolledUp_ ? QSize(hint.width(), 0) : hint;
}

void TFrmD::setRolledUp(bool up) {
    if (up == rolledUp_) return;
    rolledUp_ = up;
    // The pane's smallest height changes at once, before it is sized.
    updateGeometry();
    // Makes the layout take the new smallest height now; waiting for the event loop would let the
    // old one limit the sizing that follows.
    if (dock_ && dock_->layout()) dock_->layout()->activate();
}

int TFrmD::unrolledHeight() const {
    if (!dock_) return 0;
    return floating() ? FullHeight : dock_->height();
}

// The place the pane was put at, once known; until then the dock's own reading.
QPoint TFrmD::floatingPlace() const {
    return placeKnown_ || !dock_ ? place_ : dock_->geometry().topLeft();
}

bool TFrmD::onScreen() const {
    const QWindow* native = dock_ ? dock_->windowHandle() : nullptr;
    return native && dock_->isVisible() && native->isExposed();
}

void TFrmD::placeAs(const QRect& geometry, OnScreen rule) {
    // Placing raises move and resize events at once; the flag makes dockMoved and dockResized
    // ignore them, so they are not taken for the reader's doing.
    placing_ = true;
    restoreWindowGeometry(*dock_, geometry, rule);
    placing_ = false;
    place_ = dock_->geometry().topLeft();
    placeKnown_ = true;
    // The window manager answers with the size asked for, perhaps after
    // steps of its own; one that has told that size already says no more,
    // unless it is still to answer an earlier roll (the pointer left and
    // came back at once): its answer to that one comes first, and what it
    // last told is no longer where the pane is.
    rollTarget_ = dock_->height();
    // With nothing outstanding, older heights are dropped, so a later size that equals one is not
    // mistaken for a late answer.
    if (!rollPending_) asked_.clear();
    asked_.push_back(rollTarget_);
    rollPending_ = rollPending_ || rollTarget_ != reportedHeight_;
}

void TFrmD::placeFloating(const QRect& saved) {
    if (!dock_) return;
    watchNativeWindow();
    setRolledUp(false);
    placeAs(saved, OnScreen::Whole);
    // The height actually reached, which the screen may have kept below the saved one.
    FullHeight = dock_->height();
    heightKnown_ = true;
}

void TFrmD::rollTo(int height) {
    // Rolled up to its caption where it is, or down again at the height it
    // keeps, whole on the screen where it was left, by the rule every window
    // is placed by. Rolled up, the list gives way before the pane is sized
    // down; rolled down, the list comes back once the pane is sized, or the
    // room it needs would first grow the pane where it stood.
    const int caption = captionHeight();
    // ShrinkPanel passes exactly the caption height, which counts as up: with a caption of 24, a
    // height of 24 rolls up and 282 rolls down.
    const bool up = height <= caption;
    watchNativeWindow();
    if (up) {
        // Must be set before the pane counts as rolled up, because captionHeight returns it from
        // then on.
        rolledHeight_ = caption;
        setRolledUp(true);
    }
    placeAs(QRect(floatingPlace(), QSize(dock_->width(), std::max(height, caption))),
            up ? OnScreen::Reachable : OnScreen::Whole);
    if (!up) setRolledUp(false);
}

void TFrmD::ShrinkPanel(bool checkButton) {
    if (!floating() || Cfg.Frm_D.NoSmall || !dock_->isVisible()) return;
    // Leaving with the left button down may be a drag of the pane, which must not shrink under the
    // hand. Deactivation passes false and skips this test.
    if (checkButton && (QApplication::mouseButtons() & Qt::LeftButton)) return;
    // Where the pane is, as it was put there: the window's own reading may
    // still be the window manager's.
    const QRect frame = dock_->frameGeometry().translated(floatingPlace() - dock_->geometry().topLeft());
    // The pointer must be at least 10 pixels inside the frame to keep the pane open, as a leave
    // event near the edge can still read a position just within it.
    if (frame.adjusted(10, 10, -10, -10).contains(QCursor::pos())) return;
    rollTo(captionHeight());
}

void TFrmD::watchNativeWindow() {
    QWindow* native = dock_ ? dock_->windowHandle() : nullptr;
    if (!native || native == watchedNative_) return;
    if (watchedNative_) watchedNative_->removeEventFilter(this);
    watchedNative_ = native;
    // No real height is -1, so the first placing on a new window counts as unanswered until that
    // window reports a size.
    reportedHeight_ = -1;
    native->installEventFilter(this);
    connect(native, &QObject::destroyed, this, [this, native] {
        // Another window may have taken its place by now, and that one must stay watched.
        if (watchedNative_ == native) watchedNative_ = nullptr;
    });
}

// Settles whether a roll is still unanswered. Say the pane rolls from 282 to 24 and straight back:
// the target is 282 and both heights are in asked_. A report of 24 keeps the roll pending, and the
// 282 after it ends it.
void TFrmD::sizeReported(int height) {
    reportedHeight_ = height;
    if (height == rollTarget_)
        rollPending_ = false;
    else if (std::find(asked_.begin(), asked_.end(), height) != asked_.end())
        // An earlier roll answered only now: what looked like the answer to
        // the latest was a size told before it, and the answer is to come.
        rollPending_ = true;
}

void TFrmD::dockMoved(bool fromWindowSystem) {
    if (placing_ || !floating()) return;
    // The window system's word counts once the pane is on the screen and no
    // roll is being answered; a window being mapped may read as standing at
    // 0,0. A move the program makes (a drag of the caption) is the reader's.
    if (fromWindowSystem && (!onScreen() || rollPending_)) return;
    place_ = dock_->geometry().topLeft();
    placeKnown_ = true;
}

void TFrmD::dockResized(bool fromWindowSystem) {
    if (placing_) return;
    if (!floating()) {
        // Docked, the pane shows its list whatever it was.
        setRolledUp(false);
        return;
    }
    if (fromWindowSystem && (!onScreen() || rollPending_)) return;
    // A height the reader gave by hand: made taller than its caption, a
    // rolled-up pane is rolled up no more.
    const int height = dock_->height();
    if (rolledUp_) {
        // Up to 10 pixels of growth still counts as rolled up: with a rolled height of 24, 34
        // changes nothing and 35 brings the list back.
        if (height <= rolledHeight_ + 10) return;
        setRolledUp(false);
    }
    // A height that shows hardly more than the caption is not kept, or the next unrolling would
    // have nothing to open to.
    if (height > captionHeight() + 10) {
        FullHeight = height;
        heightKnown_ = true;
    }
}

bool TFrmD::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedNative_) {
        // Spontaneous events come from the window system; sizes the program sets itself are no
        // answer to a roll.
        if (event->type() == QEvent::Resize && event->spontaneous())
            sizeReported(static_cast<QResizeEvent*>(event)->size().height());
    } else if (watched == dock_) {
        switch (event->type()) {
        case QEvent::Show:
        // The native window is created late and can be replaced, so both events look for it again.
        case QEvent::WinIdChange:
            watchNativeWindow();
            break;
        case QEvent::Move:
            dockMoved(event->spontaneous());
            break;
        case QEvent::Enter:
            ExpandPanel();
            break;
        case QEvent::Leave:
            ShrinkPanel(true);
            break;
        case QEvent::WindowDeactivate:
            ShrinkPanel(false);
            break;
        case QEvent::WindowActivate:
            // The test of ExpandPanel without the one for an active window, since this event says
            // the pane has just become active; it also brings the selected board into view.
            if (floating() && !Cfg.Frm_D.NoSmall && (rolledUp_ || (!rollPending_ && dock_->height() < FullHeight))) {
                dock_->raise();
                rollTo(FullHeight);
                if (QTreeWidgetItem* item = selectedItem()) LsvBoardBM->scrollToItem(item);
            }
            break;
        case QEvent::Resize:
            dockResized(event->spontaneous());
            break;
        default:
            break;
        }
    } else if (watched == LsvBoardBM->viewport() && event->type() == QEvent::Wheel) {
        // A list without the focus takes it first; the next turn scrolls.
        if (focusOnWheel(LsvBoardBM)) return true;
    } else if (watched == LsvBoardBM && event->type() == QEvent::FocusIn) {
        // Coming back to the pane puts its selected board into the URL box again.
        if (showUrl) showUrl(selectedUrl());
    } else if (watched == LsvBoardBM && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && selectedItem() && rowCount() > 0) {
            ActOpenBoard->trigger();
            // Handled here, so the list does not act on the key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TFrmD* installFavouriteBoardsPane(QDockWidget* dock) {
    dock->setWindowTitle(QStringLiteral("お気に入り板"));
    auto* pane = new TFrmD(dock, dock);
    // Fetched before the new pane is set, because the dock then returns the new one; the former
    // content would otherwise live on as a child of the dock.
    QWidget* old = dock->widget();
    dock->setWidget(pane);
    if (old) old->deleteLater();
    return pane;
}
