// The thread-viewer pane's menus on a thread's posts: the post menu (a
// click on a post number), the ID menu (a click on an "ID:" link) and the
// selection menu (selected text), and what their items do.
#include <QAction>
#include <QCursor>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <mutex>

#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/BrowserHelpers.h"
#include "view/hiding/HidingRules.h"
#include "view/render/LinkRules.h"
#include "view/thread/PostActions.h"
#include "view/thread/TDlgExtract.h"
#include "view/thread/TFrmC.h"
#include "view/popup/TFrmHint.h"
#include "view/hiding/ZavelCfg.h"

namespace {

QString q(const char* utf8) { return sjisToQString(utf8ToSjis(utf8)); }

// The three kinds as submenu items, each running onKind with its kind.
void addKindItems(QMenu* menu, QObject* owner, const std::function<void(int)>& onKind)
{
    const char* captions[] = {"あぼ～ん(&Y)", "弱あぼ～ん(&W)", "透明あぼ～ん(&Z)"};
    for (int kind = ZavelNormal; kind <= ZavelTransparent; ++kind) {
        QAction* a = menu->addAction(q(captions[kind]));
        a->setToolTip(QString::fromLatin1(ZavelToken(kind).data(), static_cast<int>(ZavelToken(kind).size())));
        QObject::connect(a, &QAction::triggered, owner, [onKind, kind] { onKind(kind); });
    }
}

void enableIf(QAction* a, bool on) { if (a) a->setEnabled(on); }

}  // namespace

void TFrmC::buildPostMenus()
{
    if (MnuRes)
        return;
    MnuRes = new QMenu(this);
    MnuRes->setObjectName("MnuRes");
    connect(MnuRes->addAction(q("このレスにレス(&R)...")), &QAction::triggered, this, [this] { MnuResReplyClick(); });
    connect(MnuRes->addAction(q("レスのショートカットをコピー(&C)")), &QAction::triggered, this,
            [this] { MnuResCopyClick(); });
    connect(MnuRes->addAction(q("レスのタイトルとショートカットをコピー(&T)")), &QAction::triggered, this,
            [this] { MnuResCopyExClick(); });
    // The mark and scrapbook items are the pane's actions (TFrmCMarks.cpp).
    QAction* mark = new QAction(ActResMark->icon(), ActResMark->text(), MnuRes);
    mark->setObjectName("MnuResMark");
    mark->setToolTip(ActResMark->toolTip());
    MnuRes->addAction(mark);
    connect(mark, &QAction::triggered, ActResMark, &QAction::trigger);
    QAction* scrapbook = new QAction(ActResScrapbook->text(), MnuRes);
    scrapbook->setObjectName("MnuResScrapbook");
    scrapbook->setVisible(ActResScrapbook->isVisible());
    MnuRes->addAction(scrapbook);
    connect(scrapbook, &QAction::triggered, ActResScrapbook, &QAction::trigger);
    QAction* save = MnuRes->addAction(q("このレスの画像を保存(&S)..."));
    save->setObjectName("MnuResSaveImage");
    connect(save, &QAction::triggered, this, [this] { MnuResSaveImageClick(); });
    MnuResReRes = MnuRes->addMenu(q("被参照レス(&P)"));
    MnuResReRes->setObjectName("MnuResReRes");
    MnuRes->addSeparator();
    QMenu* zavel = MnuRes->addMenu(q("あぼ～ん(&A)"));
    zavel->setObjectName("MnuResZavel");
    addKindItems(zavel, this, [this](int kind) { MnuResZavelZavelClick(kind); });
    QAction* reZavel = MnuRes->addAction(q("りあぼ～ん(&Z)..."));
    reZavel->setObjectName("MnuResReZavel");
    connect(reZavel, &QAction::triggered, this, [this] { window_->runCommand("ActThreadReZavel"); });
    MnuRes->actions().at(0)->setObjectName("MnuResReply");

    MnuId = new QMenu(this);
    MnuId->setObjectName("MnuId");
    addKindItems(MnuId->addMenu(q("あぼ～ん(&A)")), this, [this](int kind) { MnuIdZavelZavelClick(kind); });
    addKindItems(MnuId->addMenu(q("自動あぼ～ん(&B)")), this, [this](int kind) { MnuIdZavelAutoZavelClick(kind); });
    connect(MnuId->addAction(q("抽出(&X)")), &QAction::triggered, this, [this] { ActIdExtractExecute(); });

    PmnEx = new QMenu(this);
    PmnEx->setObjectName("PmnEx");
    connect(PmnEx->addAction(q("自動あぼ～んへ送る(&A)...")), &QAction::triggered, this,
            [this] { PmnExToZavelAutoClick(); });
    QMenu* query = PmnEx->addMenu(q("あぼ～んクエリへ送る(&U)"));
    const char* fields[] = {"名前(&N)...", "Mail(&M)...", "ID(&I)...", "本文(&W)..."};
    for (int f = 0; f < 4; ++f)
        connect(query->addAction(q(fields[f])), &QAction::triggered, this, [this, f] { PmnExToZavelQueryClick(f); });
    connect(PmnEx->addAction(q("抽出(&X)...")), &QAction::triggered, this, [this] { PmnExToExtractClick(); });
    QMenu* find = PmnEx->addMenu(q("検索(&F)"));
    connect(find->addAction(q("スレッド内検索(&T)")), &QAction::triggered, this, [this] { PmnExToFindThreadClick(); });
    connect(find->addAction(q("Web検索(&W)")), &QAction::triggered, this, [this] { PmnExToFindWebClick(); });
    connect(PmnEx->addAction(q("IDポップアップ(&I)")), &QAction::triggered, this, [this] { PmnExIdPopupClick(); });
}

void TFrmC::MnuResPopup(int n)
{
    buildPostMenus();
    MenuResNumber = n;
    TCh2Thread* thread = GetActiveThread();
    std::string line;
    if (thread) {
        std::lock_guard lock(thread->ListLock);
        if (n >= 1 && n <= thread->DatLines.count())
            line = lowerAscii(thread->DatLines[n - 1]);
    }
    const bool stored = !line.empty();
    for (const char* name : {"MnuResReply", "MnuResMark", "MnuResZavel", "MnuResReZavel"}) {
        for (QAction* a : MnuRes->actions())
            if (a->objectName() == name || (a->menu() && a->menu()->objectName() == name))
                enableIf(a, stored);
    }
    // Saving images: only for a post that links a picture.
    bool image = false;
    if (line.find("tp://") != std::string::npos) {
        for (const std::string& ext : ImageExtensions(Cfg.HtmlHint.ImageExt))
            image = image || line.find(ext) != std::string::npos;
    }
    for (QAction* a : MnuRes->actions())
        if (a->objectName() == "MnuResSaveImage")
            a->setEnabled(image);
    MnuResReRes->clear();
    MnuResReRes->setEnabled(false);
    if (thread) {
        for (const int m : BackReferences(*thread, n)) {
            const QString caption = q("Res：") + QString::number(m);
            QAction* a = MnuResReRes->addAction(caption);
            a->setToolTip(caption);
            // Hovered, the main window shows the post as its hint.
            a->setStatusTip(caption);
            a->setData(m);
            connect(a, &QAction::triggered, this, [this, m] { BackReferenceItemClick(m); });
            MnuResReRes->setEnabled(true);
        }
    }
}

void TFrmC::MnuIdPopup()
{
    // The ID link's hover popup would stand over the menu: it closes first.
    buildPostMenus();
    ClosePopup(HintPopup);
}

void TFrmC::ReShowOpenThreads()
{
    // The rules hold for every thread: every open thread shows them at once.
    for (int i = 0; i < pageCount(); ++i)
        if (ThreadBrowserTab* tab = page(i))
            if (TCh2Thread* thread = tab->thread(); thread && thread->Browser == tab)
                thread->ReShow(0);
}

void TFrmC::MnuResReplyClick()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    if (thread->PostCount >= 1000) {
        ShowMessageBox("", utf8ToSjis("レス数が1000に達しているため、書き込みは出来ません。"));
        return;
    }
    window_->replyToPost(MenuResNumber);
}

void TFrmC::MnuResCopyClick()
{
    if (TCh2Thread* thread = GetActiveThread())
        QGuiApplication::clipboard()->setText(sjisToQString(PostAddress(*thread, MenuResNumber)));
}

void TFrmC::MnuResCopyExClick()
{
    if (TCh2Thread* thread = GetActiveThread())
        QGuiApplication::clipboard()->setText(sjisToQString(PostTitleAndAddress(*thread, MenuResNumber)));
}

void TFrmC::BackReferenceItemClick(int m)
{
    if (Browser* browser = GetActiveBrowser())
        ScrollToAnchor(browser, std::to_string(m));
}

void TFrmC::MnuResZavelZavelClick(int kind)
{
    if (TCh2Thread* thread = GetActiveThread())
        HidePost(*thread, MenuResNumber, kind);
}

void TFrmC::MnuIdZavelZavelClick(int kind)
{
    if (TCh2Thread* thread = GetActiveThread())
        HideIdPosts(*thread, MenuId, kind);
}

void TFrmC::MnuIdZavelAutoZavelClick(int kind)
{
    if (TCh2Thread* thread = GetActiveThread())
        AddIdRule(*thread, MenuId, kind);
}

void TFrmC::ActIdExtractExecute()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread || MenuId.empty())
        return;
    // Only the ID's posts, for this one showing.
    Cfg.ExtractName = std::string();
    Cfg.ExtractMail = std::string();
    Cfg.ExtractText = std::string();
    Cfg.ExtractResList = std::string();
    Cfg.ExtractId = MenuId;
    Cfg.ExtractMode = 0;
    thread->ReShow(0);
}

void TFrmC::PmnExToZavelAutoClick()
{
    TCh2Thread* thread = GetActiveThread();
    TDlgZavel dlg(this, thread, ZavelModeAuto);
    dlg.presetKeyword(SelectedText);
    if (ExecZavelDialog(dlg) == QDialog::Accepted)
        ReShowOpenThreads();
}

void TFrmC::PmnExToZavelQueryClick(int field)
{
    TCh2Thread* thread = GetActiveThread();
    TDlgZavel dlg(this, thread, ZavelModeQuery);
    dlg.presetQuery(field, SelectedText);
    if (ExecZavelDialog(dlg) == QDialog::Accepted && thread)
        thread->ReShow(0);
}

void TFrmC::PmnExToExtractClick()
{
    // The dialog opens with the selection as the text to look for.
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    Cfg.ExtractMode = -1;
    TDlgExtract dlg(this, thread);
    dlg.EdtText->setText(sjisToQString(SelectedText));
    if (ExecExtractDialog(dlg) == QDialog::Accepted)
        thread->ReShow(0);
}

void TFrmC::PmnExIdPopupClick()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    std::string id = trimText(SelectedText);
    if (const size_t colon = id.find(':'); colon != std::string::npos)
        id = id.substr(colon + 1);
    if (id.empty() || id.compare(0, 3, "???") == 0)
        return;
    ShowIdPopup(*thread, id);
}
