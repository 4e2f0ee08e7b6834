// The dialog's frame: page choice, the post-log check, Cancel, OK with the
// caller's save, passwords kept out of the data root, the page handlers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <map>
#include <thread>

#include "DialogsFixture.h"

#include "view/look/AviClip.h"
#include "dialogs/SntpQuery.h"
#include "platform/text/Sjis.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "shared/settings/SettingsTable.h"

using namespace dialogstest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Drives the settings dialog through its own widgets and click handlers, then checks what reached
// the global Cfg, the files under the temporary data root, the recorded calls to the host window
// and the message boxes. Tests that must show nothing changed take a snapshot of cells and files
// before the dialog opens and compare it afterwards. Cfg is shared by the tests, so one that
// points Cfg.Ch2Obj at its own local model sets it back to null. The time query is tried against a
// small UDP server that runs on a thread in the same process.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    // Keyed by path with the bytes as value, so comparing two of these maps shows a file added,
    // removed or altered in one step.
    std::map<std::string, std::string> out;
    std::error_code ec;
    // The error_code forms end the walk instead of throwing: a folder that does not exist gives an
    // empty map.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) out[it->path().string()] = readFile(it->path().string());
    return out;
}

// Walks the settings table itself, so a setting added there joins the comparison without a change
// here. The names look like "Main.TimeOut".
std::map<std::string, std::string> allCells() {
    std::map<std::string, std::string> out;
    for (const ConfigKey& k : configKeys()) out[std::string(k.section) + "." + k.key] = configCellText(k);
    return out;
}

}  // namespace

TEST_F(DlgConfTest, OpensOnTheGivenPageAndReopensWhereItClosed) {
    {
        auto d = open(5);
        EXPECT_EQ(d->PgcConfig->currentIndex(), 5);
        // The tree must follow the page given to open(). Page 5 is a child node, so its parent is
        // checked as well.
        QTreeWidgetItem* node = d->TreMenu->currentItem();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(0), QStringLiteral("画像"));
        ASSERT_NE(node->parent(), nullptr);
        EXPECT_EQ(node->parent()->text(0), QStringLiteral("スレッド"));
        d->ButCanselClick();
    }
    // open() without a page falls back on this saved index.
    Cfg.ConfPageIndex = 5;
    auto again = open();
    EXPECT_EQ(again->currentPage(), 5);
    // Cancel throws away edits but still remembers the page: 12 is stored although nothing was
    // applied.
    again->selectPage(12);
    again->ButCanselClick();
    EXPECT_EQ(Cfg.ConfPageIndex, 12);
    // The tray menu, turned off on opening, comes back as the last call of closing.
    EXPECT_EQ(host.calls.back(), "trayMenuOn");
}

// The inside of the dialog opens at the saved corner and closing saves that
// same corner, so it never creeps by its frame from one opening to the next.
TEST_F(DlgConfTest, ReopensAtTheSameCornerEveryTime) {
    Cfg.Conf.Form_Left = 300;
    Cfg.Conf.Form_Top = 200;
    // One opening could hide a drift. If the frame were added each time, the error would grow over
    // three rounds.
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        auto d = open();
        d->show();
        ASSERT_TRUE(testsupport::spinUntil([&] { return d->isVisible(); }));
        // Lets any move that follows the showing take place before the position is read.
        QCoreApplication::processEvents();
        // geometry() leaves the window frame out, while pos() would include it. The saved corner
        // is that of the inside.
        EXPECT_EQ(d->geometry().topLeft(), QPoint(300, 200));
        d->ButCanselClick();
        EXPECT_EQ(Cfg.Conf.Form_Left, 300);
        EXPECT_EQ(Cfg.Conf.Form_Top, 200);
    }
}

// The password check has to run before the first setting or file is written. Two harmless edits
// are made on other controls, and both must still be unapplied after OK is refused.
TEST_F(DlgConfTest, EncryptedPostLogWithoutPasswordChangesNothing) {
    auto d = open(0);
    d->ChkShowMenu->setChecked(false);
    d->MemLineCopy->setPlainText(QStringLiteral("abc"));
    d->CmbKakikomiSave->setCurrentIndex(1);
    // Spaces alone count as no password.
    d->EdtKakikomiPass->setText(QStringLiteral("   "));
    d->ButOKClick();
    EXPECT_FALSE(d->ApplyOk);
    // Result 0 together with ApplyOk false means that OK did not accept the dialog.
    EXPECT_EQ(d->result(), 0);
    // The dialog was opened on page 0 and has turned to page 6 by itself.
    EXPECT_EQ(d->currentPage(), 6);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], sj("Kakikomi.txtを「暗号化して保存する」には、パスワードを設定して下さい。"));
    EXPECT_TRUE(Cfg.Main.ShowMenu);
    EXPECT_FALSE(testsupport::fileExists(Cfg.ConfPath + "Linecopy.txt"));
}

TEST_F(DlgConfTest, CancelLeavesEveryCellAndFileUnchanged) {
    writeFile(Cfg.ConfPath + "Proxy.txt", sj("<使用しない>\r\nhost,80,u,\r\n"));
    writeFile(Cfg.ConfPath + "Linecopy.txt", "one\r\ntwo\r\n");
    // A place the dialog keeps (at 0,0 its caption would be above the
    // screen, and it moves down to show it).
    Cfg.Conf.Form_Left = 120;
    Cfg.Conf.Form_Top = 90;
    // Config.ini is written first, so that it is part of the snapshot and a later rewrite with
    // other content would show.
    ASSERT_TRUE(SaveConfig());
    // Both snapshots are taken before open(), so a change made by merely opening the dialog is
    // caught too.
    const auto cells = allCells();
    const auto files = filesUnder(root.path());
    auto d = open();
    d->EdtTimeOut->setValue(50);
    d->ChkShowMenu->setChecked(false);
    d->MemLineCopy->setPlainText(QStringLiteral("changed"));
    d->EdtProxyServ->setText(QStringLiteral("x"));
    // Adding a proxy alters the list in the dialog. Proxy.txt must not follow until the settings
    // are applied.
    d->ButProxyAddClick();
    d->CmbSort->setCurrentIndex(4);
    d->ButCanselClick();
    EXPECT_EQ(allCells(), cells);
    EXPECT_EQ(filesUnder(root.path()), files);
}

TEST_F(DlgConfTest, OkAppliesAndTheCallerSavesConfigIniAtomically) {
    ASSERT_TRUE(SaveConfig());
    // run() blocks in its own event loop, so the edits are queued beforehand. The zero timer fires
    // inside that loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TDlgConf*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->EdtTimeOut->setValue(45);
        // The box's index is not the stored value: index 2 is read back below as BarBAlign 4.
        d->CmbBarBAlign->setCurrentIndex(2);
        // The extension list is brought to one form: ".GIF" is stored as ".gif;", in lower case
        // and closed by a semicolon.
        d->EdtImageExt->setText(QStringLiteral(".GIF"));
        d->ButOKClick();
    });
    EXPECT_EQ(TDlgConf::run(nullptr, &host, 0), QDialog::Accepted);
    // SaveConfig is not called here after run(), so the new value must already be on disk when
    // run() returns.
    const std::string ini = readFile(Cfg.ConfPath + "Config.ini");
    EXPECT_NE(ini.find("TimeOut=45"), std::string::npos);
    // Written beside and renamed over: nothing else is left in the folder.
    for (const auto& e : std::filesystem::directory_iterator(Cfg.ConfPath))
        EXPECT_TRUE(e.path().filename() == "Config.ini" || e.path().filename() == "Linecopy.txt" ||
                    e.path().filename() == "Proxy.txt")
            << e.path();
    const auto applied = allCells();
    // resetSettings() clears the folder along with the rest, so the path is kept aside and put
    // back before LoadConfig() needs it.
    const std::string conf = Cfg.ConfPath;
    resetSettings();
    Cfg.ConfPath = conf;
    LoadConfig();
    // After the reset these values can come from nowhere but the file.
    EXPECT_EQ(Cfg.Main.TimeOut.get(), 45);
    EXPECT_EQ(Cfg.Frm_B.BarBAlign, 4);
    EXPECT_EQ(Cfg.HtmlHint.ImageExt, ".gif;");
    EXPECT_EQ(allCells()["Main.TimeOut"], applied.at("Main.TimeOut"));
}

TEST_F(DlgConfTest, PasswordsNeverReachAFileOfTheDataRoot) {
    // An old Proxy.txt still holds a password in its fourth field.
    writeFile(Cfg.ConfPath + "Proxy.txt", sj("<使用しない>\r\nold.host,3128,olduser,OldProxySecret9\r\n"));
    // Declared before the dialogs, so the model outlives them while Cfg.Ch2Obj points at it.
    TCh2Object model;
    Cfg.Ch2Obj = &model;
    model.SelectNet(model.NetList[0]->Name);
    auto d = open();
    // Four different secrets are typed, one per password box. Together with the one from the old
    // Proxy.txt that makes five strings to search for, and a hit names the one that leaked.
    d->EdtProxyServ->setText(QStringLiteral("proxy.local"));
    d->EdtProxyPort->setText(QStringLiteral("8080"));
    d->EdtProxyUser->setText(QStringLiteral("me"));
    d->EdtProxyPass->setText(QStringLiteral("ProxySecret1"));
    d->ButProxyAddClick();
    d->CmbKakikomiSave->setCurrentIndex(1);
    d->EdtKakikomiPass->setText(QStringLiteral("LogSecret2"));
    d->ChkMobileLogin->setChecked(true);
    d->EdtMobilePass->setText(QStringLiteral("MailSecret3"));
    d->EdtEntryID->setText(QStringLiteral("id"));
    d->EdtEntryPass->setText(QStringLiteral("AccountSecret4"));
    for (QLineEdit* e : {d->EdtProxyPass, d->EdtKakikomiPass, d->EdtMobilePass, d->EdtEntryPass})
        EXPECT_EQ(e->echoMode(), QLineEdit::Password) << e->objectName().toStdString();
    // OK applies the edits, and SaveConfig() then writes the settings as a caller would. The
    // search below therefore sees the files of both steps.
    d->ButOKClick();
    ASSERT_TRUE(d->ApplyOk);
    ASSERT_TRUE(SaveConfig());
    ASSERT_NE(d->findChild<QLabel*>(QStringLiteral("LblSecrets")), nullptr) << "the user is told";
    // The dialog is destroyed before the search, so whatever its closing writes is searched as
    // well.
    d.reset();
    // Not as written, nor as hex or base64 (no keyring here, and the user
    // did not choose the file: the passwords are kept for this run only).
    for (const auto& [path, bytes] : filesUnder(root.path()))
        for (const char* secret : {"ProxySecret1", "LogSecret2", "MailSecret3", "AccountSecret4", "OldProxySecret9"}) {
            // A password written in a simple encoding would slip past a plain search, so both
            // cases of hex and both alphabets of base64 are tried too.
            const QByteArray plain(secret);
            for (const QByteArray& form : {plain, plain.toHex(), plain.toHex().toUpper(), plain.toBase64(),
                                           plain.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)})
                EXPECT_EQ(bytes.find(form.toStdString()), std::string::npos) << form.toStdString() << " in " << path;
        }
    // Each one can still be read back from where it is kept.
    EXPECT_EQ(readFile(Cfg.ConfPath + "Proxy.txt"),
              sj("<使用しない>\r\nold.host,3128,olduser,\r\nproxy.local,8080,me,\r\n"));
    auto again = open();
    // Row 0 is the line for no proxy, so row 1 is old.host. Its password is gone from the
    // rewritten file, yet picking the line must still fill the password box.
    again->LsbProxy->setCurrentRow(1);
    again->LsbProxyClick();
    EXPECT_EQ(again->EdtProxyPass->text(), QStringLiteral("OldProxySecret9"));
    EXPECT_EQ(again->LsbProxy->currentRow(), 1);
    again->ButCanselClick();
    const std::string conf = Cfg.ConfPath;
    // The pointer to the local model is cleared before the settings are reset and loaded again
    // without it.
    Cfg.Ch2Obj = nullptr;
    resetSettings();
    Cfg.ConfPath = conf;
    LoadConfig();
    // Cfg was wiped, and the files hold no password, so LoadConfig() has to fetch these two from
    // where they are kept for this run.
    EXPECT_EQ(Cfg.Proxy.ProxyPass.get(), "ProxySecret1");
    EXPECT_EQ(Cfg.Main.KakikomiPass, "LogSecret2");
}

TEST_F(DlgConfTest, LineCopyFileFollowsTheMemo) {
    writeFile(Cfg.ConfPath + "Linecopy.txt", sj("一\r\n\r\nthree\r\n"));
    auto d = open();
    // The closing line end does not become an extra empty line, while the empty line in the middle
    // stays.
    EXPECT_EQ(d->MemLineCopy->toPlainText(), QStringLiteral("一\n\nthree"));
    d->MemLineCopy->setPlainText(QStringLiteral("a\n\nb"));
    d->ButApplyClick();
    // Each line is closed with CR LF, the last one too, so three lines give three line ends.
    EXPECT_EQ(readFile(Cfg.ConfPath + "Linecopy.txt"), "a\r\n\r\nb\r\n");
    d->MemLineCopy->clear();
    d->ButApplyClick();
    // An empty memo gives a file of no bytes, not one holding a single empty line.
    EXPECT_EQ(readFile(Cfg.ConfPath + "Linecopy.txt"), "");
}

TEST_F(DlgConfTest, ProxyListHandlers) {
    // A stored proxy that Proxy.txt does not list: its values still fill the edit boxes, but no
    // row may be selected for it.
    Cfg.Proxy.ProxyServ = "gone.host";
    Cfg.Proxy.ProxyPort = 1;
    auto d = open();
    // The line for no proxy is there even though this test wrote no Proxy.txt.
    EXPECT_EQ(d->LsbProxy->count(), 1);
    EXPECT_EQ(d->LsbProxy->item(0)->text(), QStringLiteral("<使用しない>"));
    EXPECT_EQ(d->LsbProxy->currentRow(), -1);  // the stored proxy is in no line
    EXPECT_EQ(d->EdtProxyServ->text(), QStringLiteral("gone.host"));
    d->EdtProxyServ->setText(QStringLiteral("h"));
    d->EdtProxyPort->setText(QStringLiteral("80"));
    d->EdtProxyUser->clear();
    d->EdtProxyPass->clear();
    d->ButProxyAddClick();
    // The line reads host, port, user and password. The last two are empty, but their commas stay.
    EXPECT_EQ(d->LsbProxy->item(1)->text(), QStringLiteral("h,80,,"));
    // Choosing the line for no proxy empties the server box, sets the port to 0 and locks the
    // delete button.
    d->LsbProxy->setCurrentRow(0);
    d->LsbProxyClick();
    EXPECT_FALSE(d->ButProxyDel->isEnabled());
    EXPECT_EQ(d->EdtProxyServ->text(), QString());
    EXPECT_EQ(d->EdtProxyPort->text(), QStringLiteral("0"));
    // Calling the handler directly goes past the disabled button, so the handler itself must
    // refuse to delete row 0.
    d->ButProxyDelClick();
    EXPECT_EQ(d->LsbProxy->count(), 2);
    d->LsbProxy->setCurrentRow(1);
    d->LsbProxyClick();
    EXPECT_EQ(d->EdtProxyServ->text(), QStringLiteral("h"));
    // The same call on row 1 removes the line, which shows that the refusal above depended on the
    // row.
    d->ButProxyDelClick();
    EXPECT_EQ(d->LsbProxy->count(), 1);
}

TEST_F(DlgConfTest, SystemProxyFromTheEnvironment) {
    // The variable belongs to the whole process, so it is removed again right after the click and
    // later tests do not see it.
    setenv("https_proxy", "http://user:pw@proxy.example:3128/", 1);
    auto d = open();
    // Cleared first, so that the tick found below is the work of the click.
    d->ChkProxyRead->setChecked(false);
    d->ButProxyIEClick();
    unsetenv("https_proxy");
    // The scheme, the user part and the port are cut away from the address, and the server box
    // gets the host alone.
    EXPECT_EQ(d->EdtProxyServ->text(), QStringLiteral("proxy.example"));
    EXPECT_EQ(d->EdtProxyPort->text(), QStringLiteral("3128"));
    EXPECT_TRUE(d->ChkProxyRead->isChecked());
    EXPECT_TRUE(d->ChkProxyWrite->isChecked());
}

TEST_F(DlgConfTest, TabPositionNeedsTabStyle) {
    auto d = open(2);
    d->CmbTabStyleB->setCurrentIndex(1);
    // setChecked() does not send clicked(), so the handler is called by hand, as a user's click
    // would do.
    d->ChkTabPos_B->setChecked(true);
    d->ChkTabPos_BClick();
    // With style 1 the tick is taken back and one message appears.
    EXPECT_FALSE(d->ChkTabPos_B->isChecked());
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Style 2 allows the tab position, so the tick stays and no second message comes.
    d->CmbTabStyleB->setCurrentIndex(2);
    d->ChkTabPos_B->setChecked(true);
    d->ChkTabPos_BClick();
    EXPECT_TRUE(d->ChkTabPos_B->isChecked());
    // The rule holds from the other side too: while the position is ticked, going to style 0 is
    // refused, the box returns to 2 and a second message appears.
    d->CmbTabStyleB->setCurrentIndex(0);
    d->CmbTabStyleBClick(0);
    EXPECT_EQ(d->CmbTabStyleB->currentIndex(), 2);
    EXPECT_EQ(boxes.texts.size(), 2u);
}

TEST_F(DlgConfTest, OutsideBrowserMayNotBeThisProgram) {
    auto d = open(7);
    // Setting the text is enough. The box checks itself as it changes and is empty again at once,
    // without a handler being called here.
    d->EdtExecBrowser->setText(QCoreApplication::applicationFilePath());
    EXPECT_EQ(d->EdtExecBrowser->text(), QString());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], sj("外部ブラウザにZavel2は指定出来ません。"));
    // A program merely named like ours elsewhere is someone else's.
    const std::string other = root.path() + "zavel.exe";
    writeFile(other, "x");
    // The comparison must go by the file and not by its name, or this path would be emptied too.
    d->EdtExecBrowserRSS->setText(QString::fromStdString(other));
    EXPECT_EQ(d->EdtExecBrowserRSS->text(), QString::fromStdString(other));
}

TEST_F(DlgConfTest, TitleLogoMustLieInTheSkinFolder) {
    auto d = open(4);
    // A file outside the skin folder is refused with one message.
    EXPECT_FALSE(d->titleFileChosen(QStringLiteral("/elsewhere/logo.html")));
    EXPECT_EQ(boxes.texts.size(), 1u);
    // Inside the skin folder the path is stored relative to it: the SkinPath part is cut off and
    // "abc/logo.html" remains.
    EXPECT_TRUE(d->titleFileChosen(QString::fromStdString(Cfg.SkinPath + "abc/logo.html")));
    EXPECT_EQ(d->EdtTitle->text(), QStringLiteral("abc/logo.html"));
}

TEST_F(DlgConfTest, LogSizeCountsDatFilesInUnitsOf1024000) {
    // The files lie two folders below LogPath, so the count has to descend.
    std::filesystem::create_directories(Cfg.LogPath + "host/board");
    writeFile(Cfg.LogPath + "host/board/1.dat", std::string(600000, 'a'));
    writeFile(Cfg.LogPath + "host/board/2.dat", std::string(700000, 'a'));
    // An index file beside the logs must not count. With it the sum would be 2200000 bytes and the
    // label would read 2.15.
    writeFile(Cfg.LogPath + "host/board/2.idx", std::string(900000, 'a'));
    auto d = open(0);
    d->ButNowLogSizeClick();
    // 600000 + 700000 = 1300000 bytes, and 1300000 / 1024000 = 1.2695, shown as 1.27. Units of
    // 1048576 would give 1.24.
    EXPECT_EQ(d->Label58->text(), QStringLiteral("1.27MB"));
}

TEST_F(DlgConfTest, LoginGoesToTheNetworkChosenAtApply) {
    TCh2Object model;
    Cfg.Ch2Obj = &model;
    model.SelectNet(model.NetList[0]->Name);
    auto d = open(8);
    ASSERT_GE(d->CmbBBS->count(), 2);
    EXPECT_EQ(d->CmbBBS->currentIndex(), 0);
    // Typed for the first network but never applied. Switching drops it, so the first network's
    // UserID is still empty at the end.
    d->EdtEntryID->setText(QStringLiteral("first"));
    d->CmbBBS->setCurrentIndex(1);
    d->CmbBBSChange();
    EXPECT_EQ(d->EdtEntryID->text(), QString());
    // The spaces around the ID are trimmed when it is applied.
    d->EdtEntryID->setText(QStringLiteral(" second "));
    d->ChkLogin->setChecked(true);
    d->ButApplyClick();
    EXPECT_EQ(model.NetList[0]->UserID, "");
    EXPECT_EQ(model.NetList[1]->UserID, "second");
    EXPECT_TRUE(model.NetList[1]->Login);
    Cfg.Ch2Obj = nullptr;
}

// Each choice of network shows that network's own login, ID and password;
// going back shows the first one's again, password included.
TEST_F(DlgConfTest, SwitchingNetworkShowsItsOwnLogin) {
    TCh2Object model;
    Cfg.Ch2Obj = &model;
    ASSERT_GE(model.NetList.size(), 2u);
    model.SelectNet(model.NetList[0]->Name);
    // The two networks differ in all three values, so a box left over from the other network
    // cannot pass unseen.
    model.NetList[0]->Login = true;
    model.NetList[0]->UserID = "firstId";
    model.NetList[0]->Password = "FirstPass";
    model.NetList[1]->Login = false;
    model.NetList[1]->UserID = "secondId";
    model.NetList[1]->Password = "SecondPass";
    auto d = open(8);
    struct Case {
        int index;
        bool login;
        const char* id;
        const char* password;
    };
    // The first network comes twice: its second turn shows that looking at the other one did not
    // overwrite its values.
    for (const Case c : {Case{0, true, "firstId", "FirstPass"}, Case{1, false, "secondId", "SecondPass"},
                         Case{0, true, "firstId", "FirstPass"}}) {
        SCOPED_TRACE(c.index);
        d->CmbBBS->setCurrentIndex(c.index);
        d->CmbBBSChange();
        EXPECT_EQ(d->ChkLogin->isChecked(), c.login);
        EXPECT_EQ(d->EdtEntryID->text(), QString::fromLatin1(c.id));
        EXPECT_EQ(d->EdtEntryPass->text(), QString::fromLatin1(c.password));
    }
    Cfg.Ch2Obj = nullptr;
}

// Opening the dialog drops pane A's favourites and store trees (they are
// built again when their page is shown), and turns the tray menu off.
TEST_F(DlgConfTest, OpeningDropsTheFavouritesTrees) {
    auto d = open();
    // Searched for anywhere in the record, so the order of the calls and others between them do
    // not matter here.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "emptyBookmarks"), host.calls.end());
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "trayMenuOff"), host.calls.end());
}

// Apply hands the tray box's choice to the window as it is: -1 for a text
// that is none of the three items.
TEST_F(DlgConfTest, TrayChoiceReachesTheWindow) {
    struct Case {
        const char* what;
        std::function<void(TDlgConf&)> choose;
        int mode;
    };
    const std::vector<Case> cases = {
        {"never", [](TDlgConf& d) { d.CmbTray->setCurrentIndex(0); }, 0},
        {"on minimising only", [](TDlgConf& d) { d.CmbTray->setCurrentIndex(1); }, 1},
        {"always", [](TDlgConf& d) { d.CmbTray->setCurrentIndex(2); }, 2},
        {"typed text", [](TDlgConf& d) { d.CmbTray->setEditText(QStringLiteral("abc")); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -2, so if Apply failed to call the window, the value would stay and the
        // comparison would fail.
        host.trayMode = -2;
        // A new dialog for each case, so the typed text or index of one does not carry over to the
        // next.
        auto d = open(13);
        c.choose(*d);
        d->ButApplyClick();
        ASSERT_TRUE(d->ApplyOk);
        // The same number goes both into the settings and to the window.
        EXPECT_EQ(Cfg.Main.Tray, c.mode);
        EXPECT_EQ(host.trayMode, c.mode);
    }
}

namespace {
// A time server on 127.0.0.1 that answers one query as a server whose clock
// is ahead by offset seconds, or never answers.
class LocalSntpServer {
public:
    // The address is zeroed, so the port asked for is 0 and the system picks a free one, which
    // getsockname() then reads back. Binding comes before the thread starts: a query sent right
    // after construction waits in the socket instead of being refused.
    explicit LocalSntpServer(double offset, bool answer = true) : offset_(offset), answer_(answer) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because serve() reads the members set above.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread uses this object's members, so it has to be joined before they go, and destroying
    // a std::thread that is still joinable would end the program.
    ~LocalSntpServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    std::atomic<int> queries{0};

private:
    // Handles a single datagram and then ends, so a server object is good for one query.
    void serve() {
        // 48 bytes is the length of the basic NTP header, without extensions.
        unsigned char in[48];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // Three seconds at most for a query to arrive, so the thread ends even if none is sent.
        timeval tv{3, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // A time-out or an error gives -1 and a short packet gives less than 48. Both leave
        // without a reply.
        if (::recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len) < 48) return;
        ++queries;
        // The silent server has taken the query, so the port is open and the client can end by its
        // own time-out alone.
        if (!answer_) return;
        unsigned char out[48] = {};
        // 0x24 is 00 100 100 in bits: leap indicator 0, version 4, mode 4.
        out[0] = 0x24;  // version 4, server
        // Stratum 2. A 0 here would mark the reply as one that carries no usable time.
        out[1] = 2;
        // The client's transmit time, bytes 40 to 47 of the query, goes back as the originate time
        // in bytes 24 to 31. A client uses it to match a reply to its question.
        std::memcpy(out + 24, in + 40, 8);
        // NTP counts seconds from 1900 and the system clock from 1970. The two lie 2208988800
        // seconds apart.
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() +
                           2208988800.0 + offset_;
        // Receive time at 32 and transmit time at 40 get the same value, as if the server had
        // spent no time on the answer.
        for (int at : {32, 40}) {
            const auto sec = static_cast<uint32_t>(now);
            // The fraction is counted in units of 1/2^32 second: half a second becomes 2147483648.
            const auto frac = static_cast<uint32_t>((now - sec) * 4294967296.0);
            // Network byte order: i = 0 shifts by 24 and writes the highest byte first.
            for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(sec >> (24 - 8 * i));
            for (int i = 0; i < 4; ++i) out[at + 4 + i] = static_cast<unsigned char>(frac >> (24 - 8 * i));
        }
        ::sendto(fd_, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    double offset_;
    bool answer_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};
}  // namespace

TEST(SntpQuery, ReportsTheServersOffset) {
    LocalSntpServer server(120.0);
    // The steady clock, so that an adjustment of the system time during the test does not distort
    // the measured round trip.
    const auto start = std::chrono::steady_clock::now();
    const SntpResult r = querySntp("127.0.0.1", server.port(), testsupport::kLiveness);
    const double roundTrip = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.ok) << r.error;
    // The server reads its clock somewhere between the question and the
    // answer: the offset is off by at most half the round trip, however long
    // a busy machine made it (and a little for the packet's rounding).
    EXPECT_NEAR(r.offsetSeconds, 120.0, roundTrip / 2 + 0.001);
}

TEST(SntpQuery, ASilentServerEndsAtTheTimeOut) {
    // It receives the query and says nothing. With no listener at all the query could fail early
    // as refused, and the time-out would not be tested.
    LocalSntpServer server(0, false);
    const auto start = std::chrono::steady_clock::now();
    const SntpResult r = querySntp("127.0.0.1", server.port(), 300);
    EXPECT_FALSE(r.ok);
    // Its own time-out ended it; how soon after that is the machine's business.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The upper bound is loose on purpose and merely tells a late return from a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testsupport::kLiveness));
    EXPECT_FALSE(r.error.empty());
    // Said as every network failure is: Japanese first, the detail after.
    EXPECT_EQ(r.kind, HttpError::ReadTimeout);
    EXPECT_EQ(sjisToUtf8(sntpResultText("127.0.0.1", r)), "時刻を取得できませんでした: 時刻サーバーの応答が時間切れになりました");
}

// Every failure of the query is the program's own finding: told in Japanese
// alone, with no English detail in brackets.
TEST(SntpQuery, FailuresAreToldInJapaneseAlone) {
    // A port of 127.0.0.1 where nothing listens: taken, then let go.
    uint16_t closedPort = 0;
    {
        // Binding to port 0 yields a number that was free a moment ago. Once the socket is closed,
        // a datagram sent there finds no listener.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        ::close(fd);
    }
    LocalSntpServer silent(0, false);
    const struct {
        const char* what;
        std::string host;
        uint16_t port;
        const char* text;
    } cases[] = {
        {"no server named", "", 123, "時刻を取得できませんでした: 時刻サーバーが指定されていません"},
        {"nothing listens", "127.0.0.1", closedPort, "時刻を取得できませんでした: その宛先では時刻サーバーが応答しません"},
        {"no answer", "127.0.0.1", silent.port(), "時刻を取得できませんでした: 時刻サーバーの応答が時間切れになりました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The silent server makes the last case wait out these 1500 ms.
        const SntpResult r = querySntp(c.host, c.port, 1500);
        EXPECT_FALSE(r.ok);
        const std::string text = sjisToUtf8(sntpResultText(c.host, r));
        EXPECT_EQ(text, c.text);
        // Brackets and Latin letters are looked for separately, so the reason stays clear even
        // when an expected text in the table is changed.
        EXPECT_EQ(text.find_first_of("()ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
    }
}

TEST_F(DlgConfTest, ClockButtonReportsWithoutBlockingTheDialog) {
    auto d = open(10);
    // Without a server name the report comes at once, in the memo.
    d->EdtNTPServer->clear();
    d->ButSetTimeClick();
    EXPECT_EQ(d->Memo->toPlainText(), QStringLiteral("SNTPサーバーを指定して下さい。"));
    // The dialog's button asks the standard port; the query itself is
    // checked against a local server above. An address that answers nothing
    // on the standard port still gives a report, off the main thread.
    d->EdtNTPServer->setText(QStringLiteral("127.0.0.1"));
    d->ButSetTimeClick();
    // Still disabled when the handler has returned: the query is under way, and a second one
    // cannot be started by the button.
    EXPECT_FALSE(d->ButSetTime->isEnabled());
    // Events have to be processed while waiting, or the result of the query could not reach the
    // dialog.
    EXPECT_TRUE(testsupport::spinUntil([&] { return d->ButSetTime->isEnabled(); }));
    // Just the beginning is compared, because the reason after it depends on how the machine
    // treats the port.
    EXPECT_TRUE(d->Memo->toPlainText().startsWith(QStringLiteral("時刻を取得できませんでした")))
        << d->Memo->toPlainText().toStdString();
}

TEST_F(DlgConfTest, HintMemoShowsTheHintUnderTheMouse) {
    auto d = open(0);
    QEvent enter(QEvent::Enter);
    // The event is sent straight to the control, so no real pointer and no visible window are
    // needed.
    QApplication::sendEvent(d->ChkShowMenu, &enter);
    EXPECT_TRUE(d->Memo->toPlainText().startsWith(QStringLiteral("再表示する際")));
    // The page itself has no hint, so entering it must empty the memo and not leave the last hint
    // standing.
    QApplication::sendEvent(d->PgcConfig->widget(0), &enter);
    EXPECT_EQ(d->Memo->toPlainText(), QString());
    EXPECT_EQ(d->Memo->palette().color(QPalette::Base), d->palette().color(QPalette::Button))
        << "the memo is a note on the button face, not an edit";
}

TEST_F(DlgConfTest, CategoryRowsAreFivePixelsTallerThanTheTreesOwn) {
    auto d = open();
    // A plain tree with the same font and indentation supplies the natural row height on this
    // machine, so the test does not depend on a fixed number of pixels.
    QTreeWidget plain;
    plain.setFont(d->TreMenu->font());
    plain.setIndentation(30);
    plain.addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("基本設定"))));
    const int base = plain.sizeHintForRow(0);
    // An unusable row would be reported as -1, and the comparison below would then mean nothing.
    ASSERT_GT(base, 0);
    QTreeWidgetItem* top = d->TreMenu->topLevelItem(0);
    QTreeWidgetItem* child = d->TreMenu->topLevelItem(3)->child(1);  // "画像", under "スレッド"
    ASSERT_NE(child, nullptr);
    // A top node and a child are both measured, so the extra height is shown to hold on both
    // levels.
    for (QTreeWidgetItem* node : {top, child}) EXPECT_EQ(node->sizeHint(0).height(), base + 5);
}

namespace {

// A mouse move with no button, sent to the deepest widget at pos the way the
// window system sends it; the application passes it up to the nearest widget
// that tracks the mouse.
void moveMouse(QWidget* w, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() returns after the event has been handled, so the memo can be read on the next
    // line.
    QApplication::sendEvent(w, &move);
}

// A point of w where none of its children lies.
QPoint bareSpot(QWidget* w) {
    // childAt() finds visible children, so w has to be shown and laid out first. Every second
    // pixel is tried.
    for (int y = 1; y < w->height(); y += 2)
        for (int x = 1; x < w->width(); x += 2)
            if (!w->childAt(x, y)) return {x, y};
    // Nothing free was found. Callers check for a negative x before they use the point.
    return {-1, -1};
}

}  // namespace

TEST_F(DlgConfTest, HintMemoFollowsTheMouseOffTheTree) {
    auto d = open(0);
    d->show();
    // The layout has to be finished before bare spots are looked for, or the children would not be
    // in their final places.
    QCoreApplication::processEvents();
    const QString nodeText = d->TreMenu->currentItem()->text(0);
    QWidget* page = d->PgcConfig->currentWidget();
    const QPoint pageSpot = bareSpot(page);
    const QPoint formSpot = bareSpot(d.get());
    ASSERT_GE(pageSpot.x(), 0);
    ASSERT_GE(formSpot.x(), 0);
    QCheckBox* plain = nullptr;  // a control of the page that has no hint
    // Takes the last check box without a tool tip. The name is required so that it is one the
    // dialog named itself.
    for (QCheckBox* c : page->findChildren<QCheckBox*>())
        if (c->toolTip().isEmpty() && !c->objectName().isEmpty()) plain = c;
    ASSERT_NE(plain, nullptr);

    struct Case {
        const char* where;
        QWidget* target;
        QPoint pos;
        bool showsEmpty;  // false: the memo keeps the tree's text
    };
    const Case cases[] = {
        {"the page's bare face", page, pageSpot, true},
        {"the dialog's own face", d.get(), formSpot, true},
        {"a control of its own without a hint", plain, QPoint(2, 2), false},
    };
    // Each case starts from the tree's text, so what the memo shows afterwards comes from that
    // single move.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        moveMouse(d->TreMenu->viewport(), QPoint(5, 5));
        ASSERT_EQ(d->Memo->toPlainText(), nodeText);
        moveMouse(c.target, c.pos);
        EXPECT_EQ(d->Memo->toPlainText(), c.showsEmpty ? QString() : nodeText);
    }
    // Back from a hint-less control over the page's face, and onto a control with a hint.
    moveMouse(page, pageSpot);
    EXPECT_EQ(d->Memo->toPlainText(), QString());
    moveMouse(d->ChkShowMenu, QPoint(2, 2));
    EXPECT_TRUE(d->Memo->toPlainText().startsWith(QStringLiteral("再表示する際")));
}

// A page chosen in the tree, by a click or by a key, is what the memo
// speaks of at once, before the pointer moves again.
TEST_F(DlgConfTest, HintMemoSpeaksOfThePageShown) {
    auto d = open(0);
    d->show();
    QCoreApplication::processEvents();
    moveMouse(d->TreMenu->viewport(), QPoint(5, 5));
    ASSERT_EQ(d->Memo->toPlainText(), d->TreMenu->topLevelItem(0)->text(0));
    // A click on another node: the tree changes page as the button goes down.
    QTreeWidgetItem* third = d->TreMenu->topLevelItem(2);
    // The rectangle is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the tree.
    const QPoint onThird = d->TreMenu->visualItemRect(third).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(onThird), d->TreMenu->viewport()->mapToGlobal(QPointF(onThird)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d->TreMenu->viewport(), &press);
    // The release completes the click, so the tree is not left with a button held down when the
    // key arrives.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(onThird),
                        d->TreMenu->viewport()->mapToGlobal(QPointF(onThird)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(d->TreMenu->viewport(), &release);
    // A node carries the number of its page in UserRole, and the page shown must be that of the
    // node clicked.
    ASSERT_EQ(d->PgcConfig->currentIndex(), third->data(0, Qt::UserRole).toInt());
    EXPECT_EQ(d->Memo->toPlainText(), third->text(0));
    // A key in the tree.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // Key_Up moves from the third top node to the second, which must be the row directly above it.
    QApplication::sendEvent(d->TreMenu, &up);
    // No mouse move was sent since the click, so the memo's new text can come from the change of
    // node alone.
    QTreeWidgetItem* second = d->TreMenu->topLevelItem(1);
    ASSERT_EQ(d->TreMenu->currentItem(), second);
    EXPECT_EQ(d->Memo->toPlainText(), second->text(0));
}

TEST_F(DlgConfTest, EveryPageHeaderIsALoweredStripInTheButtonShadowColour) {
    auto d = open();
    d->show();
    for (int page = 0; page < TDlgConf::kPageCount; ++page) {
        SCOPED_TRACE(page);
        d->selectPage(page);
        // Gives the newly shown page its layout before its header is painted into an image.
        QCoreApplication::processEvents();
        QWidget* sheet = d->PgcConfig->currentWidget();
        auto* header = sheet->findChild<QFrame*>(QStringLiteral("PnlHeader"));
        ASSERT_NE(header, nullptr);
        const QImage picture = header->grab().toImage();
        // Makes sure the points sampled below, 3 pixels from the left and 4 from the right, lie
        // inside the picture and well apart.
        ASSERT_GT(picture.width(), 20);
        ASSERT_GT(picture.height(), 4);
        // Taken a few pixels in, to stay clear of the border, and at half the height.
        const QColor left = picture.pixelColor(3, picture.height() / 2);
        const QColor shadow = header->palette().color(QPalette::Dark);
        // The differences of red, green and blue are added up. A sum of 12 leaves about 4 per
        // channel for the band's shading.
        EXPECT_LE(std::abs(left.red() - shadow.red()) + std::abs(left.green() - shadow.green()) +
                      std::abs(left.blue() - shadow.blue()),
                  12)
            << left.name().toStdString() << " vs " << shadow.name().toStdString();
        // The band lightens to the right.
        EXPECT_GT(picture.pixelColor(picture.width() - 4, picture.height() / 2).lightness(), left.lightness());
        auto* title = header->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->font().bold());
    }
    d->ButCanselClick();
}

namespace {
// Records the panel texts in the order they arrive and ignores progress and gauge colour, so a
// test can read the last message.
struct StatusLines : StatusBarSink {
    std::vector<std::string> texts;
    void setPanelText(int, const std::string& text) override { texts.push_back(text); }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
};
}  // namespace

namespace {
// The label and button texts of w that are English alone: a word of Latin
// letters with lower case in it and no Japanese beside it ("Start",
// "close"); names such as "OK", "AVI" or "Zavel2" pass.
QStringList englishTextsOf(const QWidget* w) {
    QStringList texts;
    for (const QLabel* l : w->findChildren<QLabel*>()) texts << l->text();
    // QAbstractButton takes in check boxes and radio buttons as well as push buttons.
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>()) texts << b->text();
    QStringList english;
    // A run of Latin letters with at least one in lower case: "OK" gives no match, and "Zavel2"
    // gives "Zavel", which is let through below.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*"));
    for (const QString& t : texts) {
        // One character from U+3000 up makes the text Japanese. The full-width colon lies in that
        // range but is left out, so "Start：" still counts as English.
        const bool japanese = std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x3000 && c != u'：'; });
        if (japanese) continue;
        for (auto m = word.globalMatch(t); m.hasNext();) {
            const QString found = m.next().captured();
            // Matches of one or two letters are passed over, such as a short unit.
            if (found.size() > 2 && found != QStringLiteral("Zavel")) {
                english << t;
                // One match is enough, so a text is listed once however many English words it has.
                break;
            }
        }
    }
    return english;
}
}  // namespace

TEST_F(DlgConfTest, TheBasicPageSpeaksJapanese) {
    auto d = open(0);
    // The texts are joined into one string, so a failure prints the offending labels and not just
    // their number.
    EXPECT_EQ(englishTextsOf(d->PgcConfig->widget(0)).join(u'|').toStdString(), "");
}

TEST_F(DlgConfTest, AnimationPreviewPlaysTheNamedClipOrSaysItIsMissing) {
    StatusLines status;
    // The sink is global and points at a local object, so it is taken away again at the end of the
    // test.
    setStatusBarSink(&status);
    auto d = open(0);
    auto* start = d->findChild<QPushButton*>(QStringLiteral("ButAnimeStart"));
    auto* stop = d->findChild<QPushButton*>(QStringLiteral("ButAnimeStop"));
    auto* preview = d->findChild<AviClipPlayer*>(QStringLiteral("AnmAviPreview"));
    ASSERT_TRUE(start && stop && preview);
    // A name that leads to no file: the start button must report it in the status bar and leave
    // the preview still.
    d->EdtAviFile->setText(QStringLiteral("/no/such.avi"));
    start->click();
    ASSERT_FALSE(status.texts.empty());
    EXPECT_NE(sjisToQString(status.texts.back()).indexOf(QStringLiteral("ファイルがありません")), -1);
    EXPECT_FALSE(preview->playing());

    const std::string clip = root.file("busy.avi");
    // The file exists but holds four bytes and no frames, so the test checks which file the
    // preview took and not whether it plays.
    testsupport::writeFile(clip, "RIFF");
    d->EdtAviFile->setText(QString::fromStdString(clip));
    start->click();
    EXPECT_EQ(preview->file(), QString::fromStdString(clip));
    stop->click();
    // Stopping must leave the player idle, whatever came of the start.
    EXPECT_FALSE(preview->playing());
    setStatusBarSink(nullptr);
}
