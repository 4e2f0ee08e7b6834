/*
 * Shows a board's archived threads as children of a single root item. The first show restores the
 * window's place and queues LoadKakoSubject, which fetches the list, parses it into entries_ and
 * gives each tree item the index of its entry. A double click turns that index back into a key and
 * hands the thread's address to openUrl. Since the items hold only indexes, entries_ has to stay
 * in step with the tree.
 */
#include "dialogs/boards/TDlgKakoStore.h"

#include <QCloseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/files/StringList.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "view/look/TreeImages.h"

namespace {

// Item data slot for the index into entries_. The root never gets a value here, which is how
// TreStoreDblClick tells it from a thread.
constexpr int kEntryRole = Qt::UserRole + 1;
// Tree pictures: a thread of the list, and the board at the root.
constexpr int kThreadImage = 4;
constexpr int kBoardImage = 6;

}  // namespace

// Empty lines are skipped. A line "abc<>Some title (25)" gives key "abc" and title "Some title";
// the blank before the bracket goes with the trim.
std::vector<KakoEntry> ParseKakoSubject(const std::string& text)
{
    StringList lines;
    lines.setText(text);
    std::vector<KakoEntry> out;
    for (const std::string& line : lines.lines()) {
        if (line.empty())
            continue;
        KakoEntry e;
        e.key = ExtractField(line, "<>", 0);
        std::string title = ExtractField(line, "<>", 1);
        // The first bracket counts, so "News (old) (25)" becomes "News". Searching by bytes works
        // in Shift_JIS, since "(" is 0x28 and second bytes of a character start at 0x40.
        if (const size_t open = title.find('('); open != std::string::npos)
            title.erase(open);
        e.title = trimText(title);
        out.push_back(std::move(e));
    }
    return out;
}

TDlgKakoStore::TDlgKakoStore(QWidget* owner, const std::string& boardName, const std::string& boardUrl)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), boardName_(boardName), boardUrl_(boardUrl)
{
    setObjectName(QStringLiteral("DlgKakoStore"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("[過去ログ倉庫] - ") + sjisToQString(boardName));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TreStore = new QTreeWidget(this);
    TreStore->setObjectName(QStringLiteral("TreStore"));
    TreStore->setHeaderHidden(true);
    TreStore->setRootIsDecorated(false);
    // LoadKakoSubject takes the root as item 0 without checking for it, so it must exist before
    // the first load.
    TreStore->addTopLevelItem(new QTreeWidgetItem(TreStore));
    column->addWidget(TreStore);
    connect(TreStore, &QTreeWidget::itemDoubleClicked, this, [this] { TreStoreDblClick(); });
    // The model is looked up at the time of the click, not here, so the window may be built before
    // it exists. A caller can replace the whole function.
    openUrl = [](const std::string& url) {
        if (Ch2Obj)
            Ch2Obj->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, false);
    };
}

void TDlgKakoStore::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    const auto& b = Cfg.DlgKakoStore;
    if (b.Form_Width > 0 && b.Form_Height > 0)
        resize(b.Form_Width, b.Form_Height);
    restoreWindowPlace(*this, QPoint(b.Form_Left, b.Form_Top));
    // The list comes once the window is on screen.
    QTimer::singleShot(0, this, [this] { LoadKakoSubject(); });
}

// The root gets its name and picture before the fetch, so the board is named while the list is on
// its way and also when it does not come. A fetch that was never set ends in the same message,
// with no reason added.
void TDlgKakoStore::LoadKakoSubject()
{
    QTreeWidgetItem* root = TreStore->topLevelItem(0);
    root->setText(0, sjisToQString(boardName_));
    root->setIcon(0, treeImage(kBoardImage));
    std::string body;
    std::string why;
    if (!fetch || !fetch(boardUrl_ + "kako/subject.txt", body, why)) {
        ShowMessageBox("", utf8ToSjis("過去ログ一覧を取得出来ませんでした。\r\n") + why);
        return;
    }
    entries_ = ParseKakoSubject(body);
    for (size_t i = 0; i < entries_.size(); ++i) {
        auto* item = new QTreeWidgetItem(root);
        item->setText(0, sjisToQString(entries_[i].title));
        item->setIcon(0, treeImage(kThreadImage));
        item->setData(0, kEntryRole, static_cast<int>(i));
    }
    root->setExpanded(true);
}

void TDlgKakoStore::TreStoreDblClick()
{
    const QTreeWidgetItem* item = TreStore->currentItem();
    if (!item || !item->data(0, kEntryRole).isValid())
        return;
    const int i = item->data(0, kEntryRole).toInt();
    // The range check guards the lookup against an index that no longer fits entries_. The address
    // is built from the board's: key "abc" leads to "kako/abc/" beneath it, so boardUrl_ needs its
    // trailing slash.
    if (i < 0 || i >= static_cast<int>(entries_.size()) || !openUrl)
        return;
    openUrl(boardUrl_ + "kako/" + entries_[static_cast<size_t>(i)].key + "/");
}

// Saves place and size for the next window, whose first show reads them back.
void TDlgKakoStore::closeEvent(QCloseEvent* event)
{
    Cfg.DlgKakoStore.Form_Top = windowPlace(*this).y();
    Cfg.DlgKakoStore.Form_Left = windowPlace(*this).x();
    Cfg.DlgKakoStore.Form_Width = width();
    Cfg.DlgKakoStore.Form_Height = height();
    QWidget::closeEvent(event);
}
