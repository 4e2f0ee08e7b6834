/*
 * Lets the user pick a network and a menu address, then runs the refresh callback inside
 * ButExecuteClick, on the dialog's own thread. While it runs, running_ turns every way of closing
 * into a cancel request, and the network polls cancel_ through CancelRequested. The new address is
 * written into the network before the refresh; success moves it to the top of the history and
 * saves that, failure puts the former address back. closeAllTabs and refresh have to be set before
 * the button is pressed.
 */
#include "dialogs/boards/TDlgBoardlistRefresh.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/settings/Settings.h"
#include "view/look/TreeImages.h"

TDlgBoardlistRefresh* DlgBoardlistRefresh = nullptr;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The network pictures of the tree images start here, in network order.
constexpr int kNetworkImageBase = 30;

}  // namespace

TDlgBoardlistRefresh::TDlgBoardlistRefresh(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("DlgBoardlistRefresh"));
    setWindowTitle(q("板一覧の更新"));

    auto* column = new QVBoxLayout(this);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("Panel5"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* headerColumn = new QVBoxLayout(header);
    auto* title = new QLabel(q("板一覧の更新"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerColumn->addWidget(title);
    headerColumn->addWidget(new QLabel(q("掲示板リスト情報を取得します。"), header));
    auto* warning = new QLabel(q("＊現在開いているタブは全て閉じます。"), header);
    warning->setFont(bold);
    QPalette red = warning->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    warning->setPalette(red);
    headerColumn->addWidget(warning);
    column->addWidget(header);

    auto* form = new QFormLayout;
    CmbBBS = new QComboBox(this);
    CmbBBS->setObjectName(QStringLiteral("CmbBBS"));
    CmbBBS->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CmbURL = new QComboBox(this);
    CmbURL->setObjectName(QStringLiteral("CmbURL"));
    CmbURL->setEditable(true);
    CmbURL->setMinimumWidth(CmbURL->fontMetrics().averageCharWidth() * 56);
    MemLog = new QPlainTextEdit(this);
    MemLog->setObjectName(QStringLiteral("MemLog"));
    MemLog->setReadOnly(true);
    MemLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemLog->setMinimumHeight(MemLog->fontMetrics().lineSpacing() * 10);
    form->addRow(QStringLiteral("BBS"), CmbBBS);
    form->addRow(QStringLiteral("URL"), CmbURL);
    form->addRow(q("ログ"), MemLog);
    column->addLayout(form);
    // Choosing another network replaces the address list and the address being edited, so text
    // typed for the former network is lost.
    connect(CmbBBS, &QComboBox::currentIndexChanged, this, [this] { fillUrls(selectedNet()); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButExecute = new QPushButton(q("実行"), this);
    ButExecute->setObjectName(QStringLiteral("ButExecute"));
    ButExecute->setDefault(true);
    ButClose = new QPushButton(q("閉じる"), this);
    ButClose->setObjectName(QStringLiteral("ButClose"));
    // Without this the close button would become the default one when it takes the focus, and
    // Enter would close the dialog instead of running the refresh.
    ButClose->setAutoDefault(false);
    buttons->addWidget(ButExecute);
    buttons->addWidget(ButClose);
    column->addLayout(buttons);
    connect(ButExecute, &QPushButton::clicked, this, [this] { ButExecuteClick(); });
    // One button serves both purposes: during a refresh it carries the stop caption and only
    // raises the flag, otherwise it ends the dialog.
    connect(ButClose, &QPushButton::clicked, this, [this] {
        if (running_)
            cancel();
        else
            accept();
    });
    // The layout fixes the dialog's size, which is why only its position is saved and restored.
    column->setSizeConstraint(QLayout::SetFixedSize);
    FormShow();
}

void TDlgBoardlistRefresh::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const auto& p = Cfg.BoardlistRefresh;
    restoreWindowPlace(*this, QPoint(p.Form_Left, p.Form_Top));
}

void TDlgBoardlistRefresh::FormShow()
{
    // Clearing and filling the box change its current index, which would call fillUrls on a
    // half-built list. Signals stay blocked until the selection is final, and fillUrls then runs
    // once.
    CmbBBS->blockSignals(true);
    CmbBBS->clear();
    if (Ch2Obj) {
        for (size_t i = 0; i < Ch2Obj->NetList.size(); ++i) {
            const TCh2Net* net = Ch2Obj->NetList[i].get();
            if (net->Name == sj("その他BBS") || net->Name == sj("RSSリーダー"))
                continue;
            // The picture follows the network's place in NetList, not its row in the box. If the
            // second of three networks is skipped, the third is row 1 but still takes picture 30 +
            // 2 = 32.
            CmbBBS->addItem(treeImage(kNetworkImageBase + static_cast<int>(i)), sjisToQString(net->Name));
        }
    }
    const int kind = Ch2Obj && Ch2Obj->CurrentNet ? Ch2Obj->CurrentNet->Kind : 0;
    // Kind serves as the row to select. A value outside the rows falls back to row 0, and an empty
    // box gets -1, meaning no selection.
    CmbBBS->setCurrentIndex(kind >= 0 && kind < CmbBBS->count() ? kind : (CmbBBS->count() > 0 ? 0 : -1));
    CmbBBS->blockSignals(false);
    fillUrls(selectedNet());
}

// Looks the network up by the shown name, because skipped networks make the rows differ from the
// NetList indexes. With no row selected the first one counts; null comes back when there is no
// model or no row.
TCh2Net* TDlgBoardlistRefresh::selectedNet() const
{
    if (!Ch2Obj || CmbBBS->count() == 0)
        return nullptr;
    const int index = CmbBBS->currentIndex() < 0 ? 0 : CmbBBS->currentIndex();
    return Ch2Obj->FindNetByName(qstringToSjis(CmbBBS->itemText(index)));
}

void TDlgBoardlistRefresh::fillUrls(TCh2Net* net)
{
    CmbURL->clear();
    if (!net)
        return;
    for (const std::string& url : net->BoardUrlLines.lines())
        CmbURL->addItem(sjisToQString(url));
    // This has to follow the addItem calls: the first item added to an empty editable box also
    // lands in its edit field and would hide the network's current address.
    CmbURL->setEditText(sjisToQString(net->BoardListURL));
}

void TDlgBoardlistRefresh::AddLog(const std::string& sjisLine)
{
    MemLog->appendPlainText(sjisToQString(sjisLine));
    // The refresh keeps this thread busy, so a line left to the normal paint event could stay
    // unseen until it ends; repaint draws it at once.
    MemLog->repaint();
}

void TDlgBoardlistRefresh::ButExecuteClick()
{
    if (running_)
        return;
    if (closeAllTabs)
        closeAllTabs();
    TCh2Net* net = selectedNet();
    if (!net || !refresh)
        return;
    // Kept for the failure path, as the refresh reads its address from the network object and the
    // field must be changed beforehand.
    const std::string before = net->BoardListURL;
    const std::string url = trimText(qstringToSjis(CmbURL->currentText()));
    net->BoardListURL = url;

    MemLog->clear();
    AddLog(sj("板一覧をダウンロードします。"));
    AddLog(sj("　(") + url + ")");
    AddLog("------------------------------");

    // Set before the refresh because clicks and close requests can arrive while it runs;
    // ButExecuteClick, closeEvent and reject all test it. Resetting cancel_ keeps a stop from an
    // earlier run from ending this one.
    running_ = true;
    cancel_ = false;
    ButExecute->setEnabled(false);
    CmbBBS->setEnabled(false);
    CmbURL->setEnabled(false);
    ButClose->setText(q("中止"));
    net->CancelRequested = [this] { return cancel_.load(); };
    const bool ok = refresh(*net);
    // The callback holds a pointer to this dialog, while the network can outlive it, so it must
    // not stay set after the refresh.
    net->CancelRequested = nullptr;
    running_ = false;
    ButExecute->setEnabled(true);
    CmbBBS->setEnabled(true);
    CmbURL->setEnabled(true);
    ButClose->setText(q("閉じる"));

    if (!ok) {
        // The result of refresh decides, not the flag: a stop pressed too late to take effect
        // still counts as a success, and the flag only picks the log line here.
        if (cancel_)
            AddLog(sj("中止しました。"));
        net->BoardListURL = before;
        CmbURL->setEditText(sjisToQString(before));
        return;
    }
    // The address used goes to the top of the history, once.
    StringList& history = net->BoardUrlLines;
    // Going backwards keeps the indexes still to be visited valid after a removal. With history A,
    // B, A and address A, both A's go and the insert below leaves A, B.
    for (int i = history.count() - 1; i >= 0; --i)
        if (history[i] == url)
            history.remove(i);
    history.insert(0, url);
    fillUrls(net);
    CmbURL->setEditText(sjisToQString(url));
    if (!net->SaveList(1))
        AddLog(sj("URLの履歴(boardUrlList.txt)を保存できませんでした。"));
}

void TDlgBoardlistRefresh::closeEvent(QCloseEvent* event)
{
    // The window goes only once the transfer has ended.
    if (running_) {
        // cancel only raises the flag, so the window stays open after this; the user closes it
        // again once the refresh has returned.
        cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so the running check is needed in this place too.
void TDlgBoardlistRefresh::reject()
{
    if (running_) {
        cancel();
        return;
    }
    QDialog::reject();
}

// Accepting and rejecting both pass through here, so the position is saved in one place, while the
// window is still on screen.
void TDlgBoardlistRefresh::done(int result)
{
    Cfg.BoardlistRefresh.Form_Top = windowPlace(*this).y();
    Cfg.BoardlistRefresh.Form_Left = windowPlace(*this).x();
    QDialog::done(result);
}
