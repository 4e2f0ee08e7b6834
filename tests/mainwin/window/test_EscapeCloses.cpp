// Esc in every window that has a close or cancel button of its own: with
// text typed into each of its boxes and the focus where the window puts it
// on opening (or in a box that takes keys of its own), one press closes the
// window. The windows that hold what the user typed keep it, in every box:
// the compose window closes only by Shift+Esc, keeping the body as the last
// one, and the feed entry dialog ignores Esc.
#include "MainWindowFixture.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTextEdit>
#include <QTest>
#include <QWebEngineView>

#include <filesystem>
#include <functional>

#include "dialogs/DialogsFixture.h"
#include "dialogs/TDlgConf.h"
#include "dialogs/TDlgEntryRSS.h"
#include "dialogs/arrange/TDlgArrange.h"
#include "dialogs/boards/TDlgBoardInfo.h"
#include "dialogs/boards/TDlgBoardlistRefresh.h"
#include "dialogs/boards/TDlgMakeBBS.h"
#include "dialogs/logutil/TDlgLogUtil.h"
#include "dialogs/look/HelpWindow.h"
#include "dialogs/look/TDlgAbout.h"
#include "dialogs/search/TDlgFind.h"
#include "dialogs/thread/TDlgAutoRenew.h"
#include "dialogs/thread/TDlgThreadProperty.h"
#include "dialogs/tools/TDlgGearConf.h"
#include "mainwin/bars/ToolBarCustomize.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/update/TDlgUpdate.h"
#include "mainwin/window/TFrmMessBox.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "posting/TDlgEditor.h"
#include "view/hiding/ZavelCfg.h"
#include "view/popup/ImagePopup.h"
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TDlgExtract.h"
#include "view/thread/TDlgKeyword.h"

namespace {

using namespace mainwintest;

class EscapeClosesTest : public MainWindowFixture {
protected:
    dialogstest::FakeHost settingsHost;
    dialogstest::NoFindHost findHost;
    // The windows' messages (a fetch that fails) are kept, not shown modally.
    dialogstest::Boxes boxes;
    void TearDown() override
    {
        if (window)
            setMessageBoxHost(window.get());
        MainWindowFixture::TearDown();
    }
};

TEST_F(EscapeClosesTest, EscClosesEveryWindowWithACloseButtonAndKeepsWhatWasTyped)
{
    writeBoardList(20);
    writeConfig();
    start();
    setMessageBoxHost(&boxes);
    Cfg.SkinPath = root.path() + "skin/";
    ensureFolder(Cfg.SkinPath);
    const std::string boardUrl = "http://127.0.0.1:9/news/";
    TCh2Board* board = TCh2Board::Create(boardUrl, "news", "", Ch2Obj->NetList[1].get());
    // A thread of its own keeps the board alive while a window's thread goes.
    TCh2Thread::Create(boardUrl + "dat/1000000009.dat", board);
    auto makeThread = [&] { return TCh2Thread::Create(boardUrl + "dat/1000000001.dat", board); };
    auto memory = [] { return std::unique_ptr<Browser>(std::make_unique<MemoryBrowser>()); };
    StringList crashers;
    const std::string lastBody = Cfg.ConfPath + "Lastedit.txt";
    // Typed as the reader types: the Latin letters key by key, the Japanese
    // as the input method hands over what it made of them.
    const QString typedKeys = QStringLiteral("draft ");
    const QString typedJapanese = QStringLiteral("書きかけの本文");
    const QString typed = typedKeys + typedJapanese;
    auto type = [&](QWidget* box) {
        QTest::keyClicks(box, typedKeys);
        QInputMethodEvent made;
        made.setCommitString(typedJapanese);
        QCoreApplication::sendEvent(box, &made);
    };
    auto body = [](QWidget* w) -> QWidget* { return static_cast<TDlgEditor*>(w)->MemEditer; };
    auto spinBox = [](const char* name) {
        return [name](QWidget* w) -> QWidget* {
            auto* popup = static_cast<ImagePopup*>(w);
            popup->setEnlarged(true);
            popup->setPinned(true);
            return w->findChild<QSpinBox*>(QLatin1String(name));
        };
    };

    auto imagePopup = [&]() -> QWidget* { return new ImagePopup(window.get()); };
    auto boardInfo = [&]() -> QWidget* {
        auto* d = new TDlgBoardInfo(nullptr, "news", boardUrl);
        d->fetch = [](BoardInfoPart, const std::string&, IncomingCharset, const std::function<bool()>&) {
            BoardInfoAnswer answer;
            answer.why = "offline";
            return answer;
        };
        return d;
    };

    const struct {
        const char* name;
        std::function<QWidget*()> open;
        // The child given the focus (null: where the window put it).
        std::function<QWidget*(QWidget*)> focus;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        bool closes = true;
        std::function<void(QWidget*)> check;  // after the press
    } windows[] = {
        // The main window's own.
        {"message window", [] { return new TFrmMessBox(nullptr, "text"); }},
        {"message window, text focused", [] { return new TFrmMessBox(nullptr, "text"); },
         [](QWidget* w) { return static_cast<TFrmMessBox*>(w)->MemText; }},
        {"update list", [] { return new TDlgUpdate(nullptr, QStringLiteral("更新"), {"a", "b"}); }},
        {"tool bar customiser", [&] { return new ToolBarCustomize(*window->Bars, *window->Commands, window.get()); }},
        // Dialogs and tools.
        {"settings", [&] {
             auto* d = new TDlgConf(nullptr, &settingsHost);
             d->FormShow();
             return d;
         }},
        {"search", [&] { return new TDlgFind(nullptr, &findHost); }},
        {"organiser", [] { return new TDlgArrange(nullptr); }},
        {"board list refresh", [] { return new TDlgBoardlistRefresh(nullptr); }},
        {"outside board wizard", [] { return new TDlgMakeBBS(nullptr, Ch2Obj->NetList[1].get()); }},
        {"board information", boardInfo},
        {"board information, its page focused", boardInfo,
         [](QWidget* w) -> QWidget* { return static_cast<TDlgBoardInfo*>(w)->CwbPic; }},
        {"thread properties", [] { return new TDlgThreadProperty(nullptr); }},
        {"auto renew", [] { return new TDlgAutoRenew(nullptr); }},
        {"external tools", [] { return new TDlgGearConf(nullptr); }},
        {"log utility", [] { return new TDlgLogUtil(nullptr, 0); }},
        {"text viewer", [] { return new HelpWindow(nullptr); }},
        {"about", [&] { return new TDlgAbout(root.path()); }},
        // Its URL and memo are typed in: Esc is not its cancel button.
        {"feed entry", [&] { return new TDlgEntryRSS(nullptr, root.path() + "rss/"); }, nullptr, Qt::NoModifier,
         false},
        // The thread viewer's.
        {"hiding settings", [&] { return new TDlgZavel(window->PaneC, makeThread(), ZavelModeSettings); }},
        {"hiding undo", [&] { return new TDlgZavel(window->PaneC, makeThread(), ZavelModeReZavel); }},
        {"hiding auto", [&] { return new TDlgZavel(window->PaneC, makeThread(), ZavelModeAuto); }},
        {"hiding query", [&] { return new TDlgZavel(window->PaneC, makeThread(), ZavelModeQuery); }},
        {"hiding threads", [&] { return new TDlgZavel(window->PaneC, board, ZavelModeThreadReZavel); }},
        {"hiding titles", [&] { return new TDlgZavel(window->PaneC, board, ZavelModeTitleAuto); }},
        {"extraction", [&] { return new TDlgExtract(nullptr, makeThread()); }},
        {"crasher list", [&] { return new TDlgBrocraList(nullptr, crashers, [] { return true; }); }},
        {"keyword window", [&] { return new TDlgKeyword(memory); }},
        // The main window owns it, as when a link opens it; the main
        // window's own Esc (the stop) is not what the key does here.
        {"image popup", imagePopup},
        {"enlarged pinned image popup, width box", imagePopup, spinBox("EdtWidth")},
        {"enlarged pinned image popup, height box", imagePopup, spinBox("EdtHeight")},
        // The compose window: Esc alone leaves it and the text as they are;
        // Shift+Esc (its close command) closes it, keeping the body.
        {"compose window, Esc", [&] { return new TDlgEditor(makeThread(), nullptr, memory); }, body,
         Qt::NoModifier, false},
        {"compose window, Shift+Esc", [&] { return new TDlgEditor(makeThread(), nullptr, memory); }, body,
         Qt::ShiftModifier, true,
         [&](QWidget*) {
             EXPECT_NE(testsupport::readFile(lastBody).find(qstringToSjis(typed)), std::string::npos)
                 << "the body is kept as the last one";
         }},
    };
    // The boxes the reader types in: line edits (an editable list's too,
    // not a number box's) and text areas, shown, enabled and writable.
    auto textBoxes = [](QWidget* window) {
        std::vector<QPointer<QWidget>> found;
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (!c->isVisible() || !c->isEnabled() || c->window() != window)
                continue;
            auto* line = qobject_cast<QLineEdit*>(c);
            auto* plain = qobject_cast<QPlainTextEdit*>(c);
            auto* rich = qobject_cast<QTextEdit*>(c);
            if ((line && !line->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(line->parentWidget())) ||
                (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly()))
                found.emplace_back(c);
        }
        return found;
    };
    auto textIn = [](const QWidget* box) {
        if (auto* line = qobject_cast<const QLineEdit*>(box))
            return line->text();
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(box))
            return plain->toPlainText();
        return qobject_cast<const QTextEdit*>(box)->toPlainText();
    };
    // A box by its name, or that of the list it is the edit line of.
    auto nameOf = [](const QWidget* box) {
        const QObject* named = box->objectName().isEmpty() && box->parent() ? box->parent() : box;
        return named->objectName().toStdString() + " (" + named->metaObject()->className() + ")";
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        std::filesystem::remove(lastBody);
        QPointer<QWidget> shown = w.open();
        ASSERT_NE(shown, nullptr);
        QWidget* focus = w.focus ? w.focus(shown) : nullptr;
        shown->show();
        shown->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown.data(), testsupport::kLiveness));
        if (!focus)
            focus = shown->focusWidget();
        // The reader types into every box, key by key, then goes back to
        // where the focus was.
        const auto boxes = textBoxes(shown);
        if (!w.closes) {
            ASSERT_FALSE(boxes.empty()) << "a window that keeps what was typed has a box to type in";
        }
        for (const QPointer<QWidget>& box : boxes) {
            SCOPED_TRACE(nameOf(box));
            box->setFocus();
            ASSERT_TRUE(pumpUntil([&] { return box && box->hasFocus(); }));
            type(box);
        }
        if (focus) {
            focus->setFocus();
            ASSERT_TRUE(pumpUntil([&] { return focus->hasFocus(); }));
        }
        QWidget* to = shown->focusWidget() ? shown->focusWidget() : shown.data();
        QTest::keyClick(to, Qt::Key_Escape, w.modifiers);
        if (w.closes) {
            EXPECT_TRUE(pumpUntil([&] { return !shown || !shown->isVisible(); }));
        } else {
            EXPECT_TRUE(shown && shown->isVisible());
            for (const QPointer<QWidget>& box : boxes)
                EXPECT_TRUE(box && textIn(box).contains(typed))
                    << (box ? nameOf(box) + " holds " + textIn(box).toStdString() : "a box went");
        }
        if (w.check)
            w.check(shown);
        if (shown && shown->isVisible())
            shown->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete shown.data();
    }
}

}  // namespace
