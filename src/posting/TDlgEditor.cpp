#include "posting/TDlgEditor.h"

#include <QTextCursor>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "model/fetch/BoardFileFetch.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "platform/jobs/WatchedProcess.h"
#include "platform/jobs/Worker.h"
#include "posting/EditorHost.h"
#include "posting/TDlgEditorShared.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/ServerTextView.h"
#include "view/render/HtmlText.h"
#include "view/render/Linkify.h"
#include "view/thread/TFrmC.h"
#include "view/look/CommandImages.h"
#include "view/look/WindowsLook.h"

QPointer<TDlgEditor> DlgEditor;

namespace editorwindow {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

QString widgetText(const std::string& sjis)
{
    QString t = sjisToQString(sjis);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

std::vector<std::string> comboItems(const QComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(qstringToSjis(box->itemText(i)));
    return items;
}

// The status bar names the file kept for the reader, its whole path first
// (what the reader needs, where the pane has the most room), then says why
// (utf8Why); a pane too narrow for it shows the whole text when pointed at.
// The file stays kept in later runs too.
void sayFileKept(const std::string& path, const std::string& utf8Why)
{
    SetStatusText(utf8ToSjis("編集したファイルを残してあります: ") + diskNameToSjis(path) + utf8ToSjis("　" + utf8Why),
                  StatusPaneMain, 0, false);
}

// Writes bytes, owner-only, to folder + the name nameOf gives the current
// time, a second later for each name a file there has already (two kept in
// one second must not overwrite each other). The name written, "" when it
// could not be.
std::string writeUnderFreshName(const std::string& folder, std::string (*nameOf)(TDateTime), const std::string& bytes)
{
    ensureFolder(folder);
    TDateTime when = nowLocal();
    std::string name = nameOf(when);
    struct stat st {};
    for (int i = 0; i < 60 && ::lstat((folder + name).c_str(), &st) == 0; ++i) {
        when += 1.0 / 86400.0;
        name = nameOf(when);
    }
    return writeFileAtomicWithMode(folder + name, bytes, kEditorPrivateFileMode) ? name : std::string();
}

}  // namespace editorwindow

using namespace editorwindow;

namespace {

// The client height of a rolled-up window: its title bar stays on the screen.
constexpr int kRolledUpHeight = 1;
// How long the window manager's own answers to a roll are waited for.
constexpr int kRollSettleMs = 500;

EditorHost* g_editorHost = nullptr;

void notBuilt(const char* what) { SayNotBuiltYet(what); }

// Shift_JIS with CR LF line ends, as the files and the wire want the body.
std::string controlText(const QString& text)
{
    QString t = text;
    t.replace(QChar(0x2029), QLatin1Char('\n'));
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return qstringToSjis(t);
}

void fillCombo(QComboBox* box, const std::vector<std::string>& items)
{
    box->clear();
    for (const std::string& item : items)
        box->addItem(sjisToQString(item));
}

// The preview shows nothing but our own empty page: a link clicked in it
// goes to the user's browser when it is a web address. A navigation the
// page starts by itself never comes here (the browser refuses it).
void guardBrowser(Browser* browser)
{
    if (!browser)
        return;
    auto allowed = [](const std::string& url) {
        const std::string lower = sjisToLowerAscii(url);
        return lower.rfind("about:", 0) == 0 || lower.rfind("zavel2:", 0) == 0;
    };
    browser->OnBeforeNavigate2 = [allowed](Browser&, BeforeNavigateEvent& ev) {
        if (ev.href.empty() && allowed(ev.url))
            return;
        ev.cancel = true;
        if (IsWebLink(ev.url))
            OpenUrlInBrowser(ev.url);
    };
    browser->OnNewWindow2 = [](Browser&, NewWindowEvent& ev) {
        ev.cancel = true;
        ev.window = nullptr;
        if (IsWebLink(ev.url))
            OpenUrlInBrowser(ev.url);
    };
}

QWidget* browserWidget(Browser* browser)
{
    if (auto* w = dynamic_cast<QWidget*>(browser))
        return w;
    return new QWidget;  // a recording browser in the tests has no face
}

int g_editFileSerial = 0;

// A name for an outside editor's file that no file of the temporary folder
// has (one an earlier run left there for the reader included) and that is
// not kept for another window's editor.
std::string freshEditFileName()
{
    for (;;) {
        std::string name = "Edit-" + std::to_string(++g_editFileSerial) + ".txt";
        struct stat st {};
        if (!isTempFileKept(name) && ::lstat((Cfg.TempPath + name).c_str(), &st) != 0)
            return name;
    }
}

// The editor ended after its window had closed: what it wrote reached no
// window, so its file stays in the temporary folder, past the exit, and
// the status bar says where.
void outsideEditorOutlivedItsWindow(const std::string& path, const std::string& name)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        releaseTempFile(name);
        return;
    }
    sayFileKept(path, "外部エディタが終了したとき書き込みウィンドウは閉じていたため、本文には取り込んでいません。");
}

}  // namespace

void setEditorHost(EditorHost* host) { g_editorHost = host; }
EditorHost* editorHost() { return g_editorHost; }

TDlgEditor::TDlgEditor(TCh2Thread* thread, QWidget* parent, BrowserFactory browsers)
    : QDialog(parent), thread_(thread), board_(thread ? thread->Board : nullptr), newThread_(0)
{
    if (thread_)
        thread_->Editor = this;
    build(std::move(browsers));
}

TDlgEditor::TDlgEditor(TCh2Board* board, QWidget* parent, BrowserFactory browsers)
    : QDialog(parent), board_(board), newThread_(1)
{
    build(std::move(browsers));
}

TDlgEditor::~TDlgEditor()
{
    fetches_.cancelAndJoin();
    answersAwaited_ = 0;  // their answers are dropped
    if (thread_ && thread_->Editor == this)
        thread_->Editor = nullptr;
    // The preview's browser is a widget inside the window: let the window's
    // own teardown free it, not the unique pointer too.
    if (dynamic_cast<QWidget*>(preBrowser_.get()))
        (void)preBrowser_.release();
}

void TDlgEditor::build(BrowserFactory browsers)
{
    setWindowFlag(Qt::Window, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    editFile_ = freshEditFileName();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // --- commands ---
    struct Cmd {
        const char* name;
        const char* caption;
        const char* key;
        bool checkable;
        int image;  // picture of the tool image list, -1 none
        void (TDlgEditor::*run)();
    };
    const Cmd cmds[] = {
        {"ActExit", "送信せずに終了(&X)", "Shift+Esc", false, 2, &TDlgEditor::ActExitExecute},
        {"ActQuote", "引用(&Q)", "", false, 43, &TDlgEditor::ActQuoteExecute},
        {"ActThreadRenew", "スレッドを更新(&R)", "", false, 11, &TDlgEditor::ActThreadRenewExecute},
        {"ActFont", "フォント(&F)...", "", false, 1, &TDlgEditor::ActFontExecute},
        {"ActSaveMode", "名前・メール保存モード(&S)", "", true, 24, &TDlgEditor::ActSaveModeExecute},
        {"ActPreView", "プレビューモード(&P)", "", true, 14, &TDlgEditor::ActPreViewExecute},
        {"ActLastEdit", "最後の本文を復元(&L)", "", false, 16, &TDlgEditor::ActLastEditExecute},
        {"ActTemplate", "不具合報告テンプレート(&T)", "", false, 70, &TDlgEditor::ActTemplateExecute},
        {"ActExecEditer", "外部編集エディタの起動(&E)", "", false, 72, &TDlgEditor::ActExecEditerExecute},
        {"ActConf", "設定(&C)...", "", false, 10, &TDlgEditor::ActConfExecute},
        {"ActHelp", "ヘルプ(&H)...", "F1", false, 7, &TDlgEditor::ActHelpExecute},
        {"ActSend", "送信", "Ctrl+E", false, -1, &TDlgEditor::ActSendExecute},
        {"ActSendRes", "", "", false, -1, &TDlgEditor::ActSendResExecute},
        {"ActSendThread", "", "", false, -1, &TDlgEditor::ActSendThreadExecute},
        {"ActOpenTemplate", "", "Ctrl+F2", false, -1, &TDlgEditor::ActOpenTemplateExecute},
    };
    for (const Cmd& c : cmds) {
        auto* a = new QAction(q(c.caption), this);
        a->setObjectName(QLatin1String(c.name));
        QString hint = q(c.caption);
        hint.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        hint.remove(QLatin1Char('&'));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (*c.key)
            a->setShortcut(QKeySequence(QLatin1String(c.key)));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(c.checkable);
        if (c.image >= 0)
            a->setIcon(commandImage(c.image));
        auto run = c.run;
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        addAction(a);
    }

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // Pictures with the hints as tool tips: the eleven captions side by
    // side would need a window far wider than a screen.
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->addAction(action("ActExit"));
    ToolBar1->addSeparator();
    for (const char* name : {"ActQuote", "ActThreadRenew", "ActFont", "ActSaveMode", "ActPreView", "ActLastEdit",
                             "ActTemplate", "ActExecEditer", "ActConf", "ActHelp"})
        ToolBar1->addAction(action(name));
    ToolBar1->addSeparator();
    ChkSpace = new QCheckBox(q("監視モード"));
    ToolBar1->addWidget(ChkSpace);
    ToolBar1->addSeparator();
    Label6 = new QLabel(q("1：1"));
    Label7 = new QLabel(q("0 Bytes"));
    Label7->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room from the start for the caret and the count of a long post: the
    // labels growing as one types would push the counter into the tool
    // bar's overflow, and the window opens as wide as the tool bar asks.
    const QFontMetrics labelFont(Label6->font());
    Label6->setMinimumWidth(labelFont.horizontalAdvance(q("9999：9999")) + 4);
    Label7->setMinimumWidth(std::max(70, labelFont.horizontalAdvance(QStringLiteral("99999 Bytes")) + 4));
    ToolBar1->addWidget(Label6);
    ToolBar1->addWidget(Label7);
    outer->addWidget(ToolBar1);

    content_ = new QWidget(this);
    auto* body = new QVBoxLayout(content_);
    body->setContentsMargins(4, 2, 4, 4);
    outer->addWidget(content_, 1);

    // --- header: board, title, name, mail ---
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(q("板名 ：")));
    LblBoard = new QLabel;
    row1->addWidget(LblBoard);
    row1->addSpacing(12);
    row1->addWidget(new QLabel(q("スレッド名 ：")));
    EdtThreadName = new QLineEdit;
    row1->addWidget(EdtThreadName, 1);
    body->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(q("名前：")));
    CmbName = new QComboBox;
    CmbName->setEditable(true);
    CmbName->setInsertPolicy(QComboBox::NoInsert);
    CmbName->setMaxVisibleItems(10);
    row2->addWidget(CmbName, 1);
    row2->addWidget(new QLabel(q("メール：")));
    CmbMail = new QComboBox;
    CmbMail->setEditable(true);
    CmbMail->setInsertPolicy(QComboBox::NoInsert);
    CmbMail->setMaxVisibleItems(10);
    row2->addWidget(CmbMail, 1);
    ButSage = new QPushButton(QStringLiteral("sage"));
    row2->addWidget(ButSage);
    CmbTripFigure = new QComboBox;
    CmbTripFigure->addItems({q("8桁"), q("9桁"), q("10桁")});
    row2->addWidget(CmbTripFigure);
    body->addLayout(row2);

    // --- pages ---
    Pgc = new QTabWidget;
    body->addWidget(Pgc, 1);

    TabEdit = new QWidget;
    auto* editRow = new QHBoxLayout(TabEdit);
    editRow->setContentsMargins(0, 0, 0, 0);
    SplReply = new QSplitter(Qt::Vertical);
    SplPreView = new QSplitter(Qt::Vertical);
    MemEditer = new QPlainTextEdit;
    MemEditer->setObjectName(QStringLiteral("MemEditer"));
    MemEditer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemEditer, &QWidget::customContextMenuRequested, this, &TDlgEditor::PmnEditerPopup);
    SplPreView->addWidget(MemEditer);
    PnlPreView = new QWidget;
    PnlPreView->setMinimumHeight(30);
    auto* preLayout = new QVBoxLayout(PnlPreView);
    preLayout->setContentsMargins(0, 0, 0, 0);
    preBrowser_ = browsers ? browsers() : makeWebEngineBrowser();
    PreBrowser = preBrowser_.get();
    guardBrowser(PreBrowser);
    preLayout->addWidget(browserWidget(PreBrowser));
    SplPreView->addWidget(PnlPreView);
    SplPreView->setStretchFactor(0, 1);
    SplReply->addWidget(SplPreView);
    MemReply = new QPlainTextEdit;
    MemReply->setMinimumHeight(30);
    SplReply->addWidget(MemReply);
    SplReply->setStretchFactor(0, 1);
    editRow->addWidget(SplReply, 1);
    LstLineCopy = new QListWidget;
    LstLineCopy->setMaximumWidth(180);
    LstLineCopy->hide();
    editRow->addWidget(LstLineCopy);
    auto* strip = new QLabel(q("1\n行\nコ\nピ\nペ"));
    strip->setObjectName(QStringLiteral("Panel4"));
    strip->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    strip->setFixedWidth(16);
    strip->setAttribute(Qt::WA_Hover);
    strip->installEventFilter(this);
    editRow->addWidget(strip);
    Pgc->addTab(TabEdit, q("書き込み"));

    TabLocal = new QWidget;
    auto* localLayout = new QVBoxLayout(TabLocal);
    localLayout->setContentsMargins(0, 0, 0, 0);
    Pgc->addTab(TabLocal, q("ローカルルール"));

    TabSetting = new QWidget;
    auto* settingLayout = new QVBoxLayout(TabSetting);
    settingLayout->setContentsMargins(0, 0, 0, 0);
    MemSetting = new QPlainTextEdit;
    MemSetting->setReadOnly(true);
    settingLayout->addWidget(MemSetting);
    Pgc->addTab(TabSetting, QStringLiteral("SETTING.TXT"));

    // --- footer ---
    auto* foot = new QHBoxLayout;
    ButStock = new QPushButton(q("草稿"));
    foot->addWidget(ButStock);
    foot->addStretch(1);
    ButSend = new QPushButton(q("送信"));
    foot->addWidget(ButSend);
    body->addLayout(foot);
    // Enter in the name, mail or title box must never send.
    for (QPushButton* b : {ButSage, ButStock, ButSend}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(ButSend, &QPushButton::clicked, action("ActSend"), &QAction::trigger);
    connect(ButStock, &QPushButton::clicked, this, &TDlgEditor::ButStockClick);
    connect(ButSage, &QPushButton::clicked, this, &TDlgEditor::ButSageClick);
    connect(MemEditer, &QPlainTextEdit::textChanged, this, &TDlgEditor::MemEditerChange);
    connect(MemEditer, &QPlainTextEdit::cursorPositionChanged, this, &TDlgEditor::updateCaret);
    connect(CmbTripFigure, &QComboBox::currentIndexChanged, this,
            [](int i) { if (i >= 0) Cfg.Editer.TripFigure = i + 8; });
    connect(CmbTripFigure, &QComboBox::activated, this, [this](int) { MemEditerChange(); });
    connect(LstLineCopy, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!item)
            return;
        insertAtCaret(qstringToSjis(item->text()));
        MemEditer->setFocus();
    });
    connect(Pgc, &QTabWidget::currentChanged, this, &TDlgEditor::PgcChange);
    MemEditer->installEventFilter(this);
    CmbName->view()->installEventFilter(this);
    CmbMail->view()->installEventFilter(this);

    // Bounds as saved, at least as wide as the tool bar at the user's font
    // (narrower, its commands would hide behind the overflow button), wholly
    // on a screen: shrunk to it where wider, brought back from where a
    // screen was taken away.
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int needed = ToolBar1->sizeHint().width() + margins.left() + margins.right();
    if (Cfg.Editer.Form_Width > 0 && Cfg.Editer.Form_Height > 0) {
        const QRect saved(Cfg.Editer.Form_Left, Cfg.Editer.Form_Top, std::max(Cfg.Editer.Form_Width, needed),
                          Cfg.Editer.Form_Height);
        restoreWindowGeometry(*this, saved, OnScreen::Whole);
        // The height the screen allowed is the one the window rolls back
        // down to, and the one saved.
        if (height() > kMinSavedHeight)
            Cfg.Editer.Form_Height = height();
    } else if (width() < needed) {
        resize(needed, height());
    }
}

QAction* TDlgEditor::action(const char* name) const
{
    return findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

std::string TDlgEditor::bodyText() const { return controlText(MemEditer->toPlainText()); }
std::string TDlgEditor::nameText() const { return qstringToSjis(CmbName->currentText()); }
std::string TDlgEditor::mailText() const { return qstringToSjis(CmbMail->currentText()); }
std::string TDlgEditor::titleText() const { return qstringToSjis(EdtThreadName->text()); }

std::string TDlgEditor::outsideEditFile() const { return Cfg.TempPath + editFile_; }

std::string TDlgEditor::runningEditorFile() const { return editorRunning_ ? editFile_ : std::string(); }

void TDlgEditor::setBody(const std::string& sjisBody) { MemEditer->setPlainText(widgetText(sjisBody)); }

// ---------------------------------------------------------------- opening

void TDlgEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TDlgEditor::FormShow()
{
    action("ActSaveMode")->setChecked(Cfg.Editer.NameSave);
    action("ActExecEditer")->setEnabled(!trimText(Cfg.Editer.Editer).empty() &&
                                        QFileInfo(sjisToQString(trimText(Cfg.Editer.Editer))).isFile());
    ChkSpace->setChecked(Cfg.Editer.ChkSpace);
    LblBoard->setText(board_ ? sjisToQString(board_->Name) : QString());

    std::string idxPath;
    setCaption();
    if (newThread_) {
        EdtThreadName->clear();
        EdtThreadName->setReadOnly(false);
        EdtThreadName->setFrame(true);
        ButStock->setEnabled(false);
    } else {
        EdtThreadName->setText(sjisToQString(thread_ ? thread_->Title : std::string()));
        EdtThreadName->setReadOnly(true);
        EdtThreadName->setFrame(false);
        ButStock->setEnabled(thread_ != nullptr);
        if (thread_)
            idxPath = thread_->IndexFilePath();
    }

    fillCombo(CmbMail, LoadEditorLines(Cfg.ConfPath + "Mails.txt"));
    fillCombo(CmbName, LoadEditorLines(Cfg.ConfPath + "Names.txt"));

    IndexNameMail own;
    if (Cfg.Editer.NameSave && !idxPath.empty())
        own = ReadIndexNameMail(idxPath);
    CmbName->setEditText(sjisToQString(own.hasName ? own.name : Cfg.Editer.Name));
    CmbMail->setEditText(sjisToQString(own.hasMail ? own.mail : Cfg.Editer.Mail));

    Label6->setText(q("1：1"));
    Label7->setText(q("0 Bytes"));
    if (Cfg.Editer.TripFigure < 8 || Cfg.Editer.TripFigure > 10)
        Cfg.Editer.TripFigure = 10;
    CmbTripFigure->setCurrentIndex(Cfg.Editer.TripFigure - 8);

    const QFont font = fontFromCell(Cfg.EditorFont);
    MemEditer->setFont(font);
    MemReply->setFont(font);

    PreBrowser->navigate(kBlankPageUrl);
    action("ActPreView")->setChecked(Cfg.Editer.PreView);
    PnlPreView->setVisible(Cfg.Editer.PreView);
    const int total = std::max(SplPreView->height(), 200);
    SplPreView->setSizes({std::max(total - Cfg.Editer.PreViewHeight, 30), std::max(Cfg.Editer.PreViewHeight, 30)});
    // The browser keeps writes asked for while its empty page loads and
    // runs them once it is there, so no waiting loop is needed here.
    previewReady_ = true;
    writePreview(PreviewPlaceholderPage(nowLocal(), noName_));
    fetchNoName();

    MemReply->setVisible(replyPaneVisible_);
    const int totalReply = std::max(SplReply->height(), 300);
    SplReply->setSizes({std::max(totalReply - Cfg.Editer.ReplyHeight, 60), std::max(Cfg.Editer.ReplyHeight, 30)});

    LstLineCopy->clear();
    for (const std::string& line : LoadEditorLines(Cfg.ConfPath + "Linecopy.txt"))
        LstLineCopy->addItem(sjisToQString(line));

    // The face colour of the theme, when one is chosen.
    if (Cfg.ThemeColors.Main.FaceColor != SysColor::BtnFace) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, windowsColorToQColor(Cfg.ThemeColors.Main.FaceColor));
        setPalette(pal);
    }
    MemEditer->setFocus();
}

void TDlgEditor::setOwnerWindow(QWidget* owner)
{
    owner_ = owner ? owner->window() : nullptr;
    if (isVisible())
        keepAboveOwner();
}

void TDlgEditor::keepAboveOwner()
{
    // Without a transient parent the window manager stacks the window on
    // its own: a click on the main window would bury it, rolled up,
    // behind a maximised main window. The main window is not the Qt parent,
    // so it neither owns this window nor is blocked by its boxes.
    if (!owner_ || !owner_->windowHandle() || sending_)
        return;
    (void)winId();  // the native window, so that the link is there when it maps
    if (QWindow* own = windowHandle(); own && own->transientParent() != owner_->windowHandle())
        own->setTransientParent(owner_->windowHandle());
}

void TDlgEditor::setVisible(bool visible)
{
    if (visible)
        keepAboveOwner();
    QDialog::setVisible(visible);
}

void TDlgEditor::bringForward()
{
    if (sending_) {
        // Hidden while its post is sent: the busy box stands for it.
        if (busy_) {
            busy_->raise();
            busy_->activateWindow();
        }
        return;
    }
    if (rolledUp_)
        rollUp(false);
    show();
    raise();
    activateWindow();
    Pgc->setCurrentIndex(0);
    MemEditer->setFocus();
}

void TDlgEditor::addReply(const std::string& mark, int n, const std::string& quote)
{
    replyPaneVisible_ = true;
    SplReply->show();
    MemReply->setVisible(true);
    QTextCursor body(MemEditer->document());
    body.movePosition(QTextCursor::End);
    body.insertText(sjisToQString(mark + std::to_string(n)) + QLatin1Char('\n'));
    // Quotes of earlier replies stay above.
    if (!quote.empty()) {
        QTextCursor reply(MemReply->document());
        reply.movePosition(QTextCursor::End);
        if (!MemReply->document()->isEmpty())
            reply.insertText(QStringLiteral("\n"));
        reply.insertText(sjisToQString(quote));
    }
    bringForward();
    body.movePosition(QTextCursor::End);
    MemEditer->setTextCursor(body);
    MemEditer->ensureCursorVisible();
}

void TDlgEditor::loadDraft(const EditorDraft& draft)
{
    CmbName->setEditText(sjisToQString(draft.name));
    CmbMail->setEditText(sjisToQString(draft.mail));
    ButSend->setEnabled(false);
    std::string joined = bodyText();
    if (!joined.empty() && !draft.body.empty())
        joined += "\r\n";
    joined += draft.body;
    setBody(std::string(trimView(joined)));
}

void TDlgEditor::carrySendUnderWay()
{
    sendMayBeWritten_ = true;
    setCaption();
}

void TDlgEditor::setCaption()
{
    QString caption = newThread_ ? sjisToQString(board_ ? board_->Name : std::string()) + q(" に新規スレッドを作成")
                                 : sjisToQString(thread_ ? thread_->Title : std::string()) + q(" に書き込む");
    if (sendMayBeWritten_)
        caption += newThread_ ? q("（送信中に終了した本文: スレッドが立っている可能性があります）")
                              : q("（送信中に終了した草稿: 書き込みが済んでいる可能性があります）");
    setWindowTitle(caption);
}

void TDlgEditor::enableSend() { ButSend->setEnabled(true); }

// ---------------------------------------------------------------- message boxes

bool TDlgEditor::askYesNo(const std::string& caption, const std::string& text)
{
    return ownBox([&] {
        return uiMessageBox(caption.empty() ? std::string(kDefaultMessageCaption) : caption, text, mbYesNo);
    }) == idYes;
}

void TDlgEditor::showMessageBox(const std::string& text) { say(text); }

void TDlgEditor::showPlainMessage(const std::string& text)
{
    ownBox([&] { return uiMessageBox("Zavel2", text, mbOk); });
}

void TDlgEditor::showCaptionedBox(const std::string& caption, const std::string& text)
{
    ownBox([&] {
        ShowMessageBox(caption, text);
        return idOk;
    });
}

void TDlgEditor::say(const std::string& sjisText)
{
    ownBox([&] {
        ShowMessageBox("", sjisText);
        return idOk;
    });
}

int TDlgEditor::ownBox(const std::function<int()>& box)
{
    const bool outer = !ownBoxOpen_;
    ownBoxOpen_ = true;
    const int answer = box();
    if (outer) {
        ownBoxOpen_ = false;
        // While a send runs the window is hidden: it comes back when the
        // send has returned, not between its boxes.
        if (isVisible() && !sending_ && !closed_)
            comeBack();
    }
    return answer;
}

void TDlgEditor::comeBack()
{
    if (rolledUp_)
        rollUp(false);
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- window behaviour

void TDlgEditor::rollUp(bool up)
{
    if (up == rolledUp_)
        return;
    rolledUp_ = up;
    rollSettling_ = true;
    const unsigned generation = ++rollGeneration_;
    // The window manager may answer with steps of its own; once they are
    // over the user's sizes count again.
    QTimer::singleShot(kRollSettleMs, this, [this, generation] {
        if (generation == rollGeneration_)
            rollSettling_ = false;
    });
    // Both ways by the rule every window is placed by. Rolled down where
    // the reader left it, the window comes whole onto the screen, no taller
    // than its free area; its content shows only once it is placed, or the
    // room the content needs would first grow it where it stood.
    const QPoint corner = geometry().topLeft();
    if (up) {
        ToolBar1->setVisible(false);
        content_->setVisible(false);
        setMinimumHeight(0);
        // The smallest height that keeps the window on the screen: at 0 the
        // window system takes it away whole, title bar included.
        restoreWindowGeometry(*this, QRect(corner, QSize(width(), kRolledUpHeight)));
    } else {
        const int saved = std::max(Cfg.Editer.Form_Height, kMinSavedHeight + 1);
        restoreWindowGeometry(*this, QRect(corner, QSize(width(), saved)), OnScreen::Whole);
        ToolBar1->setVisible(true);
        content_->setVisible(true);
        // What the screen allowed is what is saved.
        if (height() > kMinSavedHeight)
            Cfg.Editer.Form_Height = height();
    }
}

void TDlgEditor::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        saveBounds_ = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
        if (!saveBounds_ && rolledUp_)
            rollUp(false);
    } else if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            if (QApplication::applicationState() == Qt::ApplicationActive)
                raise();
            rollUp(false);
        } else if (saveBounds_ && isVisible() && !sending_ && !closed_ && !ownBoxOpen_) {
            rollUp(true);
        }
    }
}

void TDlgEditor::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (saveBounds_ && !rolledUp_ && !rollSettling_ && shownOnce_ && height() > kMinSavedHeight)
        Cfg.Editer.Form_Height = height();
}

void TDlgEditor::enterEvent(QEnterEvent* event)
{
    QDialog::enterEvent(event);
    if (QApplication::applicationState() == Qt::ApplicationActive && !isActiveWindow())
        raise();
}

void TDlgEditor::keyPressEvent(QKeyEvent* event)
{
    // Escape alone must not throw the text away; Shift+Esc is ActExit.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TDlgEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->objectName() == QLatin1String("Panel4") &&
        (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter)) {
        LstLineCopy->setVisible(true);
    } else if (watched == MemEditer) {
        if (event->type() == QEvent::Enter)
            LstLineCopy->setVisible(false);
        else if (event->type() == QEvent::KeyRelease)
            updateCaret();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (watched == CmbName->view())
            deleteHistoryEntry(CmbName, "Names.txt");
        else if (watched == CmbMail->view())
            deleteHistoryEntry(CmbMail, "Mails.txt");
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgEditor::deleteHistoryEntry(QComboBox* box, const std::string& file)
{
    const int row = box->view()->currentIndex().row();
    if (row < 0 || row >= box->count())
        return;
    const QString typed = box->currentText();
    box->removeItem(row);
    box->setEditText(typed);
    SaveEditorLines(Cfg.ConfPath + file, comboItems(box));
}

// ---------------------------------------------------------------- commands

void TDlgEditor::ActExitExecute() { close(); }

void TDlgEditor::PmnEditerPopup(const QPoint& at)
{
    QMenu menu(this);
    const bool selection = MemEditer->textCursor().hasSelection();
    QAction* cut = menu.addAction(q("切り取り(&T)"), QKeySequence::Cut, MemEditer, &QPlainTextEdit::cut);
    QAction* copy = menu.addAction(q("コピー(&C)"), QKeySequence::Copy, MemEditer, &QPlainTextEdit::copy);
    menu.addAction(q("貼り付け(&P)"), QKeySequence::Paste, MemEditer, &QPlainTextEdit::paste);
    QAction* del = menu.addAction(q("削除(&D)"), this, [this] { MemEditer->textCursor().removeSelectedText(); });
    menu.addSeparator();
    menu.addAction(q("すべて選択(&A)"), QKeySequence::SelectAll, MemEditer, &QPlainTextEdit::selectAll);
    cut->setEnabled(selection);
    copy->setEnabled(selection);
    del->setEnabled(selection);
    menu.exec(MemEditer->mapToGlobal(at));
    MemEditer->setFocus();
}

void TDlgEditor::insertAtCaret(const std::string& sjisText)
{
    MemEditer->textCursor().insertText(widgetText(sjisText));
}

void TDlgEditor::ActQuoteExecute()
{
    const QString selected = MemReply->textCursor().selectedText();
    if (selected.isEmpty()) {
        std::string all;
        for (const std::string& line : BodyLines(controlText(MemReply->toPlainText())))
            all += line + "\r\n";
        insertAtCaret(all);
    } else {
        insertAtCaret(controlText(selected));
    }
    MemEditer->setFocus();
}

void TDlgEditor::ActThreadRenewExecute()
{
    if (newThread_ || !thread_)
        return;
    if (g_editorHost)
        g_editorHost->activateThreadTab(thread_);
    thread_->Renew(0, 0);
}

void TDlgEditor::ActFontExecute()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, fontFromCell(Cfg.EditorFont), this, QString(),
                                              QFontDialog::DontUseNativeDialog);
    if (!ok)
        return;
    Cfg.EditorFont.Name = qstringToSjis(chosen.family());
    if (chosen.pointSize() > 0)
        Cfg.EditorFont.Size = chosen.pointSize();
    Cfg.EditorFont.Height = chosen.pixelSize() > 0 ? -chosen.pixelSize() : -(Cfg.EditorFont.Size * 96 + 36) / 72;
    MemEditer->setFont(fontFromCell(Cfg.EditorFont));
    MemReply->setFont(fontFromCell(Cfg.EditorFont));
}

void TDlgEditor::ActSaveModeExecute() { Cfg.Editer.NameSave = action("ActSaveMode")->isChecked(); }

void TDlgEditor::ActPreViewExecute()
{
    PnlPreView->setVisible(action("ActPreView")->isChecked());
    if (PnlPreView->isVisible())
        MemEditerChange();
}

void TDlgEditor::ActLastEditExecute()
{
    const std::string path = Cfg.ConfPath + "Lastedit.txt";
    std::string last;
    if (!LoadLastEdit(path, last))
        return;
    SaveLastEdit(path, bodyText());
    setBody(last);
}

void TDlgEditor::ActTemplateExecute() { setBody(DefectReportTemplate()); }

void TDlgEditor::ActOpenTemplateExecute()
{
    const std::string folder = Cfg.ExePath + "templates";
    ensureFolder(folder);
    const QString file = QFileDialog::getOpenFileName(this, QString(), sjisToQString(folder),
                                                      q("テキストファイル(*.txt)"));
    if (!file.isEmpty()) {
        StringList lines;
        if (lines.loadFromFile(qstringToSjis(file))) {
            std::string text;
            for (const std::string& line : lines.lines())
                text += line + "\r\n";
            insertAtCaret(text);
        }
    }
    MemEditer->setFocus();
}

void TDlgEditor::ActExecEditerExecute()
{
    const std::string program = trimText(Cfg.Editer.Editer);
    if (program.empty() || !QFileInfo(sjisToQString(program)).isFile())
        return;
    QAction* act = action("ActExecEditer");
    act->setEnabled(false);
    // The file an earlier editor of this window left for the reader stays
    // as it is: this one works on a file of its own.
    if (isTempFileKept(editFile_))
        editFile_ = freshEditFileName();
    const std::string name = editFile_;
    const std::string path = outsideEditFile();
    ensureFolder(Cfg.TempPath);
    if (!SaveEditorLines(path, BodyLines(bodyText()))) {
        say(sj("ERRORが発生しました。"));
        act->setEnabled(true);
        return;
    }
    // Neither the window nor the program ends the user's editor when it
    // closes, and its end touches no closed window. Its file outlives the
    // exit while it runs.
    keepTempFile(name);
    QPointer<TDlgEditor> self(this);
    QString detail;
    const bool started = startWatchedProcess(
        sjisToQString(program), {QFile::decodeName(path.c_str())}, QString(),
        [self, path, name](const ProcessEnd& end) {
            if (self)
                self->editorRunning_ = false;
            if (self && !self->closed_)
                self->outsideEditorDone(path, name, end);
            else
                outsideEditorOutlivedItsWindow(path, name);
        },
        &detail);
    editorRunning_ = started;
    if (!started) {
        releaseTempFile(name);
        SayNotStarted(sj("外部エディタ"), program, detail);
        // Nothing edits the body: the command is there to try again.
        act->setEnabled(true);
    }
}

void TDlgEditor::outsideEditorDone(const std::string& path, const std::string& name, const ProcessEnd& end)
{
    StringList lines;
    if (end.crashed || end.code != 0) {
        // An editor that failed did not hand the text back as finished: the
        // body stays as the window has it, and what the file holds is left
        // there for the reader, past the exit (it stays kept).
        const std::string how = end.crashed ? "異常終了した (シグナル " + std::to_string(end.code) + ")"
                                            : "エラーで終了した (終了コード " + std::to_string(end.code) + ")";
        sayFileKept(path, "外部エディタが" + how + "ため、本文は取り込まず元のままです。");
    } else if (lines.loadFromFile(path)) {
        setBody(JoinBodyLines(lines.lines()));
        QFile::remove(QFile::decodeName(path.c_str()));
        releaseTempFile(name);
    } else {
        releaseTempFile(name);
        say(sj("ERRORが発生しました。"));
    }
    const std::string program = trimText(Cfg.Editer.Editer);
    action("ActExecEditer")->setEnabled(!program.empty() && QFileInfo(sjisToQString(program)).isFile());
}

void TDlgEditor::ActConfExecute()
{
    if (saveBounds_)
        rollUp(true);
    Cfg.ConfPageIndex = 6;
    if (g_editorHost)
        g_editorHost->runMainCommand("ActCtrlConf");
    else
        notBuilt("設定");
    // Back from the settings (or from a command that is not there): the
    // window is in front again and shows itself whole.
    if (!closed_ && (isActiveWindow() || !g_editorHost))
        rollUp(false);
}

void TDlgEditor::ActHelpExecute() { ShowHelpTopic("conf_editor.html"); }

void TDlgEditor::ButSageClick() { CmbMail->setEditText(sjisToQString(ToggleSage(mailText()))); }

// ---------------------------------------------------------------- preview and counters

void TDlgEditor::writePreview(const std::string& page)
{
    if (!PreBrowser)
        return;
    PreBrowser->openDocument();
    PreBrowser->write(page);
    PreBrowser->closeDocument();
}

void TDlgEditor::MemEditerChange()
{
    const std::string body = bodyText();
    if (previewReady_ && isVisible() && !rolledUp_ && Pgc->currentIndex() == 0 && PnlPreView->isVisible())
        writePreview(PreviewPage(nameText(), body, Cfg.Editer.TripFigure, nowLocal(), noName_));
    updateCaret();
    Label7->setText(QString::number(BodyByteCount(body)) + QStringLiteral(" Bytes"));
}

void TDlgEditor::updateCaret()
{
    const QTextCursor c = MemEditer->textCursor();
    Label6->setText(QString::number(c.blockNumber() + 1) + q("：") + QString::number(c.positionInBlock() + 1));
}
