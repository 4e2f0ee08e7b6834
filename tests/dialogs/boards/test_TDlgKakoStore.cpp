// The past-log store browser: the archive list of a board fetched from the
// local test server, titles cut before their first "(", and a double click
// opening the archived thread's address.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "dialogs/boards/TDlgKakoStore.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "server/TestBbsServer.h"
#include "support/TestSupport.h"

namespace {

// The dialog gets its network and its browser from outside: fetch is answered by a real HttpClient
// talking to the local server, and openUrl only records the address. LoadKakoSubject runs what
// fetch returns into the tree, one node for the board with the threads below it, and the double
// click then works on whichever item is current.
TEST(KakoStoreTest, ListsTheArchiveAndOpensAThread)
{
    testsupport::TempDir site;
    // The list is stored as Shift_JIS while the tree is compared as Unicode, so the titles are
    // decoded on the way. The second title has two brackets: the cut at the first leaves 括弧, a cut
    // at the last would leave 括弧(付き)の題.
    testsupport::writeFile(site.file("news/kako/subject.txt"),
                           utf8ToSjis("1000000001.dat<>古いスレ (123)\n1000000002.dat<>括弧(付き)の題 (5)\n"));
    TestBbsServer server(site.path());
    ASSERT_TRUE(server.start());
    const std::string board = server.url("/news/");

    TDlgKakoStore dlg(nullptr, "news", board);
    HttpClient client;
    dlg.fetch = [&](const std::string& url, std::string& body, std::string& why) {
        HttpRequest request;
        request.url = url;
        const HttpResponse r = client.get(request);
        // Any status but 200 counts as a failure: why gets the text and body stays as it was.
        if (r.status != 200) {
            why = "HTTP " + std::to_string(r.status);
            return false;
        }
        body = r.body;
        return true;
    };
    std::vector<std::string> opened;
    dlg.openUrl = [&](const std::string& url) { opened.push_back(url); };
    dlg.LoadKakoSubject();
    QTreeWidgetItem* root = dlg.TreStore->topLevelItem(0);
    // This has to stop the test on a mismatch, because child(0) and child(1) are dereferenced
    // below.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->text(0), QStringLiteral("news"));
    EXPECT_EQ(root->child(0)->text(0), QString::fromUtf8("古いスレ"));
    EXPECT_EQ(root->child(1)->text(0), QString::fromUtf8("括弧"));
    EXPECT_TRUE(root->isExpanded());

    dlg.TreStore->setCurrentItem(root);
    dlg.TreStoreDblClick();  // the board's node opens nothing
    EXPECT_TRUE(opened.empty());
    dlg.TreStore->setCurrentItem(root->child(0));
    dlg.TreStoreDblClick();
    ASSERT_EQ(opened.size(), 1u);
    // The address is the board URL, "kako/", the file name with its .dat kept, and a closing
    // slash.
    EXPECT_EQ(opened[0], board + "kako/1000000001.dat/");
    server.stop();
}

TEST(KakoStoreTest, AFailedFetchSaysSoAndListsNothing)
{
    // Records each text and answers idOk at once, so no real box waits for a user.
    struct Boxes : MessageBoxHost {
        std::vector<std::string> texts;
        int messageBox(const std::string&, const std::string& text, int) override
        {
            texts.push_back(text);
            return idOk;
        }
        void messageWindow(const std::string&) override {}
    } boxes;
    setMessageBoxHost(&boxes);
    // The fetch set below ignores its URL, so nothing connects to this address.
    TDlgKakoStore dlg(nullptr, "news", "http://127.0.0.1:9/news/");
    dlg.fetch = [](const std::string&, std::string&, std::string& why) {
        why = "HTTP 404";
        return false;
    };
    dlg.LoadKakoSubject();
    // boxes is a local object, so the global pointer to it must be cleared before the test
    // returns.
    setMessageBoxHost(nullptr);
    EXPECT_EQ(dlg.TreStore->topLevelItem(0)->childCount(), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("HTTP 404"), std::string::npos);
}

}  // namespace
