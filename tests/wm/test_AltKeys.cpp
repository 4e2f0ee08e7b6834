// Alt held with a letter, pressed through the X server as a reader presses
// it, types nothing into the program's text boxes: the compose window's
// body, title, name and mail, the thread's find bar, the thread-list find
// box, the address box, the thread memo, and the boxes of the search,
// extraction, settings, feed entry and thread properties dialogs. Plain
// letters still type, the layout's third level (AltGr) still types, and an
// Alt key that is a shortcut of the window still runs it.
#include "MainWindowUnderWm.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>

#include "WmSupport.h"
#include "dialogs/DialogsFixture.h"
#include "dialogs/TDlgEntryRSS.h"
#include "dialogs/search/TDlgFind.h"
#include "dialogs/thread/TDlgThreadProperty.h"
#include "mainwin/bars/UrlBar.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/commands/WindowKeys.h"
#include "mainwin/panes/TFrmB.h"
#include "model/ModelFixture.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "posting/TDlgEditor.h"
#include "view/find/FindBar.h"
#include "view/thread/TDlgExtract.h"
#include "view/thread/TFrmC.h"
#include "view/thread/ThreadMemoPanel.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

QString textOf(QWidget* box)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
        return memo->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    return QStringLiteral("(not a text box)");
}

// The box, or the line edit inside it, has the keyboard focus.
bool focused(QWidget* box)
{
    QWidget* f = QApplication::focusWidget();
    return f && (f == box || box->isAncestorOf(f));
}

// Clicks into the box as a reader does and waits for it to take the keys.
bool clickInto(QWidget* box)
{
    if (!wmtest::clickAt(box->mapToGlobal(box->rect().center())))
        return false;
    return waitFor([&] { return focused(box) && box->window()->isActiveWindow(); });
}

// Presses each key, then "z": once the z is in, every key before it has
// been handled. The box's text is what the keys typed.
QString typed(QWidget* box, const QStringList& keys)
{
    const auto zs = [box] { return textOf(box).count(QLatin1Char('z')); };
    const qsizetype before = zs();
    for (const QString& key : keys)
        if (!xdo({QStringLiteral("key"), key}))
            return QStringLiteral("(xdotool failed on %1)").arg(key);
    if (!xdo({QStringLiteral("key"), QStringLiteral("z")}) || !waitFor([&] { return zs() > before; }))
        return textOf(box) + QStringLiteral("(no z)");
    return textOf(box);
}

void clear(QWidget* box)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
        memo->clear();
    else if (auto* line = qobject_cast<QLineEdit*>(box))
        line->clear();
    else if (auto* combo = qobject_cast<QComboBox*>(box))
        combo->setEditText(QString());
}

// The reader reaching for menus of another window: Alt with letters, with
// Shift, with a digit.
const QStringList kAltKeys = {QStringLiteral("alt+l"), QStringLiteral("alt+t"), QStringLiteral("alt+f"),
                              QStringLiteral("alt+q"), QStringLiteral("alt+shift+x"), QStringLiteral("alt+2")};

class AltKeysInComposeUnderWm : public modeltest::WindowsFixture {
protected:
    void SetUp() override
    {
        if (!wmtest::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        WindowsFixture::SetUp();
        Cfg.Editer.Form_Left = 200;
        Cfg.Editer.Form_Top = 150;
        Cfg.Editer.Form_Width = 640;
        Cfg.Editer.Form_Height = 480;
    }
};

TEST_F(AltKeysInComposeUnderWm, AltWithALetterTypesNothingInAnyBox)
{
    // A new-thread window: its title box is writable.
    QPointer<TDlgEditor> w =
        new TDlgEditor(thread->Board, nullptr, [] { return std::make_unique<MemoryBrowser>(); });
    w->show();
    ASSERT_TRUE(wmtest::waitFramed(*w));
    struct Box {
        const char* name;
        QWidget* box;
    } boxes[] = {
        {"body", w->MemEditer},
        {"title", w->EdtThreadName},
        {"name", w->CmbName},
        {"mail", w->CmbMail},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        clear(b.box);
        ASSERT_TRUE(clickInto(b.box));
        EXPECT_EQ(typed(b.box, kAltKeys + QStringList{QStringLiteral("a"), QStringLiteral("shift+b")}).toStdString(),
                  "aBz");
        EXPECT_FALSE(w->rolledUp());
    }
    EXPECT_EQ(w->bodyText(), "aBz") << "nothing of the Alt keys goes into the post";
    delete w.data();
}

// A layout whose third level is reached with AltGr (German: AltGr+Q is @):
// AltGr is no Alt, and its characters type.
TEST_F(AltKeysInComposeUnderWm, AltGrStillTypesItsCharacters)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        GTEST_SKIP() << "setxkbmap is not installed (scripts/deps.sh installs it)";
    auto layout = [](const char* name) {
        QProcess p;
        p.start(QStringLiteral("setxkbmap"), {QString::fromLatin1(name)});
        return p.waitForFinished(wmtest::kWait) && p.exitCode() == 0;
    };
    // The display's layout comes back for the tests after this one, however
    // this one ends.
    struct Restore {
        decltype(layout)& set;
        ~Restore() { set("us"); }
    } restore{layout};
    ASSERT_TRUE(layout("de"));
    QPointer<TDlgEditor> w =
        new TDlgEditor(thread->Board, nullptr, [] { return std::make_unique<MemoryBrowser>(); });
    w->show();
    ASSERT_TRUE(wmtest::waitFramed(*w));
    for (QWidget* box : std::initializer_list<QWidget*>{w->MemEditer, w->CmbName}) {
        SCOPED_TRACE(box == w->MemEditer ? "body" : "name");
        clear(box);
        ASSERT_TRUE(clickInto(box));
        // The keymap is the new one once AltGr+Q gives its @.
        EXPECT_TRUE(xdo({QStringLiteral("keydown"), QStringLiteral("ISO_Level3_Shift")}) &&
                    xdo({QStringLiteral("key"), QStringLiteral("q")}) &&
                    xdo({QStringLiteral("keyup"), QStringLiteral("ISO_Level3_Shift")}));
        EXPECT_EQ(typed(box, {QStringLiteral("alt+q")}).toStdString(), "@z");
    }
    delete w.data();
}

// The boxes of the other windows, the settings dialog's among them: every
// text box of the program is kept alike.
TEST_F(AltKeysInComposeUnderWm, AltWithALetterTypesNothingInTheDialogsBoxes)
{
    dialogstest::FakeHost settingsHost;
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        // The boxes to type in, found once the window is made.
        std::function<std::vector<QWidget*>(QWidget*)> boxes;
    } windows[] = {
        {"extraction", [this] { return new TDlgExtract(nullptr, thread); },
         [](QWidget* w) {
             auto* d = static_cast<TDlgExtract*>(w);
             return std::vector<QWidget*>{d->CmbName, d->CmbID, d->EdtText};
         }},
        {"settings",
         [&] {
             auto* d = new TDlgConf(nullptr, &settingsHost);
             d->FormShow();
             return d;
         },
         [](QWidget* w) {
             auto* d = static_cast<TDlgConf*>(w);
             return std::vector<QWidget*>{d->MemLineCopy, d->EdtHandleName, d->EdtTitle};
         }},
        {"feed entry", [this] { return new TDlgEntryRSS(nullptr, root.path() + "rss/"); },
         [](QWidget* w) {
             auto* d = static_cast<TDlgEntryRSS*>(w);
             return std::vector<QWidget*>{d->EdiUrl, d->EdtMemo};
         }},
        {"thread properties", [] { return new TDlgThreadProperty(nullptr); },
         [](QWidget* w) { return std::vector<QWidget*>{static_cast<TDlgThreadProperty*>(w)->EdtThreadSubCaption}; }},
    };
    for (const Window& win : windows) {
        SCOPED_TRACE(win.name);
        QPointer<QWidget> w = win.open();
        w->show();
        ASSERT_TRUE(wmtest::waitFramed(*w));
        for (QWidget* box : win.boxes(w)) {
            SCOPED_TRACE(box->objectName().toStdString());
            // The settings dialog shows one page at a time: the box's.
            if (auto* conf = qobject_cast<TDlgConf*>(w.data()))
                for (int i = 0; i < conf->PgcConfig->count(); ++i)
                    if (conf->PgcConfig->widget(i)->isAncestorOf(box))
                        conf->PgcConfig->setCurrentIndex(i);
            ASSERT_TRUE(waitFor([&] { return box->isVisible(); }));
            clear(box);
            ASSERT_TRUE(clickInto(box));
            EXPECT_EQ(typed(box, kAltKeys + QStringList{QStringLiteral("a")}).toStdString(), "az");
        }
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class AltKeysInMainWindowUnderWm : public wmtest::MainWindowUnderWm {};

// Counts the menus shown while it lives.
class MenusShown : public QObject {
public:
    MenusShown() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<QMenu*>(o))
            ++count;
        return false;
    }
};

// The main window's menus take Alt with their letters; any other Alt key
// types nothing into its boxes, nor into the search dialog's.
TEST_F(AltKeysInMainWindowUnderWm, AltWithALetterTypesNothingInTheSearchBoxes)
{
    // Letters that open none of the main window's menus, and that nothing
    // else of the window holds: a menu opened by one of them would take the
    // keys after it, and the box would be tested on fewer keys than listed.
    const QStringList keys = {QStringLiteral("alt+q"), QStringLiteral("alt+y"), QStringLiteral("alt+j"),
                              QStringLiteral("alt+shift+y"), QStringLiteral("alt+3")};
    for (const QString& key : keys)
        ASSERT_EQ(windowKeyHolder(*window, *window->Commands, QKeySequence(key)), "") << key.toStdString();
    ASSERT_NE(window->PaneC->TlbFind, nullptr);
    window->PaneC->TlbFind->show();
    // The thread memo, opened by its key.
    ASSERT_TRUE(clickInto(window->UrlBox->CmbURL));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+m")}));
    ASSERT_TRUE(waitFor([&] { return window->PaneC->memoPanelShowing(); }));
    struct Box {
        const char* name;
        QWidget* box;
    } boxes[] = {
        {"find bar", window->PaneC->TlbFind->CmbFind},
        {"thread-list find box", window->PaneB->CmbFind},
        {"address box", window->UrlBox->CmbURL},
        {"thread memo", window->PaneC->PnlThMemo->MemThMemo},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        ASSERT_TRUE(waitFor([&] { return b.box->isVisible(); }));
        clear(b.box);
        ASSERT_TRUE(clickInto(b.box));
        {
            MenusShown menus;
            EXPECT_EQ(typed(b.box, keys + QStringList{QStringLiteral("a")}).toStdString(), "az");
            EXPECT_EQ(menus.count, 0) << "a menu opened";
        }
        // A letter of a menu opens it, and types nothing either.
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+t")}));
        EXPECT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        ASSERT_TRUE(clickInto(b.box));
        EXPECT_EQ(typed(b.box, {}).toStdString(), "azz");
    }

    // The search dialog, opened by its keys.
    ASSERT_TRUE(clickInto(window->UrlBox->CmbURL));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("shift+ctrl+f")}));
    TDlgFind* dlg = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TDlgFind*>(top); d && d->isVisible())
                dlg = d;
        return dlg && wmtest::framed(*dlg);
    }));
    clear(dlg->CmbFindText);
    ASSERT_TRUE(clickInto(dlg->CmbFindText));
    MenusShown menus;
    EXPECT_EQ(typed(dlg->CmbFindText, keys + QStringList{QStringLiteral("a")}).toStdString(), "az");
    EXPECT_EQ(menus.count, 0) << "a menu opened";
    dlg->close();
}

}  // namespace

namespace {

class BoardTabKeysUnderWm : public mainwintest::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!wmtest::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        MainWindowFixture::SetUp();
    }
};

// A board named with "&" restored to its tab holds no key of its name: Alt
// with the letter after the "&", pressed through the X server, runs the
// command the key file gives it and opens no menu.
TEST_F(BoardTabKeysUnderWm, AltWithTheLetterAfterABoardsAmpersandRunsItsCommand)
{
    writeBoardList(20);
    writeConfig("Form_Left=60\r\nForm_Top=60\r\nForm_Width=1200\r\nForm_Height=800\r\n"
                "OnLine=0\r\nStartTabRestore=1\r\n");
    testsupport::writeFile(mainNetFile("board.txt"),
                           testsupport::readFile(mainNetFile("board.txt")) + "Q&A\thttp://127.0.0.1:9/qa/\r\n");
    testsupport::writeFile(conf("HistoryBoard.txt"), "http://127.0.0.1:9/qa/\r\n");
    testsupport::writeFile(conf("HistoryThread.txt"), "");
    const uint16_t altA = kShortCutAlt | 'A';
    testsupport::writeFile(conf("ShortCut.ini"), "ActShowDockFixed=" + std::to_string(altA) + "\r\n");
    mainwintest::BoxAnswerer ok(QMessageBox::Ok);
    start();
    ASSERT_TRUE(wmtest::waitFramed(*window));
    QTabWidget* tabs = window->PaneB->Pgc;
    int at = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->windowTitle() == QStringLiteral("Q&A"))
            at = i;
    ASSERT_GE(at, 0) << "the board's tab came back";
    tabs->setCurrentIndex(at);
    ASSERT_TRUE(clickInto(window->UrlBox->CmbURL));
    QAction* a = window->Commands->action("ActShowDockFixed");
    const bool before = a->isChecked();
    MenusShown menus;
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+a")}));
    EXPECT_TRUE(waitFor([&] { return a->isChecked() != before; })) << "Alt+A did not run the command";
    EXPECT_EQ(menus.count, 0) << "a menu opened";
}

}  // namespace
