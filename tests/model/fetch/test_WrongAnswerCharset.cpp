// A page or notice that comes where a log or a thread list was asked for,
// in a charset it names nowhere, is told in the status bar in its own
// characters: its charset is sniffed from the whole answer as a page is
// read, never guessed from one short line. Against the local test server,
// on the log's road and on the thread list's.
#include "FakeViews.h"
#include "ModelFixture.h"
#include "ServedCharset.h"

#include "model/fetch/DownloadOwner.h"
#include "model/fetch/TThBoard.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"

using namespace modeltest;
using testsupport::kLiveness;
using testsupport::spinUntil;
using testsupport::TempDir;

namespace {

// What a server sends in place of what was asked: a page with its title,
// or a plain notice whose first line is short, each typed without a
// charset or not typed at all.
struct Answer {
    const char* what;
    const char* contentType;  // "" sends none
    const char* utf8;
    bool page;
};
const Answer kAnswers[] = {
    {"a page typed without a charset", "text/html",
     "<html><head><title>メンテナンス中</title></head><body>ただいまメンテナンス中です。</body></html>\n", true},
    {"an untyped page", "", "<html><head><title>メンテナンス中</title></head><body>しばらくお待ちください。</body></html>\n",
     true},
    {"a notice typed as text without a charset", "text/plain",
     "メンテナンス中\nただいまサーバーの保守を行っております。しばらくお待ちください。\n", false},
    {"an untyped notice", "", "メンテナンス中\nただいまサーバーの保守を行っております。しばらくお待ちください。\n", false},
    {"a notice of one line", "text/plain", "メンテナンス中\n", false},
};
const Charset kCharsets[] = {Charset::ShiftJis, Charset::EucJp, Charset::Utf8};

CannedAnswer cannedOf(const Answer& a, Charset c)
{
    CannedAnswer canned{200, {}, encoded(a.utf8, c)};
    canned.headers.emplace_back("Content-Type", a.contentType);
    return canned;
}

class WrongAnswerCharsetTest : public ServedSiteFixture {
protected:
    // What the status bar says of the fetch that has ended, before the
    // address.
    bool says(const std::string& text) const { return statusBar.panes[0].rfind(text, 0) == 0; }
};

TEST_F(WrongAnswerCharsetTest, ALogsAnswerIsToldInItsOwnCharacters)
{
    int key = 1300000000;
    for (const Charset c : kCharsets) {
        for (const Answer& a : kAnswers) {
            const std::string keyText = std::to_string(++key);
            const std::string path = "/news/dat/" + keyText + ".dat";
            server->setCanned(path, cannedOf(a, c));
            TCh2Board* board = TCh2Board::Create(server->url("/news/"), "News", "", &otherNet());
            TCh2Thread* t = TCh2Thread::Create(server->url(path), board);
            FakeThreadTab tab;
            t->Browser = &tab;
            statusBar.panes[0].clear();
            ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
            ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
            t->Browser = nullptr;
            const std::string said = a.page ? sj("ログではないページが返りました 「メンテナンス中」")
                                            : sj("スレッドのログとして読めませんでした 「メンテナンス中」");
            EXPECT_TRUE(says(said)) << nameOf(c) << ", " << a.what << ": " << sjisToUtf8(statusBar.panes[0]);
            EXPECT_EQ(t->PostCount, 0) << nameOf(c) << ", " << a.what;
        }
    }
}

TEST_F(WrongAnswerCharsetTest, AThreadListsAnswerIsToldInItsOwnCharacters)
{
    const std::string path = "/news/subject.txt";
    for (const Charset c : kCharsets) {
        for (const Answer& a : kAnswers) {
            server->setCanned(path, cannedOf(a, c));
            TCh2Board* board = TCh2Board::Create(server->url("/news/"), "News", "", &mainNet());
            statusBar.panes[0].clear();
            board->StartWorker(false, true);
            ASSERT_TRUE(spinUntil([board] { return board->Worker.load() == nullptr; }));
            const std::string said = a.page ? sj("スレッド一覧ではないページが返りました 「メンテナンス中」")
                                            : sj("スレッド一覧として読めませんでした 「メンテナンス中」");
            EXPECT_TRUE(says(said)) << nameOf(c) << ", " << a.what << ": " << sjisToUtf8(statusBar.panes[0]);
            EXPECT_EQ(board->SubjectLines.count(), 0) << nameOf(c) << ", " << a.what;
            board->Free();
        }
    }
}

}  // namespace
