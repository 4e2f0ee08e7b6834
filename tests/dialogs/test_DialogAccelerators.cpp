// Every dialog and tool window: no two controls one Alt press could reach
// share their letter, and each letter a caption shows is reached by Alt and
// that letter.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>

#include "DialogsFixture.h"
#include "dialogs/TDlgConf.h"
#include "dialogs/TDlgEntryRSS.h"
#include "dialogs/arrange/TDlgArrange.h"
#include "dialogs/boards/TDlgBoardInfo.h"
#include "dialogs/boards/TDlgBoardlistRefresh.h"
#include "dialogs/boards/TDlgKakoStore.h"
#include "dialogs/boards/TDlgMakeBBS.h"
#include "dialogs/look/HelpWindow.h"
#include "dialogs/look/TDlgAbout.h"
#include "dialogs/search/TDlgFind.h"
#include "dialogs/thread/TDlgAutoRenew.h"
#include "dialogs/thread/TDlgThreadProperty.h"
#include "dialogs/tools/TDlgGearConf.h"
#include "model/ModelFixture.h"
#include "support/Accelerators.h"

namespace {

// Each window is built by a factory in a table, handed to acceleratorFaultsWhenShown, and every
// string that comes back becomes one test failure. The two hosts are fixture members because the
// settings and search windows receive their addresses, and fixture members outlive the windows,
// which are destroyed inside the test body.
class DialogAcceleratorsTest : public modeltest::ModelFixture {
protected:
    dialogstest::FakeHost settingsHost;
    dialogstest::NoFindHost findHost;
};

// Nothing is fetched: the windows that fetch on showing are handed a
// fetch that fails at once.
TEST_F(DialogAcceleratorsTest, NoWindowSharesALetterAndEveryLetterShownWorks)
{
    makeModel();
    Cfg.SkinPath = root.path() + "skin/";
    ensureFolder(Cfg.SkinPath);
    // The address is on the loopback interface, so a request that slipped past the replaced
    // fetches would still not leave the machine.
    const std::string board = "http://127.0.0.1:9/news/";
    // The factories run only when the loop calls open, so one window exists at a time. They
    // capture by reference, which holds because the table is used up before board and the fixture
    // go away.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open;
    } windows[] = {
        {"settings", [&] {
             // FormShow has to be called here, while the pointer still has its own type: the loop
             // sees a plain QWidget and cannot call it.
             auto d = std::make_unique<TDlgConf>(nullptr, &settingsHost);
             d->FormShow();
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"search", [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgFind>(nullptr, &findHost)); }},
        {"organiser", [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgArrange>(nullptr)); }},
        {"board list refresh",
         [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgBoardlistRefresh>(nullptr)); }},
        {"outside board wizard",
         [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgMakeBBS>(nullptr, &otherNet())); }},
        {"board information", [&] {
             auto d = std::make_unique<TDlgBoardInfo>(nullptr, "news", board);
             // Replaced before the window is returned, so the stub is already in place when the
             // check shows it. Only why is filled in; the rest of the answer keeps its defaults.
             d->fetch = [](BoardInfoPart, const std::string&, IncomingCharset, const std::function<bool()>&) {
                 BoardInfoAnswer answer;
                 answer.why = "offline";
                 return answer;
             };
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"past log store", [&] {
             auto d = std::make_unique<TDlgKakoStore>(nullptr, "news", board);
             // Failure is told by the false result, with the reason in the last parameter.
             d->fetch = [](const std::string&, std::string&, std::string& why) {
                 why = "offline";
                 return false;
             };
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"thread properties",
         [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgThreadProperty>(nullptr)); }},
        {"auto renew", [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgAutoRenew>(nullptr)); }},
        {"external tools", [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgGearConf>(nullptr)); }},
        {"feed entry",
         [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgEntryRSS>(nullptr, root.path() + "rss/")); }},
        {"text viewer", [&] { return std::unique_ptr<QWidget>(std::make_unique<HelpWindow>(nullptr)); }},
        {"about", [&] { return std::unique_ptr<QWidget>(std::make_unique<TDlgAbout>(root.path())); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QWidget> window = w.open();
        // ADD_FAILURE does not stop the test, so one run lists the faults of all the windows, each
        // under the name given to SCOPED_TRACE.
        for (const std::string& fault : testsupport::acceleratorFaultsWhenShown(*window))
            ADD_FAILURE() << fault;
    }
}

}  // namespace
