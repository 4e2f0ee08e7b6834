/*
 * Runs the modal settings dialog from construction to closing and answers the buttons and boxes of
 * its pages. FormCreate builds the tree, the page stack, the memo and the buttons; the first
 * showEvent then calls FormShow, and the tab handlers stay idle while ShowDone is false. OK goes
 * through ButApplyClick and closes the dialog only if ApplyOk is still true afterwards. Accepting
 * and rejecting both end in done(), where FormClose stores the window's place and page once. A
 * page number is at the same time the index into nodes_, the page stack and the help topics.
 */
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

// The header only declares ColorPanel, so code that includes nothing else reads and sets a
// swatch's colour through these two functions.
int TDlgConf::panelColor(const ColorPanel* p) { return p->color; }
void TDlgConf::setPanelColor(ColorPanel* p, int color) {
    p->color = color;
    p->show();
}

TDlgConf::TDlgConf(QWidget* owner, SettingsDialogHost* host) : QDialog(owner), host_(host) { FormCreate(); }

TDlgConf::TDlgConf(QWidget* owner, SettingsDialogHost* host, int page) : QDialog(owner), host_(host) {
    // The page travels through the settings, not through a member, so it has to be stored before
    // the dialog is shown.
    Cfg.ConfPageIndex = sc::clampTo(page, 0, kPageCount - 1);
    FormCreate();
}

TDlgConf::~TDlgConf() = default;

// A negative page keeps the one remembered in the settings. A failed save is reported, but the
// result stays Accepted, because the new values are already in force in memory. After Apply
// followed by Cancel, nothing is saved here.
int TDlgConf::run(QWidget* owner, SettingsDialogHost* host, int page) {
    std::unique_ptr<TDlgConf> dlg = page >= 0 ? std::make_unique<TDlgConf>(owner, host, page)
                                              : std::make_unique<TDlgConf>(owner, host);
    const int result = dlg->exec();
    if (result == QDialog::Accepted && !SaveConfig())
        ShowMessageBox("", utf8ToSjis("設定ファイル Config.ini を書き込めませんでした。"));
    return result;
}

const char* TDlgConf::helpTopicOfPage(int page) {
    // Indexed by page number, so the order must follow the pages. With fewer than kPageCount names
    // the array would still compile, and the last entries would be null.
    static const char* const topics[kPageCount] = {
        "conf_bsc.html",          "conf_form_a.html",    "conf_form_b.html", "conf_form_c.html",
        "conf_form_c_design.html", "conf_form_c_image.html", "conf_write.html",  "conf_browser.html",
        "conf_bbs.html",          "conf_function.html",  "conf_function2.html", "conf_shortcut.html",
        "conf_mouse.html",        "conf_other.html"};
    // A page outside 0..13 gets the topic of page 0.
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
        // Pages 4 and 5 hang below page 3. Its node is already in nodes_ by then, because the loop
        // runs in page order.
        QTreeWidgetItem* node = (i == 4 || i == 5) ? new QTreeWidgetItem(nodes_[3]) : new QTreeWidgetItem(TreMenu);
        node->setText(0, QString::fromUtf8(kPages[i].node));
        // The number is kept in the item because the tree row does not give it: with 4 and 5
        // nested, page 6 is the top-level row 4.
        node->setData(0, Qt::UserRole, i);
        nodes_.push_back(node);
    }
    connect(TreMenu, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        // The tree can report that no item is current; the page shown then stays.
        if (!now) return;
        PgcConfig->setCurrentIndex(now->data(0, Qt::UserRole).toInt());
        // eventFilter shows tool tips as hints, so the memo also gives the page's name while the
        // mouse is over the tree.
        TreMenu->setToolTip(now->text(0));
        // The memo speaks of the page shown: a page chosen by a click or a
        // key is told at once, not when the pointer next moves.
        setMemo(now->text(0));
    });

    // Must come before the key and gesture lists are filled and before the hint owners are
    // collected, since both work on the controls made here.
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
        // Exists only without a keyring. With one the pointer stays null, which ButApplyClick
        // tests before it uses the box.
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
    // Tool tips are looked at once, here: a control that gets its first one later will not show it
    // in the memo. The tree is named explicitly because its own tip is empty until a page is
    // chosen.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->toolTip().isEmpty() || w->parentWidget() == PgcConfig || w == TreMenu) hintOwners_.insert(w);
    for (QWidget* w : hintOwners_) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // The tree is a scroll area, so mouse moves arrive at its viewport; hintOwnerAt turns the
    // viewport back into the tree.
    TreMenu->viewport()->setMouseTracking(true);
    TreMenu->viewport()->installEventFilter(this);
}

// Climbs from the innermost child under pos up to watched. Over a page's header strip, for
// example, the walk meets the name PnlHeader, which has no hint, and returns null; over an unnamed
// group box it reaches the page, whose empty tip clears the memo.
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
    // The cast pointer is only looked up in the set, so this is fine for a watched object that is
    // no hint owner.
    if (event->type() == QEvent::Enter && hintOwners_.contains(static_cast<QWidget*>(watched))) {
        owner = static_cast<QWidget*>(watched);
    } else if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // With a button held down, as when text is selected by dragging, the hint does not change.
        if (move->buttons() == Qt::NoButton)
            owner = hintOwnerAt(static_cast<QWidget*>(watched), move->position().toPoint());
    }
    if (owner) {
        QString hint = owner->toolTip();
        // A hint may carry a backslash followed by n as two characters, in either case; it becomes
        // a real line break.
        hint.replace(QStringLiteral("\\n"), QStringLiteral("\n"), Qt::CaseInsensitive);
        // Setting the text again would reset the memo's scrolling and selection at each mouse
        // move, so it is set only when it differs.
        if (Memo->toPlainText() != hint) setMemo(hint);
    }
    // Events are only watched here; the base class decides whether they go on to the control.
    return QDialog::eventFilter(watched, event);
}

// --- small handlers ---

void TDlgConf::pickFile(QLineEdit* target, const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(this, QString(), target->text(), filter);
    // A cancelled file dialog returns an empty path, and the old entry is kept.
    if (!path.isEmpty()) target->setText(path);
}

// Runs at each change of the text. Canonical paths see through symbolic links, and they are empty
// for a file that does not exist, so a half-typed path is let through.
void TDlgConf::guardOwnProgram(QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return;
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString chosen = QFileInfo(text).canonicalFilePath();
    if (chosen.isEmpty() || own.isEmpty() || chosen != own) return;
    ShowMessageBox("", utf8ToSjis("外部ブラウザにZavel2は指定出来ません。"));
    // Clearing changes the text and calls this handler again; that second call ends at the test
    // for empty text.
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

// Changes only what the dialog holds; the settings follow when the pages are applied. Both row
// panels share the one ThreadFont.
void TDlgConf::ButListResetClick() {
    ThreadFont = FontSpec{kDefaultFontName, 9, -12, 0, 128, SysColor::WindowText};
    showFontIn(PnlOdd, ThreadFont);
    showFontIn(PnlEven, ThreadFont);
    // In 0x00BBGGRR order, so this is red DC, green EA, blue F5.
    setPanelColor(PnlOdd, 0xF5EADC);
    setPanelColor(PnlEven, 0xFFFFFF);
}

void TDlgConf::ButPopUpDefoltClick() {
    PopupFont = FontSpec{kDefaultFontName, 9, -12, 0, 128, 0};
    showFontIn(MemPopup, PopupFont);
    PopupColor = 0xE1FFFF;
    MemPopup->setStyleSheet(QStringLiteral("background:%1").arg(windowsColorToQColor(PopupColor).name()));
}

// Tabs at the bottom are allowed only with tab style 2. The side the user has just changed gives
// way: here the box is unticked again, while CmbTabStyleBClick puts the style back.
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
        // Going back to 2 restores the earlier choice, since the ticked box allowed no other
        // style.
        CmbTabStyleB->setCurrentIndex(2);
    }
}

// The rule of ChkTabPos_BClick for the pair of controls on page 4.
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
    // A folder that is missing or cannot be opened sets ec, so the loop does not start and a total
    // of 0 is shown.
    const std::filesystem::path root(Cfg.LogPath);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = it->path().string();
        if (it->path().extension() == ".dat" || path.find("b.txt") != std::string::npos) {
            const auto size = it->file_size(ec);
            // A file whose size cannot be read is left out. The walk goes on, because the
            // increment sets ec anew before the loop tests it.
            if (!ec) total += static_cast<long long>(size);
        }
    }
    Label58->setText(QString::fromStdString(sc::logSizeText(total)));
    ButNowLogSize->setEnabled(true);
}

// --- proxy list ---

void TDlgConf::ButProxyAddClick() {
    ProxyEntry e{s(EdtProxyServ->text()), s(EdtProxyPort->text()), s(EdtProxyUser->text()), s(EdtProxyPass->text())};
    // Entry and line are appended together, which keeps list row n + 1 on entries[n]. Row 0 has no
    // entry.
    Proxies.entries.push_back(e);
    LsbProxy->addItem(q(storedProxyLine(e)));
}

void TDlgConf::ButProxyDelClick() {
    const int row = LsbProxy->currentRow();
    // Refuses row 0, which has no entry behind it, and -1, when nothing is selected.
    if (row <= 0) return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete LsbProxy->takeItem(row);
    // Row 3, for example, removes entries[2].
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
        // The server is set before the port, because a change of the port's text decides whether
        // the add button is enabled and looks at both boxes.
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
    // "proxy:8080" gives the server proxy and the port 8080; "proxy" alone gives an empty port. A
    // second colon would end the port.
    const size_t c1 = server.find(':');
    EdtProxyServ->setText(q(server.substr(0, c1)));
    if (c1 == std::string::npos) {
        EdtProxyPort->setText(QString());
    } else {
        const size_t c2 = server.find(':', c1 + 1);
        EdtProxyPort->setText(q(server.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1)));
    }
    // User name and password stay as they were, since the server string carries neither.
    ChkProxyWrite->setChecked(enabled);
    ChkProxyRead->setChecked(enabled);
}

// --- login page ---

void TDlgConf::CmbBBSChange() {
    if (!Cfg.Ch2Obj) return;
    const std::string caption = s(CmbBBS->currentText());
    for (auto& net : Cfg.Ch2Obj->NetList) {
        // The net is found by the caption shown. Its stored login replaces whatever is in the
        // boxes; without a match they stay as they are.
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
    // Stays disabled until the answer is in, so one dialog runs one query at a time.
    ButSetTime->setEnabled(false);
    setMemo(QStringLiteral("問い合わせ中..."));
    // The query waits for the network: it runs on a thread of its own and
    // hands its text back to the dialog, if the dialog still exists.
    QPointer<TDlgConf> self(this);
    QThread* worker = QThread::create([self, server] {
        const std::string text = sntpResultText(server, querySntp(server));
        runOnMainThread([self, text] {
            // Tested on the main thread, where the dialog is also destroyed, so it cannot vanish
            // between this test and the calls below.
            if (!self) return;
            self->setMemo(q(text));
            self->ButSetTime->setEnabled(true);
        });
    });
    // The thread has no parent and may outlive the dialog, so it deletes itself when it has
    // finished.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// --- fill ---

void TDlgConf::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog hidden and shown again keeps what the user has entered, as long as ShowDone is set.
    if (!ShowDone) FormShow();
}

void TDlgConf::selectPage(int page) {
    page = sc::clampTo(page, 0, kPageCount - 1);
    TreMenu->setCurrentItem(nodes_[static_cast<size_t>(page)]);
    // If the node is already the current one, the tree sends no signal, so the page is also set
    // directly.
    PgcConfig->setCurrentIndex(page);
}

int TDlgConf::currentPage() const { return PgcConfig->currentIndex(); }

// --- apply ---

void TDlgConf::ButApplyClick() {
    ApplyOk = true;
    // Choice 1 encrypts the posting log and needs a password. This is checked before anything is
    // stored, so a refusal leaves all settings as they were.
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
    // Reached even when the choice about the password file could not be stored; that was only
    // reported.
    if (!applyPages()) ApplyOk = false;
}

void TDlgConf::ButOKClick() {
    ButApplyClick();
    if (ApplyOk) accept();
}

void TDlgConf::ButCanselClick() { reject(); }

// Cancel comes through here as well, so place and page are remembered either way. closed_ makes a
// second call do nothing, and host_ must not be null.
void TDlgConf::FormClose() {
    if (closed_) return;
    closed_ = true;
    Cfg.Conf.Form_Top = windowPlace(*this).y();
    Cfg.Conf.Form_Left = windowPlace(*this).x();
    Cfg.ConfPageIndex = currentPage();
    host_->setTrayMenuEnabled(true);
}

void TDlgConf::closeEvent(QCloseEvent* e) {
    // QDialog turns the closing of a visible window into reject(), which arrives in done() and so
    // in FormClose.
    QDialog::closeEvent(e);
}

void TDlgConf::done(int r) {
    // Comes first, while the window still stands at the place to be remembered.
    FormClose();
    QDialog::done(r);
}
