// The pages of the settings dialog: the boxes of each page, in groups, with
// their hints and the buttons that act at once (a file chosen, a clip
// played, a colour reset).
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
#include "dialogs/TDlgConfParts.h"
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
using namespace dlgconf;

namespace {
// Builds one page: the constructor adds it to the stack with its header strip, group() appends
// titled boxes below, and end() closes the column. Qt's parent links own the widgets, so a builder
// can go out of scope at the end of its block. Builders have to be created in page order, since
// that order gives the stack index.
struct PageBuilder {
    QWidget* page;
    QVBoxLayout* column;
    PageBuilder(QStackedWidget* stack, const PageInfo& info) {
        page = new QWidget(stack);
        column = new QVBoxLayout(page);
        auto* header = new QFrame(page);
        // The style sheet below selects by this name, so that border and gradient stay off the
        // labels inside. The name also makes hintOwnerAt leave the memo alone over the strip.
        header->setObjectName(QStringLiteral("PnlHeader"));
        // A lowered strip in the button-shadow colour, its picture a band
        // that lightens to the right (drawn, so no picture file is needed).
        const QColor shadow = header->palette().color(QPalette::Dark);
        // %1 stands for the shadow colour in both places, the border and the left end of the band;
        // %2 is the same colour at 1.6 times its brightness, for the right end.
        header->setStyleSheet(QStringLiteral("QFrame#PnlHeader { border: 1px inset %1; background: "
                                             "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                                  .arg(shadow.name(), shadow.lighter(160).name()));
        auto* row = new QHBoxLayout(header);
        auto* title = new QLabel(QString::fromUtf8(info.title), header);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        row->addWidget(title);
        // The stretch between the two labels pushes the description to the right edge.
        row->addStretch(1);
        row->addWidget(new QLabel(QString::fromUtf8(info.description), header));
        column->addWidget(header);
        // Appended at the end, so the first builder makes page 0, the second page 1, and so on.
        stack->addWidget(page);
    }
    // Returns the form of the new box, to which the caller adds its rows. The box goes below the
    // earlier ones, so groups appear in the order of the calls.
    QFormLayout* group(const char* caption) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), page);
        auto* form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    }
    QWidget* w() const { return page; }
    // Takes up the spare height below the last group, which would otherwise be spread over the
    // boxes.
    void end() { column->addStretch(1); }
};
}  // namespace

// Makes the controls of the fourteen pages and connects them; their values are filled in when the
// dialog is shown. The blocks must keep their order, because the tree nodes, selectPage and the
// help topics use the same numbers. Connections to toggled, textChanged and currentIndexChanged
// also run when code changes a control, while those to clicked and activated answer the user
// alone. That difference decides which signal a box uses below.
void TDlgConf::buildPages() {
    // Page 0
    {
        PageBuilder p(PgcConfig, kPages[0]);
        QWidget* w = p.w();
        QFormLayout* g = p.group("デザイン");
        ChkShowMenu = check(w, "ChkShowMenu", "メニューを表示する");
        // Tool tips have to be set in here: FormCreate collects the controls that have one right
        // after the pages are built.
        ChkShowMenu->setToolTip(QStringLiteral("再表示する際、設定が出せない時は、画面左下のAボタンから設定を表示して下さい"));
        g->addRow(ChkShowMenu);
        EdtAviFile = edit(w, "EdtAviFile");
        auto* pick = button(w, "ButAviFile", "参照");
        // The file goes into the box only; the setting follows when the pages are applied.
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
            // Takes the path standing in the box at this moment, so a clip can be tried before it
            // is applied. An empty lastError() is read as a missing file, any other text as a clip
            // that cannot be played.
            if (!preview->setFile(qstringToSjis(EdtAviFile->text().trimmed()))) {
                const std::string why = preview->lastError().isEmpty()
                                            ? utf8ToSjis("アニメーションのファイルがありません。")
                                            : utf8ToSjis("アニメーションを再生できません。") + " (" +
                                                  qstringToSjis(preview->lastError()) + ")";
                SetStatusText(why, StatusPaneMain, 0, false);
                // Without a loaded clip the player is not started; the reason stands in the status
                // line.
                return;
            }
            preview->start();
        });
        // Goes straight to the player, which belongs to the page like the button does, so no
        // capture is needed.
        connect(stop, &QPushButton::clicked, preview, &AviClipPlayer::stop);
        g->addRow(rowOf({start, stop, preview}));
        g = p.group("ログ容量制限");
        // From 0 to 999 MB, where 0 stands for no limit, as the label beside it says.
        EdtLogSize = updown(w, "EdtLogSize", 0, 999);
        g->addRow(label("ログ容量"), rowOf({EdtLogSize, label("MB  (0MB-制限なし)")}));
        ChkAutoDelMsg = check(w, "ChkAutoDelMsg", "削除時に確認する");
        g->addRow(ChkAutoDelMsg);
        ButNowLogSize = button(w, "ButNowLogSize", "確認");
        // Starts empty: the size is worked out only when the button is pressed, since that means
        // walking the whole log folder.
        Label58 = new QLabel(w);
        Label58->setObjectName(QStringLiteral("Label58"));
        g->addRow(label("現在の容量"), rowOf({ButNowLogSize, Label58}));
        connect(ButNowLogSize, &QPushButton::clicked, this, &TDlgConf::ButNowLogSizeClick);
        g = p.group("通信");
        // Between 5 and 60 seconds; the spin box keeps the value inside, so neither 0 nor an
        // endless wait can be entered.
        EdtTimeOut = updown(w, "EdtTimeOut", 5, 60);
        g->addRow(label("TimeOut時間"), rowOf({EdtTimeOut, label("秒")}));
        g = p.group("時差");
        EdtTimeDiffHour = updown(w, "EdtTimeDiffHour", 0, 12);
        EdtTimeDiffMinute = updown(w, "EdtTimeDiffMinute", 0, 59);
        // The boxes hold only the amount and the tick its sign: nine and a half hours behind is
        // entered as minus, 9 and 30.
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
        // The combo boxes for mouse actions on pages 1, 2 and 13 take their lines from the same
        // kMouseItems, so a change to that list changes all three.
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
        // Goes back to a system colour, not to a fixed 0x00BBGGRR value.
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
        // The position in this list matters: entry 0 is "do not sort", which the handler below
        // tests by its number.
        CmbSort = combo(w, "CmbSort", {"しない", "アイコン", "重要度", "No", "タイトル", "レス", "既得", "新着", "最終取得",
                                       "最終書込", "Dat", "ボード"});
        // Twelve entries, so one of them is reached by scrolling.
        CmbSort->setMaxVisibleItems(11);
        ChkSortType = check(w, "ChkSortType", "逆順");
        g->addRow(label("自動ソート"), rowOf({CmbSort, ChkSortType}));
        // The reverse order means nothing without a sort column, so it is greyed out at entry 0.
        // The signal also comes when code changes the index, not only when the user does.
        connect(CmbSort, &QComboBox::currentIndexChanged, this,
                [this](int item) { ChkSortType->setEnabled(item != 0); });
        ChkShowOldThread = check(w, "ChkShowOldThread", "過去落ちした既得スレッドも表示する");
        ChkShowOldThreadNoStore = check(w, "ChkShowOldThreadNoStore", "スレッド倉庫に収納したスレッドは表示しない");
        g->addRow(ChkShowOldThread);
        g->addRow(ChkShowOldThreadNoStore);
        // Hiding stored threads is a refinement of showing old ones, so the second box can be used
        // only while the first is ticked.
        connect(ChkShowOldThread, &QCheckBox::toggled, ChkShowOldThreadNoStore, &QWidget::setEnabled);
        g = p.group("デザイン");
        // The two swatches also serve as samples of the list's font: a new ThreadFont is drawn in
        // both.
        PnlOdd = new ColorPanel(w);
        PnlEven = new ColorPanel(w);
        auto* font = button(w, "ButThreFont", "フォント...");
        auto* reset = button(w, "ButListReset", "デフォルト");
        g->addRow(label("奇数行 背景色"), PnlOdd);
        g->addRow(label("偶数行 背景色"), PnlEven);
        g->addRow(rowOf({font, reset}));
        connect(font, &QPushButton::clicked, this, [this] {
            bool ok = false;
            // Opens on the font in use. A cancelled dialog leaves ok false, and nothing changes.
            const QFont f = QFontDialog::getFont(&ok, fontFromCell(ThreadFont), this);
            if (!ok) return;
            // A QFont has no colour, so the one of the old font is carried over.
            ThreadFont = fontSpecOf(f, ThreadFont.Color);
            showFontIn(PnlOdd, ThreadFont);
            showFontIn(PnlEven, ThreadFont);
        });
        connect(reset, &QPushButton::clicked, this, &TDlgConf::ButListResetClick);
        ChkTabPos_B = check(w, "ChkTabPos_B", "タブを下に表示する");
        g->addRow(ChkTabPos_B);
        CmbTabStyleB = combo(w, "CmbTabStyleB", kTabStyles);
        g->addRow(label("タブデザイン"), CmbTabStyleB);
        // clicked and activated do not fire when the handlers put the other value back, so a
        // refusal shows its message once and does not call itself again.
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
        // Shown in the memo when the mouse is over the box, to say that the change waits for the
        // next start.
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
        // Starts at 1, so there is no entry for showing no posts at all.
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
        // User signals here too, for the same reason as the pair on page 2.
        connect(ChkTabPos_C, &QCheckBox::clicked, this, &TDlgConf::ChkTabPos_CClick);
        connect(CmbTabStyleC, &QComboBox::activated, this, &TDlgConf::CmbTabStyleCClick);
        g = p.group("レスポップアップ");
        // A read-only sample that shows the pop-up's font and background as they are chosen below,
        // before anything is applied.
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
            // A cancelled colour dialog returns an invalid colour, and the old one stays.
            if (!c.isValid()) return;
            // Packed with red in the lowest byte: red 255, green 255 and blue 225 give 0xE1FFFF,
            // the value that ButPopUpDefoltClick sets.
            PopupColor = c.red() | (c.green() << 8) | (c.blue() << 16);
            MemPopup->setStyleSheet(QStringLiteral("background:%1").arg(windowsColorToQColor(PopupColor).name()));
        });
        connect(font, &QPushButton::clicked, this, [this] {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, fontFromCell(PopupFont), this);
            if (!ok) return;
            // The font dialog cannot choose a colour, so the earlier one is kept.
            PopupFont = fontSpecOf(f, PopupFont.Color);
            showFontIn(MemPopup, PopupFont);
        });
        connect(dflt, &QPushButton::clicked, this, &TDlgConf::ButPopUpDefoltClick);
        // Both offsets may be negative, so the pop-up can be moved either way, by up to 100
        // pixels.
        EdtHintVertical = updown(w, "EdtHintVertical", -100, 100);
        EdtHintHorizon = updown(w, "EdtHintHorizon", -100, 100);
        g->addRow(label("表示位置調整"), rowOf({label("上下"), EdtHintVertical, label("px  左右"), EdtHintHorizon, label("px")}));
        g = p.group("スキンファイル");
        // Built directly, since there is no fixed list of entries to hand to combo() at this
        // point.
        CmbResSkin = new QComboBox(w);
        CmbResSkin->setObjectName(QStringLiteral("CmbResSkin"));
        auto* builtin = button(w, "Button1", "ﾃﾞﾌｫﾙﾄ");
        // The default skin has no entry of its own: an empty selection, index -1, stands for it.
        // Code that reads this box must expect that value.
        connect(builtin, &QPushButton::clicked, this, [this] { CmbResSkin->setCurrentIndex(-1); });
        auto* viewer = button(w, "ButSkinView", "ｽｷﾝﾋﾞｭﾜｰ");
        // The viewer is started by its command name through the host, so the dialog needs to know
        // nothing else about it.
        connect(viewer, &QPushButton::clicked, this, [this] { host_->runCommand("ActGearSkinview"); });
        g->addRow(label("スレッド表示用"), rowOf({CmbResSkin, builtin, viewer}));
        EdtTitle = edit(w, "EdtTitle");
        auto* pick = button(w, "Button5", "参照");
        connect(pick, &QPushButton::clicked, this, [this] {
            // Opens in the skin folder. The user can still leave it, which is why the path goes
            // through titleFileChosen and not straight into the box.
            const QString path = QFileDialog::getOpenFileName(this, QString(), diskQ(Cfg.SkinPath),
                                                              QStringLiteral("HTMLファイル(*.html *.htm)"));
            // Writes EdtTitle itself, as a path relative to the skin folder, or reports a file
            // from elsewhere and leaves the box alone.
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
        // The last extension ends in a semicolon like the others. Since a semicolon alone switches
        // the pop-ups off, this button also brings them back.
        connect(dflt, &QPushButton::clicked, this, [this] { EdtImageExt->setText(QStringLiteral(".jpg;.jpeg;.gif;.png;")); });
        g->addRow(label("画像拡張子"), rowOf({EdtImageExt, dflt}));
        CmbImageSameNameSave = combo(w, "CmbImageSameNameSave", {"上書きする", "連番をつける", "保存しない"});
        g->addRow(label("同名ファイルの保存"), CmbImageSameNameSave);
        ChkImagePopup = check(w, "ChkImagePopup", "画像をポップアップする");
        ChkHtmlHintSmallImage = check(w, "ChkHtmlHintSmallImage", "縮小画像でポップアップ");
        g->addRow(ChkImagePopup);
        g->addRow(ChkHtmlHintSmallImage);
        EdtImage_S = updown(w, "EdtImage_S", 0, 1000);
        // 0 stands for the image's real size, as the label says, so it must not be taken for a
        // width.
        EdtImage_L = updown(w, "EdtImage_L", 0, 1000);
        g->addRow(label("縮小表示幅"), EdtImage_S);
        g->addRow(label("拡大表示幅"), rowOf({EdtImage_L, label("( 0 は実サイズ )")}));
        g = p.group("画像のサムネイル表示");
        ChkImageThumbnail = check(w, "ChkImageThumbnail", "スレッド内の画像URLをサムネイル表示する");
        g->addRow(ChkImageThumbnail);
        // Counts days, and 0 again means no limit.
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
        // Takes several lines of plain text; formatting is dropped when something is pasted.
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
        // The empty filter lets any file be chosen, since a program has no fixed extension here.
        connect(pick, &QPushButton::clicked, this, [this] { pickFile(EdtEditEditer, QString()); });
        g->addRow(label("外部編集エディタ"), rowOf({EdtEditEditer, pick}));
        g = p.group("Kakikomi.txt");
        // Entry 1 is the encrypted form. Both the handler below and the check in ButApplyClick use
        // that number, so a new entry before it would break them.
        CmbKakikomiSave = combo(w, "CmbKakikomiSave", {"保存する", "暗号化して保存する", "終了時にクリアする"});
        g->addRow(CmbKakikomiSave);
        EdtKakikomiPass = edit(w, "EdtKakikomiPass", true);
        g->addRow(label("パスワード"), EdtKakikomiPass);
        // Only the encrypted form uses the password. activated does not fire when code sets the
        // entry, so whoever fills the box from a setting has to set the password box's state as
        // well.
        connect(CmbKakikomiSave, &QComboBox::activated, this, [this](int item) {
            // Read-only rather than disabled and not cleared, so a password already entered is
            // still there when the user returns to entry 1.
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
        // Ordinary sites are shown either by the program itself or by the external browser, so
        // ticking this greys out the path and its button. The path's text is kept and counts again
        // once the tick is removed.
        connect(ChkZavelBrowser, &QCheckBox::toggled, this, [this](bool on) {
            EdtExecBrowser->setEnabled(!on);
            ButExecBrowser->setEnabled(!on);
        });
        // textChanged covers typing, the file dialog and code that fills the box, so the program's
        // own path is caught whichever way it gets there.
        connect(EdtExecBrowser, &QLineEdit::textChanged, this, [this] { guardOwnProgram(EdtExecBrowser); });
        g = p.group("RSSリーダー用外部ブラウザ (空白の場合、標準のブラウザ)");
        EdtExecBrowserRSS = edit(w, "EdtExecBrowserRSS");
        ButExecBrowserRSS = button(w, "ButExecBrowserRSS", "参照");
        connect(ButExecBrowserRSS, &QPushButton::clicked, this, [this] { pickFile(EdtExecBrowserRSS, QString()); });
        g->addRow(rowOf({EdtExecBrowserRSS, ButExecBrowserRSS}));
        ChkZavelBrowserRSS = check(w, "ChkZavelBrowserRSS", "Zavelで通常サイトを表示する");
        ChkNewTabOpenRSS = check(w, "ChkNewTabOpenRSS", "常に新しいタブで開く");
        g->addRow(rowOf({ChkZavelBrowserRSS, ChkNewTabOpenRSS}));
        // Works as for the box above, with one addition: opening in a new tab matters only when
        // the program shows the site itself, so that box is enabled exactly when the path is not.
        connect(ChkZavelBrowserRSS, &QCheckBox::toggled, this, [this](bool on) {
            EdtExecBrowserRSS->setEnabled(!on);
            ButExecBrowserRSS->setEnabled(!on);
            ChkNewTabOpenRSS->setEnabled(on);
        });
        connect(EdtExecBrowserRSS, &QLineEdit::textChanged, this, [this] { guardOwnProgram(EdtExecBrowserRSS); });
        g = p.group("プロキシ設定");
        // Row 0 is the line without a proxy; the lines after it match Proxies.entries one by one.
        LsbProxy = new QListWidget(w);
        LsbProxy->setObjectName(QStringLiteral("LsbProxy"));
        LsbProxy->setFixedHeight(70);
        // Made without an object name. hintOwnerAt still finds the two buttons, because it looks
        // for a hint owner before it looks at names.
        ButProxyAdd = new QToolButton(w);
        ButProxyAdd->setText(QStringLiteral("+"));
        ButProxyAdd->setToolTip(QStringLiteral("追加"));
        ButProxyDel = new QToolButton(w);
        ButProxyDel->setText(QStringLiteral("-"));
        ButProxyDel->setToolTip(QStringLiteral("削除"));
        // Nothing is selected yet; LsbProxyClick enables the button once a row with an entry is
        // clicked.
        ButProxyDel->setEnabled(false);
        auto* system = button(w, "ButProxyIE", "システムの設定に合わせる");
        g->addRow(LsbProxy);
        g->addRow(rowOf({ButProxyAdd, ButProxyDel, system}));
        connect(ButProxyAdd, &QToolButton::clicked, this, &TDlgConf::ButProxyAddClick);
        connect(ButProxyDel, &QToolButton::clicked, this, &TDlgConf::ButProxyDelClick);
        // Comes from clicks alone, so selecting a row in code does not fill the boxes. This is why
        // ButProxyDelClick disables the delete button by itself after clearing the selection.
        connect(LsbProxy, &QListWidget::itemClicked, this, &TDlgConf::LsbProxyClick);
        // Fills the boxes below without adding a line to the list; that still takes a press of the
        // add button.
        connect(system, &QPushButton::clicked, this, &TDlgConf::ButProxyIEClick);
        // Writing and reading are switched separately, so a proxy can serve one of them only.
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
        // The captions put in here must equal the nets' names, because CmbBBSChange looks a net up
        // by the text shown.
        CmbBBS = new QComboBox(w);
        CmbBBS->setObjectName(QStringLiteral("CmbBBS"));
        g->addRow(label("BBS"), CmbBBS);
        // Runs when the user picks an entry; code that selects one has to call CmbBBSChange itself
        // if the login boxes are to follow.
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
            // Plays the file named in the box, applied or not. If there is no such file, the
            // button does nothing.
            if (fileExists(trimmed(EdtSound->text()))) host_->playSound(trimmed(EdtSound->text()));
        });
        g->addRow(label("新着サウンド"), rowOf({EdtSound, pick, play}));
        g = p.group("携帯にURLを送る");
        // Entry 0 is "other", for phones that are not of the two kinds listed after it.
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
        // Name and password are used only with SMTP authentication. They turn read-only and take
        // the button's colour, but keep their text, so unticking the box loses nothing.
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
        // As with the first test button, a missing file is passed over without a message.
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
        // Kept in a member because ButSetTimeClick disables the button while a query runs and
        // enables it when the answer arrives.
        ButSetTime = button(w, "ButSetTime", "時刻合わせ");
        connect(ButSetTime, &QPushButton::clicked, this, &TDlgConf::ButSetTimeClick);
        g->addRow(label("NTPサーバー"), rowOf({EdtNTPServer, ButSetTime}));
        EdtNTPSound = edit(w, "EdtNTPSound");
        auto* pick = button(w, "ButNTPSound", "参照");
        auto* play = button(w, "ButNTPTestPlay", "Test");
        connect(pick, &QPushButton::clicked, this, [this] { pickFile(EdtNTPSound, QStringLiteral("Waveファイル(*.wav)")); });
        // Tells more than the test buttons of page 9: an empty box is ignored, but a path that
        // leads to no file is reported.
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
        // Builds its own controls and reaches the commands through the host. Its lists are still
        // empty here; FormCreate fills them once the pages exist.
        TabShortCut = new KeyBindingPage(host_, p.w());
        // With a stretch of 1 the widget takes the whole height below the header, so end() is not
        // called on this page or the next; its spacer would take part of that room.
        p.column->addWidget(TabShortCut, 1);
    }
    // Page 12
    {
        PageBuilder p(PgcConfig, kPages[12]);
        TabMouse = new GesturePage(host_, p.w());
        p.column->addWidget(TabMouse, 1);
        // Gestures are saved at every change, so a failure can come at any time while the page is
        // in use. The message goes to the memo and does not interrupt the user.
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
        // A plain text box, not a spin box: nothing here limits the value to a range, so the code
        // that reads it has to cope with an empty or odd entry.
        EdtPingTimeOut = edit(w, "EdtPingTimeOut");
        g->addRow(rowOf({ChkPingCheck, label("TimeOut時間(ms)"), EdtPingTimeOut}));
        // The time limit belongs to the check before connecting and can be changed only while that
        // is switched on.
        connect(ChkPingCheck, &QCheckBox::toggled, EdtPingTimeOut, &QWidget::setEnabled);
        ChkStartTabRestore = check(w, "ChkStartTabRestore", "起動時に前回終了時のタブを復元する");
        ChkStartTabRestoreBsc = check(w, "ChkStartTabRestoreBsc", "一般サイトも復元する");
        // Both boxes exist but are placed in no layout. Without hide() they would appear in the
        // page's corner, over the header; the members still point to real controls.
        ChkStartTabRestore->hide();
        ChkStartTabRestoreBsc->hide();
        connect(ChkStartTabRestore, &QCheckBox::toggled, ChkStartTabRestoreBsc, &QWidget::setEnabled);
        // The member is set inside the call, so the box is made and placed in one step; nothing
        // may use CmbTray before this line.
        g->addRow(label("タスクトレイ"), CmbTray = combo(w, "CmbTray", kTrayItems));
        // The user can also type a text of his own, so what the box holds need not be one of
        // kTrayItems, and its index alone does not tell the choice.
        CmbTray->setEditable(true);
        g = p.group("RSSリーダー");
        // Free text as well, so the number is checked, if at all, where it is read.
        EdtRssRoundCount = edit(w, "EdtRssRoundCount");
        g->addRow(label("同時チェック数"), EdtRssRoundCount);
        g = p.group("お気に入り板");
        CmbMouseActD = combo(w, "CmbMouseActD", kMouseItems);
        g->addRow(label("マウス操作"), CmbMouseActD);
        PnlBkBoardBM = new ColorPanel(w);
        auto* reset = button(w, "ButBkBoardBM_Reset", "リセット");
        // The same system colour as the reset on page 1, so both backgrounds return to one look.
        connect(reset, &QPushButton::clicked, this, [this] { setPanelColor(PnlBkBoardBM, SysColor::Window); });
        g->addRow(label("背景色"), rowOf({PnlBkBoardBM, reset}));
        p.end();
    }
}
