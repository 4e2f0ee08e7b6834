// The thread-title find bar of the thread-list pane: narrowing a board's
// list to the titles that hold a word, moving to the next such title, and
// the find box's history.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "shared/settings/RecentEntries.h"
#include "platform/desktop/KeyHook.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadTitleFilter.h"
#include "model/objects/TCh2Board.h"
#include "model/lists/ThreadListRows.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/StatusText.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

namespace {

const std::string& textBoardPagesOnly()
{
    static const std::string t = utf8ToSjis("スレッド一覧でしか使えません。");
    return t;
}

// The reader's text between 「」.
std::string quoted(const std::string& sjisText) { return sj("「") + sjisText + sj("」"); }

}  // namespace

void TFrmB::createFindBar()
{
    TlbFrmBFind = new QToolBar(this);
    TlbFrmBFind->setObjectName(QStringLiteral("TlbFrmBFind"));
    TlbFrmBFind->setIconSize(QSize(16, 16));
    auto button = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QToolButton(TlbFrmBFind);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(caption));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    PnlFindMode = button("PnlFindMode", "検索(&Z)", "絞込み検索モード");
    PnlFindMode->setCheckable(true);
    // The "(&Z)" of the mode panel names the find box beside it: the key
    // goes to the box, and never flips the mode behind the user's back.
    PnlFindMode->setShortcut(QKeySequence());
    CmbFind = new QComboBox(TlbFrmBFind);
    CmbFind->setObjectName(QStringLiteral("CmbFind"));
    CmbFind->setEditable(true);
    CmbFind->setInsertPolicy(QComboBox::NoInsert);
    CmbFind->setToolTip(QStringLiteral("スレッドタイトル検索ボックス"));
    CmbFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ButFindEnter = button("ButFindEnter", "絞り込み", "絞り込み");
    ButFindMove = button("ButFindMove", "移動", "移動(Shift-上へ)");
    ButFindReturn = button("ButFindReturn", "戻す", "戻す");
    TlbFrmBFind->addWidget(PnlFindMode);
    TlbFrmBFind->addWidget(CmbFind);
    TlbFrmBFind->addWidget(ButFindEnter);
    TlbFrmBFind->addWidget(ButFindMove);
    TlbFrmBFind->addWidget(ButFindReturn);
    showFindMode();

    connect(PnlFindMode, &QToolButton::clicked, this, [this] { PnlFindModeClick(); });
    auto* toFindBox = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Z), this);
    toFindBox->setObjectName(QStringLiteral("KeyToFindBox"));
    // What the key does, for the key settings that refuse it to a command.
    toFindBox->setWhatsThis(QStringLiteral("スレッドタイトル検索ボックスへ移るキー"));
    connect(toFindBox, &QShortcut::activated, this, [this] {
        if (!TlbFrmBFind->isVisible()) return;
        CmbFind->setFocus(Qt::ShortcutFocusReason);
        CmbFind->lineEdit()->selectAll();
    });
    connect(ButFindEnter, &QToolButton::clicked, this, [this] { ButFindEnterClick(); });
    connect(ButFindMove, &QToolButton::clicked, this,
            [this] { ButFindMoveClick(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(ButFindReturn, &QToolButton::clicked, this, [this] { run("ActThreadListReShow"); });
    // Enter narrows when there is something to look for, and goes no further.
    // The box holds the keyboard focus for its edit line and hands the keys
    // to the line directly, past any filter on the line: both are watched.
    auto enterNarrows = [this](int key) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (!trimView(qstringToSjis(CmbFind->currentText())).empty())
            ButFindEnter->click();
        return true;
    };
    new KeyHook(CmbFind, enterNarrows);
    new KeyHook(CmbFind->lineEdit(), enterNarrows);
    // Delete on an item of the drop-down list forgets it.
    new KeyHook(CmbFind->view(), [this](int key) {
        if (key != Qt::Key_Delete)
            return false;
        const int row = CmbFind->view()->currentIndex().row();
        if (row >= 0 && row < FindTitleHistory.count()) {
            FindTitleHistory.remove(row);
            CmbFind->removeItem(row);
        }
        return false;
    });
}

void TFrmB::showFindMode()
{
    PnlFindMode->setChecked(Cfg.Frm_B.FindMode);
    PnlFindMode->setAutoRaise(!Cfg.Frm_B.FindMode);
}

void TFrmB::PnlFindModeClick()
{
    Cfg.Frm_B.FindMode = !Cfg.Frm_B.FindMode;
    showFindMode();
}

void TFrmB::loadFindHistory(const std::string& path)
{
    FindTitleHistory.loadFirstLinesFromFile(path, kMaxFindHistory);
    CmbFind->clear();
    for (int i = 0; i < FindTitleHistory.count(); ++i)
        CmbFind->addItem(sjisToQString(FindTitleHistory[i]));
    CmbFind->setCurrentIndex(-1);
    CmbFind->setEditText(QString());
    showFindMode();
}

bool TFrmB::saveFindHistory(const std::string& path) const { return FindTitleHistory.saveToFile(path); }

void TFrmB::pushFindHistory(const std::string& text)
{
    PushRecentEntry(FindTitleHistory, text, kMaxFindHistory);
    CmbFind->blockSignals(true);
    CmbFind->clear();
    for (int i = 0; i < FindTitleHistory.count(); ++i)
        CmbFind->addItem(sjisToQString(FindTitleHistory[i]));
    CmbFind->setCurrentIndex(-1);
    CmbFind->setEditText(sjisToQString(text));
    CmbFind->blockSignals(false);
}

void TFrmB::ButFindEnterClick()
{
    FilterThreadTitles(std::string(trimView(qstringToSjis(CmbFind->currentText()))));
}

void TFrmB::ButFindMoveClick(bool backward)
{
    FindNextThreadTitle(qstringToSjis(CmbFind->currentText()), backward);
}

void TFrmB::FilterThreadTitles(const std::string& text)
{
    const std::string key = TitleFilterKey(text);
    if (key.empty())
        return;
    ThreadListPage* page = activePage();
    TCh2Board* board = page && page->listKind() == ThreadListPageKind::Board ? page->board() : nullptr;
    if (!board) {
        ShowMessageBox("", textBoardPagesOnly());
        return;
    }
    // A board found moved tells that instead, and filters nothing.
    const bool filtered = Cfg.Frm_B.FindMode || !board->Moved;
    if (Cfg.Frm_B.FindMode) {
        // Row 0 is chosen first; it stays chosen when its title matches.
        const bool firstKept = page->rowCount() > 0 && ThreadRowTitleHas(page->row(0), key);
        page->model()->removeRowsWhere([&key](const ThreadListRow& row) { return !ThreadRowTitleHas(row, key); });
        if (firstKept)
            page->selectRow(0);
    } else {
        board->ShowSubject(0, key);
        ThreadSortAscending = true;
    }
    pushFindHistory(text);
    // An empty list says why it is empty; a list that kept rows says how
    // many, so that no earlier word of the filter stays over it.
    if (!filtered || page != activePage())
        return;
    const int rows = page->rowCount();
    const std::string word = quoted(std::string(trimView(text)));
    SetStatusText(rows == 0 ? word + sj("を含むタイトルのスレッドはありません。")
                            : word + sj("を含むタイトルのスレッド: ") + std::to_string(rows) + sj(" 件"),
                  StatusPaneMain, 0, false);
}

void TFrmB::FindNextThreadTitle(const std::string& text, bool backward)
{
    const std::string trimmed(trimView(text));
    if (trimmed.empty())
        return;
    ThreadListPage* page = activePage();
    if (!page || page->listKind() != ThreadListPageKind::Board || !page->board()) {
        ShowMessageBox("", textBoardPagesOnly());
        return;
    }
    const std::string key = TitleFilterKey(trimmed);
    ThreadListModel* model = page->model();
    const int found = FindTitleRow(model->rowTotal(), page->selectedRow(), backward,
                                   [model, &key](int i) { return ThreadRowTitleHas(model->rowAt(i), key); });
    if (found >= 0)
        page->selectRow(found);
    else
        SetStatusText(quoted(trimmed) + sj("を含むタイトルのスレッドはありません。"), StatusPaneMain, 0, false);
    pushFindHistory(trimmed);
}
