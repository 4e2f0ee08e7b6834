#include "dialogs/TDlgConf.h"
#include "platform/files/SecretStore.h"
#include "platform/desktop/WindowPlace.h"

#include "view/look/AviClip.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QStyle>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "shared/desktop/HelpTopics.h"
#include "dialogs/SettingsControls.h"
#include "dialogs/SettingsConversions.h"
#include "dialogs/keys/GesturePage.h"
#include "dialogs/keys/KeyBindingPage.h"
#include "dialogs/SettingsDialogHost.h"
#include "dialogs/SntpQuery.h"
#include "dialogs/SystemProxy.h"
#include "model/fetch/LoginService.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/text/ColorHelpers.h"
#include "shared/files/FileHelpers.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/files/Scrambler.h"
#include "shared/files/Skin.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/look/WindowsLook.h"

namespace sc = settingsconv;
using namespace settingsui;

class ColorPanel : public QFrame {
public:
    explicit ColorPanel(QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::Box);
        setMinimumSize(60, 20);
        setAutoFillBackground(true);
        setToolTip(QStringLiteral("クリックで変更"));
    }
    int color = SysColor::Window;
    FontSpec* font = nullptr;  // shown in the panel's sample text when set
    void show() {
        QPalette p = palette();
        p.setColor(QPalette::Window, windowsColorToQColor(color));
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QColor c = QColorDialog::getColor(windowsColorToQColor(color), this);
        if (!c.isValid()) return;
        color = c.red() | (c.green() << 8) | (c.blue() << 16);
        show();
    }
};

namespace {

QString q(const std::string& sjis) { return sjisToQString(sjis); }
// A path on disk (the data folders) as the widgets show it.
QString diskQ(const std::string& onDisk) { return QFile::decodeName(onDisk.c_str()); }
std::string s(const QString& text) { return qstringToSjis(text); }
std::string trimmed(const QString& text) { return s(text.trimmed()); }

struct PageInfo {
    const char* node;
    const char* title;
    const char* description;
};
const PageInfo kPages[TDlgConf::kPageCount] = {
    {"基本設定", "基本設定", "全般の設定をします。"},
    {"板一覧", "板一覧", "Aペインの設定をします。"},
    {"スレッド一覧", "スレッド一覧", "Bペインの設定をします。"},
    {"スレッド", "スレッド", "Cペインの基本設定をします。"},
    {"デザイン", "スレッド - デザイン", "Cペインのデザインを設定します。"},
    {"画像", "スレッド - 画像", "Cペインの画像に関する設定をします。"},
    {"エディタ", "エディタ", "エディタに関する設定をします。"},
    {"ブラウザ", "ブラウザ", "ブラウザの設定をします。"},
    {"BBS", "BBS", "掲示板サイトの個別設定をします。"},
    {"機能1", "機能1", "Zavelの各種機能を設定をします。"},
    {"機能2", "機能2", "Zavelの各種機能を設定をします。"},
    {"キーバインド", "キーバインド", "各機能のショートカットキーを設定します。"},
    {"マウス", "マウス", "マウスの設定をします。"},
    {"その他", "その他", "その他詳細な設定します。"},
};

const char* const kAlignItems[] = {"上に表示", "左に表示", "右に表示", "下に表示"};
const char* const kMouseItems[] = {"シングルクリック", "ダブルクリック"};
const char* const kTabStyles[] = {"ボタン", "フラットボタン", "タブ"};
const char* const kTrayItems[] = {"使わない", "最小化時のみ", "常に使う"};

QComboBox* combo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const char* i : items) c->addItem(QString::fromUtf8(i));
    return c;
}
template <size_t N>
QComboBox* combo(QWidget* parent, const char* name, const char* const (&items)[N]) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const char* i : items) c->addItem(QString::fromUtf8(i));
    return c;
}
FontSpec fontSpecOf(const QFont& f, int color) {
    FontSpec cell;
    cell.Name = qstringToSjis(f.family());
    cell.Size = f.pointSize() > 0 ? f.pointSize() : 9;
    cell.Height = f.pixelSize() > 0 ? -f.pixelSize() : -((cell.Size * 96 + 36) / 72);
    cell.Charset = 128;
    cell.Color = color;
    cell.Bold = f.bold();
    cell.Italic = f.italic();
    return cell;
}

void showFontIn(QWidget* w, const FontSpec& font) {
    w->setFont(fontFromCell(font));
}

// A cell that names no item of its box shows the nearest item, so Apply
// never stores a value the box does not offer.
void showItem(QComboBox* box, int item) { box->setCurrentIndex(sc::clampTo(item, 0, box->count() - 1)); }

bool fileExists(const std::string& sjisPath) {
    return !sjisPath.empty() && QFileInfo(q(sjisPath)).isFile();
}

}  // namespace

int TDlgConf::panelColor(const ColorPanel* p) { return p->color; }
void TDlgConf::setPanelColor(ColorPanel* p, int color) {
    p->color = color;
    p->show();
}

TDlgConf::TDlgConf(QWidget* owner, SettingsDialogHost* host) : QDialog(owner), host_(host) { FormCreate(); }

TDlgConf::TDlgConf(QWidget* owner, SettingsDialogHost* host, int page) : QDialog(owner), host_(host) {
    Cfg.ConfPageIndex = sc::clampTo(page, 0, kPageCount - 1);
    FormCreate();
}

TDlgConf::~TDlgConf() = default;

int TDlgConf::run(QWidget* owner, SettingsDialogHost* host, int page) {
    std::unique_ptr<TDlgConf> dlg = page >= 0 ? std::make_unique<TDlgConf>(owner, host, page)
                                              : std::make_unique<TDlgConf>(owner, host);
    const int result = dlg->exec();
    if (result == QDialog::Accepted && !SaveConfig())
        ShowMessageBox("", utf8ToSjis("設定ファイル Config.ini を書き込めませんでした。"));
    return result;
}

const char* TDlgConf::helpTopicOfPage(int page) {
    static const char* const topics[kPageCount] = {
        "conf_bsc.html",          "conf_form_a.html",    "conf_form_b.html", "conf_form_c.html",
        "conf_form_c_design.html", "conf_form_c_image.html", "conf_write.html",  "conf_browser.html",
        "conf_bbs.html",          "conf_function.html",  "conf_function2.html", "conf_shortcut.html",
        "conf_mouse.html",        "conf_other.html"};
    return page >= 0 && page < kPageCount ? topics[page] : topics[0];
}

void TDlgConf::setMemo(const QString& text) { Memo->setPlainText(text); }

void TDlgConf::FormCreate() {
    setObjectName(QStringLiteral("DlgConf"));
    setWindowTitle(QStringLiteral("設定"));
    setModal(true);
    ShowDone = false;
    restoreWindowPlace(*this, QPoint(Cfg.Conf.Form_Left, Cfg.Conf.Form_Top));

    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    auto* left = new QVBoxLayout;
    body->addLayout(left);
    left->addWidget(new QLabel(QStringLiteral("カテゴリ"), this));
    TreMenu = new QTreeWidget(this);
    TreMenu->setObjectName(QStringLiteral("TreMenu"));
    TreMenu->setHeaderHidden(true);
    TreMenu->setRootIsDecorated(false);
    TreMenu->setIndentation(30);
    TreMenu->setFixedWidth(150);
    left->addWidget(TreMenu, 1);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFixedSize(150, 110);
    {
        // A read-only note, not an input: the button face, not the white of an edit.
        QPalette pal = Memo->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        Memo->setPalette(pal);
    }
    left->addWidget(Memo);

    PgcConfig = new QStackedWidget(this);
    PgcConfig->setObjectName(QStringLiteral("PgcConfig"));
    body->addWidget(PgcConfig, 1);

    for (int i = 0; i < kPageCount; ++i) {
        QTreeWidgetItem* node = (i == 4 || i == 5) ? new QTreeWidgetItem(nodes_[3]) : new QTreeWidgetItem(TreMenu);
        node->setText(0, QString::fromUtf8(kPages[i].node));
        node->setData(0, Qt::UserRole, i);
        nodes_.push_back(node);
    }
    connect(TreMenu, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        if (!now) return;
        PgcConfig->setCurrentIndex(now->data(0, Qt::UserRole).toInt());
        TreMenu->setToolTip(now->text(0));
        // The memo speaks of the page shown: a page chosen by a click or a
        // key is told at once, not when the pointer next moves.
        setMemo(now->text(0));
    });

    buildPages();

    // Without a keyring the passwords of these pages would be lost at exit,
    // or written to a file: the user is told, and chooses.
    if (!SecretStore::usingKeyring()) {
        auto* secrets = new QVBoxLayout;
        LblSecrets = new QLabel(QStringLiteral(
            "パスワードを安全にしまうキーリング（パスワード管理サービス）が動いていません。"
            "パスワードはこのプログラムを終了するまでしか覚えません。"
            "下の項目を選ぶと、あなただけが読めるファイル（conf/secrets.dat）に保存します。"
            "ファイルの中身は暗号化されていません。"), this);
        LblSecrets->setObjectName(QStringLiteral("LblSecrets"));
        LblSecrets->setWordWrap(true);
        ChkSaveSecrets = new QCheckBox(QStringLiteral("パスワードをファイルに保存する"), this);
        ChkSaveSecrets->setObjectName(QStringLiteral("ChkSaveSecrets"));
        ChkSaveSecrets->setChecked(SecretStore::fileAllowed());
        secrets->addWidget(LblSecrets);
        secrets->addWidget(ChkSaveSecrets);
        outer->addLayout(secrets);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButOK = button(this, "ButOK", "OK");
    ButOK->setDefault(true);
    ButCansel = button(this, "ButCansel", "キャンセル");
    ButApply = button(this, "ButApply", "適用");
    ButHelp = button(this, "ButHelp", "ヘルプ");
    for (QPushButton* b : {ButOK, ButCansel, ButApply, ButHelp}) buttons->addWidget(b);
    outer->addLayout(buttons);
    connect(ButOK, &QPushButton::clicked, this, &TDlgConf::ButOKClick);
    connect(ButCansel, &QPushButton::clicked, this, &TDlgConf::ButCanselClick);
    connect(ButApply, &QPushButton::clicked, this, &TDlgConf::ButApplyClick);
    connect(ButHelp, &QPushButton::clicked, this, [this] {
        // The help of the page showing.
        ShowHelpTopic(helpTopicOfPage(PgcConfig->currentIndex()));
    });

    TabShortCut->fillKeyLists();
    TabMouse->fillActionList();
    TabMouse->fillGestureList();

    // The controls with a hint, the tree, the pages and the dialog itself
    // (the last two have none, so the memo empties over them). Mouse moves
    // are tracked on them so that coming back from a child to its page or to
    // the dialog's own face is seen too, not only entering a control.
    hintOwners_.insert(this);
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->toolTip().isEmpty() || w->parentWidget() == PgcConfig || w == TreMenu) hintOwners_.insert(w);
    for (QWidget* w : hintOwners_) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    TreMenu->viewport()->setMouseTracking(true);
    TreMenu->viewport()->installEventFilter(this);
}

QWidget* TDlgConf::hintOwnerAt(QWidget* watched, QPoint pos) const {
    QWidget* owner = watched == TreMenu->viewport() ? TreMenu : watched;
    if (!hintOwners_.contains(owner)) return nullptr;
    // A move that reached the owner from a child: the child answers for
    // itself when it shows hints, and a control of its own without any
    // leaves the memo alone; only the owner's bare face (its unnamed
    // containers and the toolkit's inner parts count as face) is the owner's.
    for (QWidget* w = watched->childAt(pos); w && w != watched; w = w->parentWidget()) {
        if (hintOwners_.contains(w)) return nullptr;
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_"))) return nullptr;
    }
    return owner;
}

bool TDlgConf::eventFilter(QObject* watched, QEvent* event) {
    QWidget* owner = nullptr;
    if (event->type() == QEvent::Enter && hintOwners_.contains(static_cast<QWidget*>(watched))) {
        owner = static_cast<QWidget*>(watched);
    } else if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::NoButton)
            owner = hintOwnerAt(static_cast<QWidget*>(watched), move->position().toPoint());
    }
    if (owner) {
        QString hint = owner->toolTip();
        hint.replace(QStringLiteral("\\n"), QStringLiteral("\n"), Qt::CaseInsensitive);
        if (Memo->toPlainText() != hint) setMemo(hint);
    }
    return QDialog::eventFilter(watched, event);
}

// --- the pages ---

namespace {
struct PageBuilder {
    QWidget* page;
    QVBoxLayout* column;
    PageBuilder(QStackedWidget* stack, const PageInfo& info) {
        page = new QWidget(stack);
        column = new QVBoxLayout(page);
        auto* header = new QFrame(page);
        header->setObjectName(QStringLiteral("PnlHeader"));
        // A lowered strip in the button-shadow colour, its picture a band
        // that lightens to the right (drawn, so no picture file is needed).
        const QColor shadow = header->palette().color(QPalette::Dark);
        header->setStyleSheet(QStringLiteral("QFrame#PnlHeader { border: 1px inset %1; background: "
                                             "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                                  .arg(shadow.name(), shadow.lighter(160).name()));
        auto* row = new QHBoxLayout(header);
        auto* title = new QLabel(QString::fromUtf8(info.title), header);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        row->addWidget(title);
        row->addStretch(1);
        row->addWidget(new QLabel(QString::fromUtf8(info.description), header));
        column->addWidget(header);
        stack->addWidget(page);
    }
    QFormLayout* group(const char* caption) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), page);
        auto* form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    }
    QWidget* w() const { return page; }
    void end() { column->addStretch(1); }
};
}  // namespace

void TDlgConf::buildPages() {
    // Page 0
    {
        PageBuilder p(PgcConfig, kPages[0]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("デザイン");
        ChkShowMenu = check(w, "ChkShowMenu", "メニューを表示する");
        ChkShowMenu->setToolTip(QStringLiteral("再表示する際、設定が出せない時は、画面左下のAボタンから設定を表示して下さい"));
        g->addRow(ChkShowMenu);
        EdtAviFile = edit(w, "EdtAviFile");
        auto* pick = button(w, "ButAviFile", "参照");
        connect(pick, &QPushButton::clicked, this,
                [this] { pickFile(EdtAviFile, QStringLiteral("AVI ファイル(*.avi)")); });
        g->addRow(label("AVIファイル"), rowOf({EdtAviFile, pick}));
        // The preview plays the clip named in the box as the window would.
        auto* preview = new AviClipPlayer(w);
        preview->setObjectName(QStringLiteral("AnmAviPreview"));
        preview->setFixedSize(40, 20);
        auto* start = button(w, "ButAnimeStart", "再生");
        auto* stop = button(w, "ButAnimeStop", "停止");
        connect(start, &QPushButton::clicked, this, [this, preview] {
            if (!preview->setFile(qstringToSjis(EdtAviFile->text().trimmed()))) {
                const std::string why = preview->lastError().isEmpty()
                                            ? utf8ToSjis("アニメーションのファイルがありません。")
                                            : utf8ToSjis("アニメーションを再生できません。") + " (" +
                                                  qstringToSjis(preview->lastError()) + ")";
                SetStatusText(why, StatusPaneMain, 0, false);
                return;
            }
            preview->start();
        });
        connect(stop, &QPushButton::clicked, preview, &AviClipPlayer::stop);
        g->addRow(rowOf({start, stop, preview}));
        g = p.group("ログ容量制限");
        EdtLogSize = updown(w, "EdtLogSize", 0, 999);
        g->addRow(label("ログ容量"), rowOf({EdtLogSize, label("MB  (0MB-制限なし)")}));
        ChkAutoDelMsg = check(w, "ChkAutoDelMsg", "削除時に確認する");
        g->addRow(ChkAutoDelMsg);
        ButNowLogSize = button(w, "ButNowLogSize", "確認");
        Label58 = new QLabel(w);
        Label58->setObjectName(QStringLiteral("Label58"));
        g->addRow(label("現在の容量"), rowOf({ButNowLogSize, Label58}));
        connect(ButNowLogSize, &QPushButton::clicked, this, &TDlgConf::ButNowLogSizeClick);
        g = p.group("通信");
        EdtTimeOut = updown(w, "EdtTimeOut", 5, 60);
        g->addRow(label("TimeOut時間"), rowOf({EdtTimeOut, label("秒")}));
        g = p.group("時差");
        EdtTimeDiffHour = updown(w, "EdtTimeDiffHour", 0, 12);
        EdtTimeDiffMinute = updown(w, "EdtTimeDiffMinute", 0, 59);
        ChkTimeDiffMinus = check(w, "ChkTimeDiffMinus", "マイナス");
        g->addRow(rowOf({ChkTimeDiffMinus, EdtTimeDiffHour, label("時間"), EdtTimeDiffMinute, label("分")}));
        p.end();
    }
    // Page 1
    {
        PageBuilder p(PgcConfig, kPages[1]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("動作設定");
        ChkOneOpen = check(w, "ChkOneOpen", "カテゴリは1つしか開かない");
        g->addRow(ChkOneOpen);
        CmbMouseActA = combo(w, "CmbMouseActA", kMouseItems);
        g->addRow(label("マウス操作"), CmbMouseActA);
        ChkTreeLink = check(w, "ChkTreeLink", "板ボタンと板一覧ツリーを連動");
        g->addRow(ChkTreeLink);
        CmbStartBBSMode = combo(w, "CmbStartBBSMode", {"2ちゃんねる", "その他BBS", "RSSリーダー", "終了時のBBSモード"});
        g->addRow(label("起動時のBBSモード"), CmbStartBBSMode);
        g = p.group("デザイン");
        CmbBarAAlign = combo(w, "CmbBarAAlign", kAlignItems);
        g->addRow(label("ツールバー表示位置"), CmbBarAAlign);
        ChkShowTabCaption = check(w, "ChkShowTabCaption", "タブキャプションを表示する");
        g->addRow(ChkShowTabCaption);
        ChkTabMultiLineA = check(w, "ChkTabMultiLineA", "タブを折り返して表示する");
        g->addRow(ChkTabMultiLineA);
        PnlBkColor_A = new ColorPanel(w);
        auto* reset = button(w, "ButBkColor_A_Reset", "リセット");
        connect(reset, &QPushButton::clicked, this, [this] { setPanelColor(PnlBkColor_A, SysColor::Window); });
        g->addRow(label("背景色"), rowOf({PnlBkColor_A, reset}));
        p.end();
    }
    // Page 2
    {
        PageBuilder p(PgcConfig, kPages[2]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("動作設定");
        ChkNewTabOpenB = check(w, "ChkNewTabOpenB", "常に新しいタブで掲示板を開く");
        ChkTabAutoSizeB = check(w, "ChkTabAutoSizeB", "タブ幅を掲示板名に合わせる");
        g->addRow(ChkNewTabOpenB);
        g->addRow(ChkTabAutoSizeB);
        CmbMouseActB = combo(w, "CmbMouseActB", kMouseItems);
        g->addRow(label("マウス操作"), CmbMouseActB);
        CmbSort = combo(w, "CmbSort", {"しない", "アイコン", "重要度", "No", "タイトル", "レス", "既得", "新着", "最終取得",
                                       "最終書込", "Dat", "ボード"});
        CmbSort->setMaxVisibleItems(11);
        ChkSortType = check(w, "ChkSortType", "逆順");
        g->addRow(label("自動ソート"), rowOf({CmbSort, ChkSortType}));
        connect(CmbSort, &QComboBox::currentIndexChanged, this,
                [this](int item) { ChkSortType->setEnabled(item != 0); });
        ChkShowOldThread = check(w, "ChkShowOldThread", "過去落ちした既得スレッドも表示する");
        ChkShowOldThreadNoStore = check(w, "ChkShowOldThreadNoStore", "スレッド倉庫に収納したスレッドは表示しない");
        g->addRow(ChkShowOldThread);
        g->addRow(ChkShowOldThreadNoStore);
        connect(ChkShowOldThread, &QCheckBox::toggled, ChkShowOldThreadNoStore, &QWidget::setEnabled);
        g = p.group("デザイン");
        PnlOdd = new ColorPanel(w);
        PnlEven = new ColorPanel(w);
        auto* font = button(w, "ButThreFont", "フォント...");
        auto* reset = button(w, "ButListReset", "デフォルト");
        g->addRow(label("奇数行 背景色"), PnlOdd);
        g->addRow(label("偶数行 背景色"), PnlEven);
        g->addRow(rowOf({font, reset}));
        connect(font, &QPushButton::clicked, this, [this] {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, fontFromCell(ThreadFont), this);
            if (!ok) return;
            ThreadFont = fontSpecOf(f, ThreadFont.Color);
            showFontIn(PnlOdd, ThreadFont);
            showFontIn(PnlEven, ThreadFont);
        });
        connect(reset, &QPushButton::clicked, this, &TDlgConf::ButListResetClick);
        ChkTabPos_B = check(w, "ChkTabPos_B", "タブを下に表示する");
        g->addRow(ChkTabPos_B);
        CmbTabStyleB = combo(w, "CmbTabStyleB", kTabStyles);
        g->addRow(label("タブデザイン"), CmbTabStyleB);
        connect(ChkTabPos_B, &QCheckBox::clicked, this, &TDlgConf::ChkTabPos_BClick);
        connect(CmbTabStyleB, &QComboBox::activated, this, &TDlgConf::CmbTabStyleBClick);
        ChkTabMultiLineB = check(w, "ChkTabMultiLineB", "タブを折り返して表示する");
        g->addRow(ChkTabMultiLineB);
        CmbBarBAlign = combo(w, "CmbBarBAlign", kAlignItems);
        g->addRow(label("ツールバー表示位置"), CmbBarBAlign);
        p.end();
    }
    // Page 3
    {
        PageBuilder p(PgcConfig, kPages[3]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("動作設定");
        ChkNewTabOpenC = check(w, "ChkNewTabOpenC", "常に新しいタブでスレッドを開く");
        ChkTabAutoSize = check(w, "ChkTabAutoSize", "タブ幅をスレッドタイトルに合わせる(要再起動)");
        ChkTabAutoSize->setToolTip(QStringLiteral("次回起動時から有効です"));
        ChkSelTextMenu = check(w, "ChkSelTextMenu", "範囲選択メニューを使う");
        ChkLastTabInfo = check(w, "ChkLastTabInfo", "最後のタブを閉じるとインフォメーションを表示する");
        for (QCheckBox* c : {ChkNewTabOpenC, ChkTabAutoSize, ChkSelTextMenu, ChkLastTabInfo}) g->addRow(c);
        CmbScroll = combo(w, "CmbScroll", {"新着レスの位置", "前回の位置", "既得レスだけ"});
        g->addRow(label("自動スクロール"), CmbScroll);
        CmbHtmlWriteType = combo(w, "CmbHtmlWriteType", {"再描画する", "追記する"});
        CmbHtmlWriteType->setToolTip(QStringLiteral("スレッド更新時の描画形式を選択します。"));
        g->addRow(label("描画形式"), CmbHtmlWriteType);
        CmbMailerBoot = combo(w, "CmbMailerBoot", {"禁止しない", "「sage」があれば禁止", "「@」がなければ禁止", "すべて禁止"});
        g->addRow(label("メーラー起動"), CmbMailerBoot);
        g = p.group("スレッド閲覧の表示レス数");
        EdtDL_Count = updown(w, "EdtDL_Count", 1, 1000);
        g->addRow(rowOf({EdtDL_Count, label("Res")}));
        p.end();
    }
    // Page 4
    {
        PageBuilder p(PgcConfig, kPages[4]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("ツールバー");
        CmbBarCAlign = combo(w, "CmbBarCAlign", kAlignItems);
        g->addRow(label("ツールバー表示位置"), CmbBarCAlign);
        g = p.group("タブ(要再起動)");
        ChkTabMultiLineC = check(w, "ChkTabMultiLineC", "タブを折り返して表示する");
        ChkTabPos_C = check(w, "ChkTabPos_C", "タブを下に表示する");
        CmbTabStyleC = combo(w, "CmbTabStyleC", kTabStyles);
        g->addRow(ChkTabMultiLineC);
        g->addRow(ChkTabPos_C);
        g->addRow(label("タブデザイン"), CmbTabStyleC);
        connect(ChkTabPos_C, &QCheckBox::clicked, this, &TDlgConf::ChkTabPos_CClick);
        connect(CmbTabStyleC, &QComboBox::activated, this, &TDlgConf::CmbTabStyleCClick);
        g = p.group("レスポップアップ");
        MemPopup = new QTextEdit(w);
        MemPopup->setObjectName(QStringLiteral("MemPopup"));
        MemPopup->setReadOnly(true);
        MemPopup->setFixedHeight(80);
        MemPopup->setPlainText(QStringLiteral("　　∧＿∧\n　（　´∀｀）＜　ポップアップの表示例です\n　（　　　　）\n　｜ ｜　|\n　（_＿）＿）"));
        g->addRow(label("表示例"), MemPopup);
        auto* back = button(w, "ButPopUpBakColor", "背景色");
        auto* font = button(w, "ButPopUpFont", "フォント");
        auto* dflt = button(w, "ButPopUpDefolt", "デフォルト");
        g->addRow(rowOf({back, font, dflt}));
        connect(back, &QPushButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(windowsColorToQColor(PopupColor), this);
            if (!c.isValid()) return;
            PopupColor = c.red() | (c.green() << 8) | (c.blue() << 16);
            MemPopup->setStyleSheet(QStringLiteral("background:%1").arg(windowsColorToQColor(PopupColor).name()));
        });
        connect(font, &QPushButton::clicked, this, [this] {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, fontFromCell(PopupFont), this);
            if (!ok) return;
            PopupFont = fontSpecOf(f, PopupFont.Color);
            showFontIn(MemPopup, PopupFont);
        });
        connect(dflt, &QPushButton::clicked, this, &TDlgConf::ButPopUpDefoltClick);
        EdtHintVertical = updown(w, "EdtHintVertical", -100, 100);
        EdtHintHorizon = updown(w, "EdtHintHorizon", -100, 100);
        g->addRow(label("表示位置調整"), rowOf({label("上下"), EdtHintVertical, label("px  左右"), EdtHintHorizon, label("px")}));
        g = p.group("スキンファイル");
        CmbResSkin = new QComboBox(w);
        CmbResSkin->setObjectName(QStringLiteral("CmbResSkin"));
        auto* builtin = button(w, "Button1", "ﾃﾞﾌｫﾙﾄ");
        connect(builtin, &QPushButton::clicked, this, [this] { CmbResSkin->setCurrentIndex(-1); });
        auto* viewer = button(w, "ButSkinView", "ｽｷﾝﾋﾞｭﾜｰ");
        connect(viewer, &QPushButton::clicked, this, [this] { host_->runCommand("ActGearSkinview"); });
        g->addRow(label("スレッド表示用"), rowOf({CmbResSkin, builtin, viewer}));
        EdtTitle = edit(w, "EdtTitle");
        auto* pick = button(w, "Button5", "参照");
        connect(pick, &QPushButton::clicked, this, [this] {
            const QString path = QFileDialog::getOpenFileName(this, QString(), diskQ(Cfg.SkinPath),
                                                              QStringLiteral("HTMLファイル(*.html *.htm)"));
            if (!path.isEmpty()) titleFileChosen(path);
        });
        g->addRow(label("看板ロゴ表示用"), rowOf({EdtTitle, pick}));
        p.end();
    }
    // Page 5
    {
        PageBuilder p(PgcConfig, kPages[5]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("画像ポップアップ");
        EdtImageExt = edit(w, "EdtImageExt");
        EdtImageExt->setToolTip(QStringLiteral("各拡張子を ; (セミコロン)で区切る <セミコロンのみでポップアップOFF>"));
        auto* dflt = button(w, "ButImgDefault", "デフォルト");
        connect(dflt, &QPushButton::clicked, this, [this] { EdtImageExt->setText(QStringLiteral(".jpg;.jpeg;.gif;.png;")); });
        g->addRow(label("画像拡張子"), rowOf({EdtImageExt, dflt}));
        CmbImageSameNameSave = combo(w, "CmbImageSameNameSave", {"上書きする", "連番をつける", "保存しない"});
        g->addRow(label("同名ファイルの保存"), CmbImageSameNameSave);
        ChkImagePopup = check(w, "ChkImagePopup", "画像をポップアップする");
        ChkHtmlHintSmallImage = check(w, "ChkHtmlHintSmallImage", "縮小画像でポップアップ");
        g->addRow(ChkImagePopup);
        g->addRow(ChkHtmlHintSmallImage);
        EdtImage_S = updown(w, "EdtImage_S", 0, 1000);
        EdtImage_L = updown(w, "EdtImage_L", 0, 1000);
        g->addRow(label("縮小表示幅"), EdtImage_S);
        g->addRow(label("拡大表示幅"), rowOf({EdtImage_L, label("( 0 は実サイズ )")}));
        g = p.group("画像のサムネイル表示");
        ChkImageThumbnail = check(w, "ChkImageThumbnail", "スレッド内の画像URLをサムネイル表示する");
        g->addRow(ChkImageThumbnail);
        EdtImageThumbnailMax = updown(w, "EdtImageThumbnailMax", 0, 999);
        g->addRow(label("表示制限"), rowOf({EdtImageThumbnailMax, label("日以内  (0日-制限なし)")}));
        g = p.group("画像のサムネイルリスト");
        EdtThumlistImageWidth = updown(w, "EdtThumlistImageWidth", 0, 1000);
        g->addRow(label("表示画像幅"), EdtThumlistImageWidth);
        p.end();
    }
    // Page 6
    {
        PageBuilder p(PgcConfig, kPages[6]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("基本設定");
        ChkIme_Jp = check(w, "ChkIme_Jp", "IMEモードをONにする");
        g->addRow(ChkIme_Jp);
        MemLineCopy = new QPlainTextEdit(w);
        MemLineCopy->setObjectName(QStringLiteral("MemLineCopy"));
        MemLineCopy->setFixedHeight(70);
        g->addRow(label("1行コピペ"), MemLineCopy);
        EdtHandleName = edit(w, "EdtHandleName");
        EdtHandleMail = edit(w, "EdtHandleMail");
        EdtRpMark = edit(w, "EdtRpMark");
        g->addRow(label("コテハン"), EdtHandleName);
        g->addRow(label("固定メール"), EdtHandleMail);
        g->addRow(label("レスポインタマーク"), EdtRpMark);
        EdtEditEditer = edit(w, "EdtEditEditer");
        auto* pick = button(w, "ButEditEditer", "参照");
        connect(pick, &QPushButton::clicked, this, [this] { pickFile(EdtEditEditer, QString()); });
        g->addRow(label("外部編集エディタ"), rowOf({EdtEditEditer, pick}));
        g = p.group("Kakikomi.txt");
        CmbKakikomiSave = combo(w, "CmbKakikomiSave", {"保存する", "暗号化して保存する", "終了時にクリアする"});
        g->addRow(CmbKakikomiSave);
        EdtKakikomiPass = edit(w, "EdtKakikomiPass", true);
        g->addRow(label("パスワード"), EdtKakikomiPass);
        connect(CmbKakikomiSave, &QComboBox::activated, this, [this](int item) {
            EdtKakikomiPass->setReadOnly(item != 1);
            EdtKakikomiPass->setBackgroundRole(item == 1 ? QPalette::Base : QPalette::Button);
        });
        p.end();
    }
    // Page 7
    {
        PageBuilder p(PgcConfig, kPages[7]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("外部ブラウザ (空白の場合、標準のブラウザ)");
        EdtExecBrowser = edit(w, "EdtExecBrowser");
        ButExecBrowser = button(w, "ButExecBrowser", "参照");
        connect(ButExecBrowser, &QPushButton::clicked, this, [this] { pickFile(EdtExecBrowser, QString()); });
        g->addRow(rowOf({EdtExecBrowser, ButExecBrowser}));
        ChkZavelBrowser = check(w, "ChkZavelBrowser", "Zavelで通常サイトを表示する");
        g->addRow(ChkZavelBrowser);
        connect(ChkZavelBrowser, &QCheckBox::toggled, this, [this](bool on) {
            EdtExecBrowser->setEnabled(!on);
            ButExecBrowser->setEnabled(!on);
        });
        connect(EdtExecBrowser, &QLineEdit::textChanged, this, [this] { guardOwnProgram(EdtExecBrowser); });
        g = p.group("RSSリーダー用外部ブラウザ (空白の場合、標準のブラウザ)");
        EdtExecBrowserRSS = edit(w, "EdtExecBrowserRSS");
        ButExecBrowserRSS = button(w, "ButExecBrowserRSS", "参照");
        connect(ButExecBrowserRSS, &QPushButton::clicked, this, [this] { pickFile(EdtExecBrowserRSS, QString()); });
        g->addRow(rowOf({EdtExecBrowserRSS, ButExecBrowserRSS}));
        ChkZavelBrowserRSS = check(w, "ChkZavelBrowserRSS", "Zavelで通常サイトを表示する");
        ChkNewTabOpenRSS = check(w, "ChkNewTabOpenRSS", "常に新しいタブで開く");
        g->addRow(rowOf({ChkZavelBrowserRSS, ChkNewTabOpenRSS}));
        connect(ChkZavelBrowserRSS, &QCheckBox::toggled, this, [this](bool on) {
            EdtExecBrowserRSS->setEnabled(!on);
            ButExecBrowserRSS->setEnabled(!on);
            ChkNewTabOpenRSS->setEnabled(on);
        });
        connect(EdtExecBrowserRSS, &QLineEdit::textChanged, this, [this] { guardOwnProgram(EdtExecBrowserRSS); });
        g = p.group("プロキシ設定");
        LsbProxy = new QListWidget(w);
        LsbProxy->setObjectName(QStringLiteral("LsbProxy"));
        LsbProxy->setFixedHeight(70);
        ButProxyAdd = new QToolButton(w);
        ButProxyAdd->setText(QStringLiteral("+"));
        ButProxyAdd->setToolTip(QStringLiteral("追加"));
        ButProxyDel = new QToolButton(w);
        ButProxyDel->setText(QStringLiteral("-"));
        ButProxyDel->setToolTip(QStringLiteral("削除"));
        ButProxyDel->setEnabled(false);
        auto* system = button(w, "ButProxyIE", "システムの設定に合わせる");
        g->addRow(LsbProxy);
        g->addRow(rowOf({ButProxyAdd, ButProxyDel, system}));
        connect(ButProxyAdd, &QToolButton::clicked, this, &TDlgConf::ButProxyAddClick);
        connect(ButProxyDel, &QToolButton::clicked, this, &TDlgConf::ButProxyDelClick);
        connect(LsbProxy, &QListWidget::itemClicked, this, &TDlgConf::LsbProxyClick);
        connect(system, &QPushButton::clicked, this, &TDlgConf::ButProxyIEClick);
        ChkProxyWrite = check(w, "ChkProxyWrite", "書込み時に使用");
        ChkProxyRead = check(w, "ChkProxyRead", "読込み時に使用");
        g->addRow(rowOf({ChkProxyWrite, ChkProxyRead}));
        EdtProxyServ = edit(w, "EdtProxyServ");
        EdtProxyPort = edit(w, "EdtProxyPort");
        EdtProxyUser = edit(w, "EdtProxyUser");
        EdtProxyPass = edit(w, "EdtProxyPass", true);
        g->addRow(label("アドレス"), rowOf({EdtProxyServ, label("ポート"), EdtProxyPort}));
        g->addRow(label("ユーザー名"), rowOf({EdtProxyUser, label("パスワード"), EdtProxyPass}));
        connect(EdtProxyPort, &QLineEdit::textChanged, this, [this] {
            ButProxyAdd->setEnabled(!EdtProxyServ->text().isEmpty() && !EdtProxyPort->text().isEmpty());
        });
        g = p.group("ブラクラチェック (Ctrl＋クリック)");
        EdtBroCraURL = edit(w, "EdtBroCraURL");
        g->addRow(label("ブラクラチェックURL"), EdtBroCraURL);
        p.end();
    }
    // Page 8
    {
        PageBuilder p(PgcConfig, kPages[8]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("ログイン");
        CmbBBS = new QComboBox(w);
        CmbBBS->setObjectName(QStringLiteral("CmbBBS"));
        g->addRow(label("BBS"), CmbBBS);
        connect(CmbBBS, &QComboBox::activated, this, &TDlgConf::CmbBBSChange);
        ChkLogin = check(w, "ChkLogin", "ログインする");
        EdtEntryID = edit(w, "EdtEntryID");
        EdtEntryPass = edit(w, "EdtEntryPass", true);
        g->addRow(ChkLogin);
        g->addRow(label("ID"), EdtEntryID);
        g->addRow(label("パスワード"), EdtEntryPass);
        p.end();
    }
    // Page 9
    {
        PageBuilder p(PgcConfig, kPages[9]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("お気に入りの更新チェック");
        EdtSound = edit(w, "EdtSound");
        auto* pick = button(w, "ButSound", "参照");
        auto* play = button(w, "ButTestPlay", "Test");
        connect(pick, &QPushButton::clicked, this, [this] { pickFile(EdtSound, QStringLiteral("Waveファイル(*.wav)")); });
        connect(play, &QPushButton::clicked, this, [this] {
            if (fileExists(trimmed(EdtSound->text()))) host_->playSound(trimmed(EdtSound->text()));
        });
        g->addRow(label("新着サウンド"), rowOf({EdtSound, pick, play}));
        g = p.group("携帯にURLを送る");
        CmbMobileType = combo(w, "CmbMobileType", {"その他", "DoCoMo", "AU"});
        EdtMobileMail = edit(w, "EdtMobileMail");
        EdtMobileSMTP = edit(w, "EdtMobileSMTP");
        EdtMobileFrom = edit(w, "EdtMobileFrom");
        EdtMobilePort = edit(w, "EdtMobilePort");
        g->addRow(label("携帯タイプ"), CmbMobileType);
        g->addRow(label("携帯メルアド"), EdtMobileMail);
        g->addRow(label("SMTPサーバー"), rowOf({EdtMobileSMTP, label("ポート番号"), EdtMobilePort}));
        g->addRow(label("送信元メルアド"), EdtMobileFrom);
        ChkMobileLogin = check(w, "ChkMobileLogin", "SMTP認証");
        EdtMobileName = edit(w, "EdtMobileName");
        EdtMobilePass = edit(w, "EdtMobilePass", true);
        g->addRow(ChkMobileLogin);
        g->addRow(label("ユーザーID"), rowOf({EdtMobileName, label("パスワード"), EdtMobilePass}));
        connect(ChkMobileLogin, &QCheckBox::toggled, this, [this](bool on) {
            for (QLineEdit* e : {EdtMobileName, EdtMobilePass}) {
                e->setReadOnly(!on);
                e->setBackgroundRole(on ? QPalette::Base : QPalette::Button);
            }
        });
        g = p.group("スレッドの自動更新");
        EdtRenewSound = edit(w, "EdtRenewSound");
        auto* rpick = button(w, "ButRenewSound", "参照");
        auto* rplay = button(w, "ButRenewTestPlay", "Test");
        connect(rpick, &QPushButton::clicked, this,
                [this] { pickFile(EdtRenewSound, QStringLiteral("Waveファイル(*.wav)")); });
        connect(rplay, &QPushButton::clicked, this, [this] {
            if (fileExists(trimmed(EdtRenewSound->text()))) host_->playSound(trimmed(EdtRenewSound->text()));
        });
        g->addRow(label("新着サウンド"), rowOf({EdtRenewSound, rpick, rplay}));
        CmbRenewActive = combo(w, "CmbRenewActive", {"しない", "新着レス", "常に"});
        g->addRow(label("アクティブ化"), CmbRenewActive);
        p.end();
    }
    // Page 10
    {
        PageBuilder p(PgcConfig, kPages[10]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("時刻合わせ");
        EdtNTPServer = edit(w, "EdtNTPServer");
        ButSetTime = button(w, "ButSetTime", "時刻合わせ");
        connect(ButSetTime, &QPushButton::clicked, this, &TDlgConf::ButSetTimeClick);
        g->addRow(label("NTPサーバー"), rowOf({EdtNTPServer, ButSetTime}));
        EdtNTPSound = edit(w, "EdtNTPSound");
        auto* pick = button(w, "ButNTPSound", "参照");
        auto* play = button(w, "ButNTPTestPlay", "Test");
        connect(pick, &QPushButton::clicked, this, [this] { pickFile(EdtNTPSound, QStringLiteral("Waveファイル(*.wav)")); });
        connect(play, &QPushButton::clicked, this, [this] {
            const std::string path = trimmed(EdtNTPSound->text());
            if (path.empty()) return;
            if (!fileExists(path)) {
                ShowMessageBox("", utf8ToSjis("サウンドファイルが見つかりません。"));
                return;
            }
            host_->playSound(path);
        });
        g->addRow(label("同期サウンド"), rowOf({EdtNTPSound, pick, play}));
        p.end();
    }
    // Page 11
    {
        PageBuilder p(PgcConfig, kPages[11]);
        TabShortCut = new KeyBindingPage(host_, p.w());
        p.column->addWidget(TabShortCut, 1);
    }
    // Page 12
    {
        PageBuilder p(PgcConfig, kPages[12]);
        TabMouse = new GesturePage(host_, p.w());
        p.column->addWidget(TabMouse, 1);
        connect(TabMouse, &GesturePage::writeFailed, this, &TDlgConf::setMemo);
    }
    // Page 13
    {
        PageBuilder p(PgcConfig, kPages[13]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("その他");
        EdtEditer = edit(w, "EdtEditer");
        auto* pick = button(w, "ButEditer", "参照");
        connect(pick, &QPushButton::clicked, this, [this] { pickFile(EdtEditer, QString()); });
        g->addRow(label("datファイルを開くエディタ"), rowOf({EdtEditer, pick}));
        ChkAutoUpdate = check(w, "ChkAutoUpdate", "起動時にZavelのアップデート確認をする");
        ChkInfomation = check(w, "ChkInfomation", "インフォメーション情報を取得する");
        ChkPingCheck = check(w, "ChkPingCheck", "接続前にサーバの生存を確認する");
        g->addRow(ChkAutoUpdate);
        g->addRow(ChkInfomation);
        EdtPingTimeOut = edit(w, "EdtPingTimeOut");
        g->addRow(rowOf({ChkPingCheck, label("TimeOut時間(ms)"), EdtPingTimeOut}));
        connect(ChkPingCheck, &QCheckBox::toggled, EdtPingTimeOut, &QWidget::setEnabled);
        ChkStartTabRestore = check(w, "ChkStartTabRestore", "起動時に前回終了時のタブを復元する");
        ChkStartTabRestoreBsc = check(w, "ChkStartTabRestoreBsc", "一般サイトも復元する");
        ChkStartTabRestore->hide();
        ChkStartTabRestoreBsc->hide();
        connect(ChkStartTabRestore, &QCheckBox::toggled, ChkStartTabRestoreBsc, &QWidget::setEnabled);
        g->addRow(label("タスクトレイ"), CmbTray = combo(w, "CmbTray", kTrayItems));
        CmbTray->setEditable(true);
        g = p.group("RSSリーダー");
        EdtRssRoundCount = edit(w, "EdtRssRoundCount");
        g->addRow(label("同時チェック数"), EdtRssRoundCount);
        g = p.group("お気に入り板");
        CmbMouseActD = combo(w, "CmbMouseActD", kMouseItems);
        g->addRow(label("マウス操作"), CmbMouseActD);
        PnlBkBoardBM = new ColorPanel(w);
        auto* reset = button(w, "ButBkBoardBM_Reset", "リセット");
        connect(reset, &QPushButton::clicked, this, [this] { setPanelColor(PnlBkBoardBM, SysColor::Window); });
        g->addRow(label("背景色"), rowOf({PnlBkBoardBM, reset}));
        p.end();
    }
}

// --- small handlers ---

void TDlgConf::pickFile(QLineEdit* target, const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(this, QString(), target->text(), filter);
    if (!path.isEmpty()) target->setText(path);
}

void TDlgConf::guardOwnProgram(QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return;
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString chosen = QFileInfo(text).canonicalFilePath();
    if (chosen.isEmpty() || own.isEmpty() || chosen != own) return;
    ShowMessageBox("", utf8ToSjis("外部ブラウザにZavel2は指定出来ません。"));
    edit->clear();
}

bool TDlgConf::titleFileChosen(const QString& path) {
    const QString skin = diskQ(Cfg.SkinPath);
    if (!path.toLower().startsWith(skin.toLower())) {
        ShowMessageBox("", diskNameToSjis(Cfg.SkinPath) + utf8ToSjis(" 以下にあるファイルを指定して下さい。"));
        return false;
    }
    EdtTitle->setText(path.mid(skin.size()));
    return true;
}

void TDlgConf::ButListResetClick() {
    ThreadFont = FontSpec{kDefaultFontName, 9, -12, 0, 128, SysColor::WindowText};
    showFontIn(PnlOdd, ThreadFont);
    showFontIn(PnlEven, ThreadFont);
    setPanelColor(PnlOdd, 0xF5EADC);
    setPanelColor(PnlEven, 0xFFFFFF);
}

void TDlgConf::ButPopUpDefoltClick() {
    PopupFont = FontSpec{kDefaultFontName, 9, -12, 0, 128, 0};
    showFontIn(MemPopup, PopupFont);
    PopupColor = 0xE1FFFF;
    MemPopup->setStyleSheet(QStringLiteral("background:%1").arg(windowsColorToQColor(PopupColor).name()));
}

void TDlgConf::ChkTabPos_BClick() {
    if (!ShowDone) return;
    if (ChkTabPos_B->isChecked() && CmbTabStyleB->currentIndex() != 2) {
        tell("タブを下に表示する場合、\nタブデザインは「タブ」でなければなりません。");
        ChkTabPos_B->setChecked(false);
    }
}

void TDlgConf::CmbTabStyleBClick(int item) {
    if (!ShowDone) return;
    if (item != 2 && ChkTabPos_B->isChecked()) {
        tell("タブデザインを「タブ」以外にする場合、\n「タブを下に表示する」は出来ません。");
        CmbTabStyleB->setCurrentIndex(2);
    }
}

void TDlgConf::ChkTabPos_CClick() {
    if (!ShowDone) return;
    if (ChkTabPos_C->isChecked() && CmbTabStyleC->currentIndex() != 2) {
        tell("タブを下に表示する場合、\nタブデザインは「タブ」でなければなりません。");
        ChkTabPos_C->setChecked(false);
    }
}

void TDlgConf::CmbTabStyleCClick(int item) {
    if (!ShowDone) return;
    if (item != 2 && ChkTabPos_C->isChecked()) {
        tell("タブデザインを「タブ」以外にする場合、\n「タブを下に表示する」は出来ません。");
        CmbTabStyleC->setCurrentIndex(2);
    }
}

void TDlgConf::ButNowLogSizeClick() {
    ButNowLogSize->setEnabled(false);
    long long total = 0;
    std::error_code ec;
    const std::filesystem::path root(Cfg.LogPath);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = it->path().string();
        if (it->path().extension() == ".dat" || path.find("b.txt") != std::string::npos) {
            const auto size = it->file_size(ec);
            if (!ec) total += static_cast<long long>(size);
        }
    }
    Label58->setText(QString::fromStdString(sc::logSizeText(total)));
    ButNowLogSize->setEnabled(true);
}

// --- proxy list ---

void TDlgConf::ButProxyAddClick() {
    ProxyEntry e{s(EdtProxyServ->text()), s(EdtProxyPort->text()), s(EdtProxyUser->text()), s(EdtProxyPass->text())};
    Proxies.entries.push_back(e);
    LsbProxy->addItem(q(storedProxyLine(e)));
}

void TDlgConf::ButProxyDelClick() {
    const int row = LsbProxy->currentRow();
    if (row <= 0) return;
    delete LsbProxy->takeItem(row);
    Proxies.entries.erase(Proxies.entries.begin() + (row - 1));
    LsbProxy->setCurrentRow(-1);
    ButProxyDel->setEnabled(false);
}

void TDlgConf::LsbProxyClick() {
    const int row = LsbProxy->currentRow();
    if (row < 0) {
        ButProxyDel->setEnabled(false);
    } else if (row == 0) {
        ButProxyDel->setEnabled(false);
        EdtProxyServ->clear();
        EdtProxyUser->clear();
        EdtProxyPass->clear();
        EdtProxyPort->setText(QStringLiteral("0"));
    } else {
        ButProxyDel->setEnabled(true);
        const ProxyEntry& e = Proxies.entries[static_cast<size_t>(row - 1)];
        EdtProxyServ->setText(q(e.server));
        EdtProxyPort->setText(q(e.port));
        EdtProxyUser->setText(q(e.user));
        EdtProxyPass->setText(q(e.password));
    }
}

void TDlgConf::ButProxyIEClick() {
    bool enabled = true;
    std::string server;
    if (!ReadSystemProxySettings(enabled, server)) {
        setMemo(QStringLiteral("システムのプロキシ設定は見つかりませんでした。"));
        return;
    }
    const size_t c1 = server.find(':');
    EdtProxyServ->setText(q(server.substr(0, c1)));
    if (c1 == std::string::npos) {
        EdtProxyPort->setText(QString());
    } else {
        const size_t c2 = server.find(':', c1 + 1);
        EdtProxyPort->setText(q(server.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1)));
    }
    ChkProxyWrite->setChecked(enabled);
    ChkProxyRead->setChecked(enabled);
}

// --- login page ---

void TDlgConf::CmbBBSChange() {
    if (!Cfg.Ch2Obj) return;
    const std::string caption = s(CmbBBS->currentText());
    for (auto& net : Cfg.Ch2Obj->NetList) {
        if (net->Name != caption) continue;
        ChkLogin->setChecked(net->Login);
        EdtEntryID->setText(q(net->UserID));
        EdtEntryPass->setText(q(net->Password));
        return;
    }
}

// --- clock ---

void TDlgConf::ButSetTimeClick() {
    const std::string server = trimmed(EdtNTPServer->text());
    if (server.empty()) {
        setMemo(QStringLiteral("SNTPサーバーを指定して下さい。"));
        return;
    }
    ButSetTime->setEnabled(false);
    setMemo(QStringLiteral("問い合わせ中..."));
    // The query waits for the network: it runs on a thread of its own and
    // hands its text back to the dialog, if the dialog still exists.
    QPointer<TDlgConf> self(this);
    QThread* worker = QThread::create([self, server] {
        const std::string text = sntpResultText(server, querySntp(server));
        runOnMainThread([self, text] {
            if (!self) return;
            self->setMemo(q(text));
            self->ButSetTime->setEnabled(true);
        });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// --- fill ---

void TDlgConf::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!ShowDone) FormShow();
}

void TDlgConf::showSkinList() {
    CmbResSkin->clear();
    QStringList names;
    QDir skins(diskQ(Cfg.SkinPath));
    for (const QString& name : skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.contains(QLatin1Char('.')) || name.trimmed().toLower() == QLatin1String("module")) continue;
        const QDir d(skins.filePath(name));
        if (!d.exists(QStringLiteral("header.htm")) && !d.exists(QStringLiteral("header.html"))) continue;
        names << name;
    }
    names.sort();
    CmbResSkin->addItems(names);
    CmbResSkin->setCurrentIndex(Cfg.Skin.SelSkin.empty() ? -1 : names.indexOf(q(Cfg.Skin.SelSkin)));
}

void TDlgConf::selectPage(int page) {
    page = sc::clampTo(page, 0, kPageCount - 1);
    TreMenu->setCurrentItem(nodes_[static_cast<size_t>(page)]);
    PgcConfig->setCurrentIndex(page);
}

int TDlgConf::currentPage() const { return PgcConfig->currentIndex(); }

void TDlgConf::FormShow() {
    host_->setTrayMenuEnabled(false);
    TreMenu->expandAll();
    selectPage(Cfg.ConfPageIndex);

    // Page 0
    ChkShowMenu->setChecked(host_->menuBarVisible());
    {
        const std::string avi = std::string(trimView(Cfg.Main.AviFile));
        EdtAviFile->setText(avi.empty() || fileExists(avi) ? q(avi) : QString());
    }
    EdtLogSize->setValue(Cfg.Frm_C.MaxLogSize);
    ChkAutoDelMsg->setChecked(Cfg.Frm_C.LogDeleteCheck);
    EdtTimeOut->setValue(Cfg.Main.TimeOut.get());
    EdtTimeDiffHour->setValue(Cfg.Main.TimeDiffHour);
    EdtTimeDiffMinute->setValue(Cfg.Main.TimeDiffMinute);
    ChkTimeDiffMinus->setChecked(Cfg.Main.TimeDiffMinus);
    // Page 1
    ChkOneOpen->setChecked(Cfg.Frm_A.OneOpen);
    showItem(CmbMouseActA, Cfg.Frm_A.MouseAct);
    ChkTreeLink->setChecked(Cfg.Frm_A.TreeLink);
    showItem(CmbStartBBSMode, Cfg.Main.StartBBSModeA);
    CmbBarAAlign->setCurrentIndex(sc::alignToItem(Cfg.Frm_A.BarAAlign));
    ChkShowTabCaption->setChecked(Cfg.Frm_A.ShowTabCaption);
    ChkTabMultiLineA->setChecked(Cfg.Frm_A.TabMultiLine);
    setPanelColor(PnlBkColor_A, Cfg.Frm_A.BkColor_A);
    // Page 2
    ChkNewTabOpenB->setChecked(Cfg.Frm_B.NewTabOpen);
    ChkTabAutoSizeB->setChecked(Cfg.Frm_B.TabAutoSize);
    showItem(CmbMouseActB, Cfg.Frm_B.MouseAct);
    {
        const sc::SortChoice c = sc::sortToChoice(Cfg.Frm_B.Sort);
        CmbSort->setCurrentIndex(c.item);
        ChkSortType->setChecked(c.reverse);
        ChkSortType->setEnabled(c.reverseEnabled);
    }
    ChkShowOldThread->setChecked(Cfg.Frm_B.ShowOldThread);
    ChkShowOldThreadNoStore->setChecked(Cfg.Frm_B.ShowOldThreadNoStore);
    ChkShowOldThreadNoStore->setEnabled(Cfg.Frm_B.ShowOldThread);
    ThreadFont = Cfg.ThreadListFont;
    showFontIn(PnlOdd, ThreadFont);
    showFontIn(PnlEven, ThreadFont);
    setPanelColor(PnlOdd, Cfg.Frm_B.ThreOddColor);
    setPanelColor(PnlEven, Cfg.Frm_B.ThreEvenColor);
    ChkTabPos_B->setChecked(Cfg.Frm_B.TabPos);
    CmbTabStyleB->setCurrentIndex(sc::clampTo(Cfg.Frm_B.TabStyle, 0, 2));
    ChkTabMultiLineB->setChecked(Cfg.Frm_B.TabMultiLine);
    CmbBarBAlign->setCurrentIndex(sc::alignToItem(Cfg.Frm_B.BarBAlign));
    // Page 3
    ChkNewTabOpenC->setChecked(Cfg.Frm_C.NewTabOpen);
    ChkTabAutoSize->setChecked(Cfg.Frm_C.TabAutoSize);
    ChkSelTextMenu->setChecked(Cfg.Frm_C.SelTextMenu);
    ChkLastTabInfo->setChecked(Cfg.Frm_C.LastTabInfo);
    showItem(CmbScroll, Cfg.Frm_C.Scroll.get());
    showItem(CmbHtmlWriteType, Cfg.Frm_C.HtmlWriteType.get());
    showItem(CmbMailerBoot, Cfg.Frm_C.MailerBoot);
    EdtDL_Count->setValue(Cfg.Frm_C.DL_Count.get());
    // Page 4 (title logo and popup sample after page 5)
    CmbBarCAlign->setCurrentIndex(sc::alignToItem(Cfg.Frm_C.BarCAlign));
    ChkTabMultiLineC->setChecked(Cfg.Frm_C.TabMultiLine);
    ChkTabPos_C->setChecked(Cfg.Frm_C.TabPos);
    CmbTabStyleC->setCurrentIndex(sc::clampTo(Cfg.Frm_C.TabStyle, 0, 2));
    EdtHintVertical->setValue(Cfg.Frm_C.HintVertical);
    EdtHintHorizon->setValue(Cfg.Frm_C.HintHorizon);
    showSkinList();
    // Page 5
    EdtImageExt->setText(q(std::string(trimView(Cfg.HtmlHint.ImageExt))));
    showItem(CmbImageSameNameSave, Cfg.Frm_C.ImageSameNameSave);
    ChkImagePopup->setChecked(Cfg.Frm_C.ImagePopup);
    ChkHtmlHintSmallImage->setChecked(Cfg.HtmlHint.SmallImage);
    EdtImage_S->setValue(Cfg.HtmlHint.Image_Width_S);
    EdtImage_L->setValue(Cfg.HtmlHint.Image_Width_L);
    ChkImageThumbnail->setChecked(Cfg.Frm_C.ImageThumbnail);
    EdtImageThumbnailMax->setValue(Cfg.Frm_C.ImageThumbnailMax.get());
    EdtThumlistImageWidth->setValue(Cfg.Frm_C.ThumlistImageWidth);
    // Page 4, rest
    EdtTitle->setText(Cfg.Skin.TitleSkin.empty() ? diskQ(Cfg.SkinPath + "Title.html") : q(Cfg.Skin.TitleSkin));
    PopupColor = host_->hintWindowColor();
    MemPopup->setStyleSheet(QStringLiteral("background:%1").arg(windowsColorToQColor(PopupColor).name()));
    PopupFont = Cfg.HintFont;
    showFontIn(MemPopup, PopupFont);
    // Page 6
    ChkIme_Jp->setChecked(Cfg.Editer.Ime_Jp);
    {
        StringList lines;
        if (fileExists(Cfg.ConfPath + "Linecopy.txt") && lines.loadFromFile(Cfg.ConfPath + "Linecopy.txt")) {
            QStringList shown;
            for (const std::string& l : lines.lines()) shown << q(l);
            MemLineCopy->setPlainText(shown.join(QLatin1Char('\n')));
        } else {
            MemLineCopy->clear();
        }
    }
    EdtHandleName->setText(q(Cfg.Editer.Name));
    EdtHandleMail->setText(q(Cfg.Editer.Mail));
    EdtRpMark->setText(q(Cfg.Editer.RpMark));
    showItem(CmbKakikomiSave, Cfg.Main.KakikomiSave);
    EdtKakikomiPass->setText(q(Cfg.Main.KakikomiPass));
    EdtEditEditer->setText(q(std::string(trimView(Cfg.Editer.Editer))));
    // Page 7
    EdtExecBrowser->setText(q(Cfg.Main.ExecBrowser));
    ChkZavelBrowser->setChecked(Cfg.Main.ZavelBrowser);
    EdtExecBrowser->setEnabled(!Cfg.Main.ZavelBrowser);
    ButExecBrowser->setEnabled(!Cfg.Main.ZavelBrowser);
    EdtExecBrowserRSS->setText(q(Cfg.Main.ExecBrowserRSS));
    ChkZavelBrowserRSS->setChecked(Cfg.Main.ZavelBrowserRSS);
    EdtExecBrowserRSS->setEnabled(!Cfg.Main.ZavelBrowserRSS);
    ButExecBrowserRSS->setEnabled(!Cfg.Main.ZavelBrowserRSS);
    ChkNewTabOpenRSS->setChecked(Cfg.Main.NewTabOpenRSS);
    ChkNewTabOpenRSS->setEnabled(Cfg.Main.ZavelBrowserRSS);
    if (!loadProxyList(Cfg.ConfPath + "Proxy.txt", Proxies))
        setMemo(QStringLiteral("Proxy.txt のパスワードを保管できませんでした。"));
    LsbProxy->clear();
    LsbProxy->addItem(q(Proxies.firstLine));
    for (const ProxyEntry& e : Proxies.entries) LsbProxy->addItem(q(storedProxyLine(e)));
    {
        const ProxyEntry now{Cfg.Proxy.ProxyServ.get(), std::to_string(Cfg.Proxy.ProxyPort.get()),
                             Cfg.Proxy.ProxyUser.get(), Cfg.Proxy.ProxyPass.get()};
        int row = -1;
        if (trimView(now.server).empty()) row = 0;
        for (size_t i = 0; row < 0 && i < Proxies.entries.size(); ++i) {
            const ProxyEntry& e = Proxies.entries[i];
            if (e.server == now.server && e.port == now.port && e.user == now.user && e.password == now.password)
                row = static_cast<int>(i) + 1;
        }
        LsbProxy->setCurrentRow(row);
        ButProxyDel->setEnabled(row > 0);
    }
    ChkProxyWrite->setChecked(Cfg.Proxy.ProxyWrite.get());
    ChkProxyRead->setChecked(Cfg.Proxy.ProxyRead.get());
    EdtProxyServ->setText(q(Cfg.Proxy.ProxyServ.get()));
    EdtProxyPort->setText(QString::number(Cfg.Proxy.ProxyPort.get()));
    EdtProxyUser->setText(q(Cfg.Proxy.ProxyUser.get()));
    EdtProxyPass->setText(q(Cfg.Proxy.ProxyPass.get()));
    EdtBroCraURL->setText(q(Cfg.Main.BroCraURL));
    // Page 8
    CmbBBS->clear();
    if (Cfg.Ch2Obj) {
        for (auto& net : Cfg.Ch2Obj->NetList) CmbBBS->addItem(q(net->Name));
        if (Cfg.Ch2Obj->CurrentNet) CmbBBS->setCurrentIndex(CmbBBS->findText(q(Cfg.Ch2Obj->CurrentNet->Name)));
        CmbBBSChange();
    }
    // The category rows get 5 pixels more than the tree's own row height,
    // so the short list reads as a menu.
    if (!nodes_.empty() && !nodes_[0]->sizeHint(0).isValid()) {
        const int base = TreMenu->sizeHintForRow(0);
        // A hint counts only with both sides; the width is the text's.
        for (QTreeWidgetItem* node : nodes_)
            node->setSizeHint(0, QSize(TreMenu->fontMetrics().horizontalAdvance(node->text(0)) + 8, base + 5));
    }
    // Page 9
    EdtSound->setText(q(Cfg.Main.BRSoundFN.get()));
    showItem(CmbMobileType, Cfg.Main.MobileType);
    EdtMobileMail->setText(q(Cfg.Main.MobileMail));
    EdtMobileSMTP->setText(q(Cfg.Main.MobileSMTP));
    EdtMobileFrom->setText(q(Cfg.Main.MobileFrom));
    EdtMobilePort->setText(QString::number(Cfg.Main.MobilePort));
    ChkMobileLogin->setChecked(Cfg.Main.MobileLogin);
    for (QLineEdit* e : {EdtMobileName, EdtMobilePass}) {
        e->setReadOnly(!Cfg.Main.MobileLogin);
        e->setBackgroundRole(Cfg.Main.MobileLogin ? QPalette::Base : QPalette::Button);
    }
    EdtMobileName->setText(q(Cfg.Main.MobileName));
    EdtMobilePass->setText(q(Cfg.Main.MobilePass));
    EdtRenewSound->setText(q(Cfg.Main.RenewSoundFN));
    showItem(CmbRenewActive, Cfg.Main.RenewActive);
    // Page 10
    EdtNTPServer->setText(q(Cfg.NTP.Server));
    EdtNTPSound->setText(q(Cfg.NTP.Sound));
    // Page 12
    TabMouse->ChkWheelTabChange->setChecked(Cfg.Main.WheelTabChange);
    TabMouse->ChkMouseGestureMode->setChecked(Cfg.Main.MouseGestureMode);
    TabMouse->EdtMouseScale->setValue(Cfg.Main.MouseScale);
    // Page 13
    EdtEditer->setText(q(Cfg.Main.Editer));
    ChkAutoUpdate->setChecked(Cfg.Main.AutoUpdate);
    ChkInfomation->setChecked(Cfg.Main.Infomation);
    ChkPingCheck->setChecked(Cfg.Main.PingCheck);
    EdtPingTimeOut->setText(QString::number(Cfg.Main.PingTimeOut));
    EdtPingTimeOut->setEnabled(Cfg.Main.PingCheck);
    EdtRssRoundCount->setText(QString::number(Cfg.Main.RssRoundCount));
    showItem(CmbMouseActD, Cfg.Frm_D.MouseAct);
    setPanelColor(PnlBkBoardBM, Cfg.Frm_D.BkColor);
    if (Cfg.Main.Tray >= 0 && Cfg.Main.Tray <= 2) CmbTray->setCurrentIndex(Cfg.Main.Tray);
    else CmbTray->setEditText(QString());
    ChkStartTabRestore->setChecked(Cfg.Main.StartTabRestore);
    ChkStartTabRestoreBsc->setChecked(Cfg.Main.StartTabRestoreBsc);
    ChkStartTabRestoreBsc->setEnabled(Cfg.Main.StartTabRestore);

    host_->emptyBookmarkTrees();
    ShowDone = true;
}

// --- apply ---

void TDlgConf::ButApplyClick() {
    ApplyOk = true;
    if (CmbKakikomiSave->currentIndex() == 1 && EdtKakikomiPass->text().trimmed().isEmpty()) {
        ApplyOk = false;
        selectPage(6);
        ShowMessageBox("", utf8ToSjis("Kakikomi.txtを「暗号化して保存する」には、パスワードを設定して下さい。"));
        EdtKakikomiPass->setFocus();
        return;
    }
    // Where the passwords go is settled before they are stored.
    if (ChkSaveSecrets && !SecretStore::setFileAllowed(ChkSaveSecrets->isChecked()))
        ShowMessageBox("", utf8ToSjis("パスワードのファイル（conf/secrets.dat）を書き換えられませんでした。"));
    if (!applyPages()) ApplyOk = false;
}

bool TDlgConf::applyPages() {
    // Page 0
    Cfg.Main.ShowMenu = ChkShowMenu->isChecked();
    host_->applyMenuBar(Cfg.Main.ShowMenu);
    {
        const std::string avi = trimmed(EdtAviFile->text());
        if (avi.empty() || fileExists(avi)) {
            Cfg.Main.AviFile = avi;
            host_->applyBusyAnimation(avi);
        }
    }
    Cfg.Frm_C.MaxLogSize = static_cast<int16_t>(sc::clampTo(EdtLogSize->value(), 0, 999));
    Cfg.Frm_C.LogDeleteCheck = ChkAutoDelMsg->isChecked();
    Cfg.Main.TimeOut = sc::clampTo(EdtTimeOut->value(), 5, 60);
    Cfg.Main.TimeDiffMinus = ChkTimeDiffMinus->isChecked();
    Cfg.Main.TimeDiffHour = sc::clampTo(EdtTimeDiffHour->value(), 0, 12);
    Cfg.Main.TimeDiffMinute = sc::clampTo(EdtTimeDiffMinute->value(), 0, 59);
    // Page 1
    Cfg.Frm_A.OneOpen = ChkOneOpen->isChecked();
    Cfg.Frm_A.MouseAct = CmbMouseActA->currentIndex();
    Cfg.Frm_A.TreeLink = ChkTreeLink->isChecked();
    Cfg.Main.StartBBSModeA = CmbStartBBSMode->currentIndex();
    Cfg.Frm_A.BarAAlign = sc::itemToAlign(CmbBarAAlign->currentIndex());
    Cfg.Frm_A.ShowTabCaption = ChkShowTabCaption->isChecked();
    Cfg.Frm_A.TabMultiLine = ChkTabMultiLineA->isChecked();
    Cfg.Frm_A.BkColor_A = panelColor(PnlBkColor_A);
    host_->applyPaneA();
    // Page 2
    Cfg.Frm_B.NewTabOpen = ChkNewTabOpenB->isChecked();
    Cfg.Frm_B.TabAutoSize = ChkTabAutoSizeB->isChecked();
    Cfg.Frm_B.MouseAct = CmbMouseActB->currentIndex();
    Cfg.Frm_B.Sort = sc::choiceToSort(CmbSort->currentIndex(), ChkSortType->isEnabled() && ChkSortType->isChecked());
    Cfg.Frm_B.ShowOldThread = ChkShowOldThread->isChecked();
    Cfg.Frm_B.ShowOldThreadNoStore = ChkShowOldThreadNoStore->isChecked();
    Cfg.ThreadListFont = ThreadFont;
    Cfg.Frm_B.ThreOddColor = panelColor(PnlOdd);
    Cfg.Frm_B.ThreEvenColor = panelColor(PnlEven);
    Cfg.Frm_B.TabPos = ChkTabPos_B->isChecked();
    Cfg.Frm_B.TabStyle = CmbTabStyleB->currentIndex();
    Cfg.Frm_B.TabMultiLine = ChkTabMultiLineB->isChecked();
    Cfg.Frm_B.BarBAlign = sc::itemToAlign(CmbBarBAlign->currentIndex());
    if (Cfg.Theme.ThemeName.empty()) {
        Cfg.ThemeColors.FormB.LineOddColor = Cfg.Frm_B.ThreOddColor;
        Cfg.ThemeColors.FormB.LineEvenColor = Cfg.Frm_B.ThreEvenColor;
    }
    host_->applyPaneB();
    // Page 3
    Cfg.Frm_C.NewTabOpen = ChkNewTabOpenC->isChecked();
    Cfg.Frm_C.TabAutoSize = ChkTabAutoSize->isChecked();
    Cfg.Frm_C.SelTextMenu = ChkSelTextMenu->isChecked();
    Cfg.Frm_C.LastTabInfo = ChkLastTabInfo->isChecked();
    Cfg.Frm_C.Scroll = CmbScroll->currentIndex();
    Cfg.Frm_C.HtmlWriteType = CmbHtmlWriteType->currentIndex();
    Cfg.Frm_C.MailerBoot = CmbMailerBoot->currentIndex();
    Cfg.Frm_C.DL_Count = sc::clampTo(EdtDL_Count->value(), 1, 1000);
    // Page 4, first part
    LoadSkin(CmbResSkin->currentIndex() < 0 ? std::string() : s(CmbResSkin->currentText()));
    host_->applySkin();
    Cfg.Skin.TitleSkin = s(EdtTitle->text());
    Cfg.Frm_C.BarCAlign = sc::itemToAlign(CmbBarCAlign->currentIndex());
    host_->applyPaneCToolBar();
    Cfg.Frm_C.TabMultiLine = ChkTabMultiLineC->isChecked();
    Cfg.Frm_C.TabPos = ChkTabPos_C->isChecked();
    Cfg.Frm_C.TabStyle = CmbTabStyleC->currentIndex();
    Cfg.Frm_C.HintVertical = sc::clampTo(EdtHintVertical->value(), -100, 100);
    Cfg.Frm_C.HintHorizon = sc::clampTo(EdtHintHorizon->value(), -100, 100);
    // Page 5
    Cfg.HtmlHint.ImageExt = sc::normaliseImageExt(s(EdtImageExt->text()));
    Cfg.Frm_C.ImageSameNameSave = CmbImageSameNameSave->currentIndex();
    Cfg.Frm_C.ImagePopup = ChkImagePopup->isChecked();
    Cfg.HtmlHint.SmallImage = ChkHtmlHintSmallImage->isChecked();
    Cfg.HtmlHint.Image_Width_S = sc::clampTo(EdtImage_S->value(), 0, 1000);
    Cfg.HtmlHint.Image_Width_L = sc::clampTo(EdtImage_L->value(), 0, 1000);
    Cfg.Frm_C.ImageThumbnail = ChkImageThumbnail->isChecked();
    host_->setCommandChecked("ActThreadImageThumbnail", Cfg.Frm_C.ImageThumbnail);
    Cfg.Frm_C.ImageThumbnailMax = sc::clampTo(EdtImageThumbnailMax->value(), 0, 999);
    Cfg.Frm_C.ThumlistImageWidth = sc::clampTo(EdtThumlistImageWidth->value(), 0, 1000);
    // Page 4, second part
    Cfg.Frm_C.HintBack_Cl = PopupColor;
    Cfg.HintBackHtmlColor = ColorToHtml(PopupColor);
    Cfg.HintFont = PopupFont;
    Cfg.HintFontHtmlColor = ColorToHtml(PopupFont.Color);
    host_->applyPopup();
    // Page 6
    Cfg.Editer.Ime_Jp = ChkIme_Jp->isChecked();
    {
        StringList lines;
        const QString text = MemLineCopy->toPlainText();
        if (!text.isEmpty())
            for (const QString& l : text.split(QLatin1Char('\n'))) lines.add(s(l));
        if (!lines.saveToFile(Cfg.ConfPath + "Linecopy.txt"))
            setMemo(QStringLiteral("Linecopy.txt を書き込めませんでした。"));
    }
    Cfg.Editer.Name = s(EdtHandleName->text());
    Cfg.Editer.Mail = s(EdtHandleMail->text());
    Cfg.Editer.RpMark = s(EdtRpMark->text());
    Cfg.Main.KakikomiSave = CmbKakikomiSave->currentIndex();
    Cfg.Main.KakikomiPass = trimmed(EdtKakikomiPass->text());
    if (!Cfg.Main.KakikomiPass.empty() && fileExists(Cfg.ConfPath + "kakikomi.txt"))
        ScrambleFile(Cfg.ConfPath + "kakikomi.txt", Cfg.ConfPath + kScrambledPostingLogFile, Cfg.Main.KakikomiPass);
    Cfg.Editer.Editer = trimmed(EdtEditEditer->text());
    // Page 7
    Cfg.Main.ExecBrowser = s(EdtExecBrowser->text());
    Cfg.Main.ZavelBrowser = ChkZavelBrowser->isChecked();
    host_->setCommandChecked("ActCtrlZavelBrowser", Cfg.Main.ZavelBrowser);
    Cfg.Main.ExecBrowserRSS = s(EdtExecBrowserRSS->text());
    Cfg.Main.ZavelBrowserRSS = ChkZavelBrowserRSS->isChecked();
    Cfg.Main.NewTabOpenRSS = ChkNewTabOpenRSS->isChecked();
    if (!saveProxyList(Cfg.ConfPath + "Proxy.txt", Proxies))
        setMemo(QStringLiteral("Proxy.txt を書き込めませんでした。"));
    Cfg.Proxy.ProxyWrite = ChkProxyWrite->isChecked();
    Cfg.Proxy.ProxyRead = ChkProxyRead->isChecked();
    Cfg.Proxy.ProxyServ = s(EdtProxyServ->text());
    {
        bool number = false;
        Cfg.Proxy.ProxyPort = sc::proxyPortOf(s(EdtProxyPort->text()), number);
        if (!number) EdtProxyPort->setText(QStringLiteral("0"));
    }
    Cfg.Proxy.ProxyUser = trimmed(EdtProxyUser->text());
    Cfg.Proxy.ProxyPass = trimmed(EdtProxyPass->text());
    ApplyProxySettings();
    Cfg.Main.BroCraURL = trimmed(EdtBroCraURL->text());
    // Page 8
    if (Cfg.Ch2Obj) {
        const std::string caption = s(CmbBBS->currentText());
        for (auto& net : Cfg.Ch2Obj->NetList) {
            if (net->Name != caption) continue;
            net->Login = ChkLogin->isChecked();
            net->UserID = trimmed(EdtEntryID->text());
            net->Password = trimmed(EdtEntryPass->text());
            if (!net->SaveNetIni()) setMemo(QStringLiteral("Net.ini を書き込めませんでした。"));
            host_->applyLogin(*net);
            if (!net->Login) MakeUserAgent();
            break;
        }
    }
    // Page 9
    Cfg.Main.BRSoundFN = trimmed(EdtSound->text());
    Cfg.Main.MobileType = CmbMobileType->currentIndex();
    Cfg.Main.MobileMail = trimmed(EdtMobileMail->text());
    Cfg.Main.MobileSMTP = trimmed(EdtMobileSMTP->text());
    Cfg.Main.MobileFrom = trimmed(EdtMobileFrom->text());
    Cfg.Main.MobilePort = sc::mobilePortOf(s(EdtMobilePort->text()));
    Cfg.Main.MobileLogin = ChkMobileLogin->isChecked();
    Cfg.Main.MobileName = trimmed(EdtMobileName->text());
    Cfg.Main.MobilePass = trimmed(EdtMobilePass->text());
    Cfg.Main.RenewSoundFN = trimmed(EdtRenewSound->text());
    Cfg.Main.RenewActive = CmbRenewActive->currentIndex();
    // Page 10
    Cfg.NTP.Server = trimmed(EdtNTPServer->text());
    Cfg.NTP.Sound = trimmed(EdtNTPSound->text());
    // Page 11
    if (!host_->saveKeys()) setMemo(QStringLiteral("ShortCut.ini を書き込めませんでした。"));
    // Page 12
    Cfg.Main.MouseGestureMode = TabMouse->ChkMouseGestureMode->isChecked();
    host_->setCommandChecked("ActCtrlMouseGestureMode", Cfg.Main.MouseGestureMode);
    Cfg.Main.MouseScale = sc::clampTo(TabMouse->EdtMouseScale->value(), 10, 500);
    // Page 13
    Cfg.Main.Editer = trimmed(EdtEditer->text());
    Cfg.Main.StartTabRestore = ChkStartTabRestore->isChecked();
    Cfg.Main.StartTabRestoreBsc = ChkStartTabRestoreBsc->isChecked();
    Cfg.Main.AutoUpdate = ChkAutoUpdate->isChecked();
    Cfg.Main.Infomation = ChkInfomation->isChecked();
    Cfg.Main.WheelTabChange = TabMouse->ChkWheelTabChange->isChecked();
    Cfg.Main.PingCheck = ChkPingCheck->isChecked();
    {
        // A number that is no whole number stops here, as a conversion
        // error would: what was stored before stays stored.
        int v = 0;
        if (!sc::parseWholeNumber(trimmed(EdtPingTimeOut->text()), v)) {
            selectPage(13);
            ShowMessageBox("", utf8ToSjis("TimeOut時間(ms) には整数を入力して下さい。"));
            EdtPingTimeOut->setFocus();
            return false;
        }
        Cfg.Main.PingTimeOut = sc::clampTo(v, 100, 60000);
        EdtPingTimeOut->setText(QString::number(Cfg.Main.PingTimeOut));
        if (!sc::parseWholeNumber(trimmed(EdtRssRoundCount->text()), v)) {
            selectPage(13);
            ShowMessageBox("", utf8ToSjis("同時チェック数 には整数を入力して下さい。"));
            EdtRssRoundCount->setFocus();
            return false;
        }
        Cfg.Main.RssRoundCount = sc::clampTo(v, 1, 10);
        EdtRssRoundCount->setText(QString::number(Cfg.Main.RssRoundCount));
    }
    Cfg.Frm_D.MouseAct = CmbMouseActD->currentIndex();
    Cfg.Frm_D.BkColor = panelColor(PnlBkBoardBM);
    host_->applyPaneD();
    applyTrayText();
    return true;
}

void TDlgConf::applyTrayText() {
    const QString text = CmbTray->currentText();
    int mode = -1;
    for (int i = 0; i < 3; ++i)
        if (text == QString::fromUtf8(kTrayItems[i])) mode = i;
    Cfg.Main.Tray = mode;
    host_->applyTray(mode);
}

void TDlgConf::ButOKClick() {
    ButApplyClick();
    if (ApplyOk) accept();
}

void TDlgConf::ButCanselClick() { reject(); }

void TDlgConf::FormClose() {
    if (closed_) return;
    closed_ = true;
    Cfg.Conf.Form_Top = windowPlace(*this).y();
    Cfg.Conf.Form_Left = windowPlace(*this).x();
    Cfg.ConfPageIndex = currentPage();
    host_->setTrayMenuEnabled(true);
}

void TDlgConf::closeEvent(QCloseEvent* e) {
    QDialog::closeEvent(e);
}

void TDlgConf::done(int r) {
    FormClose();
    QDialog::done(r);
}
