// The board object: fields from the URL and the other-BBS entry, the local
// thread list, the page it takes in the thread-list pane, ImportDat, Free.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <QCoreApplication>
#include <filesystem>

#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectFetch.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/text/Jconvert.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::readFile;

namespace {

// Every test starts on a model already built. A test whose model must see a file at build time
// writes that file first, then drops the model and calls makeModel again.
class BoardTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel();
    }
};

// Stands in for the pane. It owns its pages through unique_ptr, so the raw pointers handed to
// boards stay valid when the vector grows or a page is inserted in front.
struct FakePaneHost : ModelUiHost {
    std::vector<std::unique_ptr<FakeBoardPage>> pages;  // the favourites page (-1) stays last
    int refreshes = 0;
    FakePaneHost() { pages.push_back(std::make_unique<FakeBoardPage>(-1)); }
    // The favourites page is counted too, so a fresh host answers 1 and a host with one board tab
    // answers 2.
    int boardPageCount() override { return static_cast<int>(pages.size()); }
    BoardListPage* boardPage(int i) override { return pages.at(static_cast<size_t>(i)).get(); }
    BoardListPage* addBoardPage() override
    {
        // Inserting at end() - 1 keeps the favourites page last: [-1] becomes [0, -1], and the new
        // page is then at size() - 2, here index 0.
        pages.insert(pages.end() - 1, std::make_unique<FakeBoardPage>(0));
        return pages[pages.size() - 2].get();
    }
    FakeBoardPage* page(int i) { return pages.at(static_cast<size_t>(i)).get(); }
    void runThreadListRefresh() override { ++refreshes; }
};

// Lets the thread-list worker that Open started run to its end.
bool waitForWorker(const TCh2Board* board)
{
    // The worker frees itself, from a step it queues once it has ended.
    return testsupport::spinUntil([board] { return board->Worker == nullptr && Worker::liveCount() == 0; });
}

}  // namespace

TEST_F(BoardTest, FieldsComeFromTheUrl)
{
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/news/", "N", "C", &mainNet());
    EXPECT_EQ(b->Folder, "news");
    EXPECT_EQ(b->SubjectUrl, "http://h.2ch.net/news/subject.txt");
    EXPECT_EQ(b->ServerRoot, "http://h.2ch.net/");
    EXPECT_EQ(b->PostUrl, "http://h.2ch.net/test/bbs.cgi");
    // The log folder is relative and ends in a slash; callers put Cfg.LogPath in front and a file
    // name behind.
    EXPECT_EQ(b->LogFolder, "h.2ch.net/news/");
    // With no list stored yet the value is 5; the tests below get 4 only from an EUC-JP list.
    EXPECT_EQ(b->CharCode.load(), 5);
    EXPECT_EQ(b->ScriptType, 0);
    // Create makes the folder on disk itself, before anything is logged.
    EXPECT_TRUE(std::filesystem::is_directory(Cfg.LogPath + "h.2ch.net/news"));
    ASSERT_EQ(mainNet().Boards.size(), 1u);
    // The network's list holds the board, and Create hands back a plain pointer to that same
    // object.
    EXPECT_EQ(mainNet().Boards[0].get(), b);
}

TEST_F(BoardTest, TheOtherBbsEntryOfTheWholeUrlGivesScriptAndAddresses)
{
    // The first entry's key is longer than the board's URL and merely begins with it. A match by
    // prefix would take its type 0 and the wrong addresses; only the key equal to the whole URL,
    // up to the equals sign, may count.
    writeAt(otherFolder() + "OtherBBS.ini",
            "http://x.example/cgi/mega/sub/=0\tsub\thttp://wrong/\thttp://wrong/\t\r\n"
            "http://x.example/cgi/mega/=1\tmega\thttp://x.example/cgi/mega/list.html\thttp://x.example/cgi/megabbs.cgi?\textra\r\n");
    // SetUp built the model before the file existed, so it is built again. Pointers from the old
    // model would dangle after this, which is why no board is created earlier.
    model.reset();
    makeModel();
    TCh2Board* b = TCh2Board::Create("http://x.example/cgi/mega/", "M", "", &otherNet());
    EXPECT_EQ(b->ScriptType, 1);
    EXPECT_EQ(b->SubjectUrl, "http://x.example/cgi/mega/list.html");
    EXPECT_EQ(b->PostUrl, "http://x.example/cgi/megabbs.cgi?");
    EXPECT_EQ(b->ExtraValue, "extra");
    // The main network never reads the file.
    TCh2Board* m = TCh2Board::Create("http://x.example/cgi/mega/", "M", "", &mainNet());
    EXPECT_EQ(m->ScriptType, 0);
}

TEST_F(BoardTest, AnEucJpThreadListIsConvertedOnce)
{
    const std::string sjis = sj("1000000001.dat<>テスト (10)\n1000000002.dat<>日本語 (5)\n");
    // The lists have to be on disk before Create, because Create is what loads them; nothing else
    // is called before SubjectLines is checked.
    writeAt(Cfg.LogPath + "e.example/euc/subject.txt", ConvertJCode(sjis, JCODE_EUC));
    writeAt(Cfg.LogPath + "s.example/sjis/subject.txt", sjis);
    TCh2Board* euc = TCh2Board::Create("http://e.example/euc/", "", "", &otherNet());
    EXPECT_EQ(euc->CharCode.load(), 4);
    // The whole text is compared, so a second conversion of the already converted bytes would
    // show. Line ends come out as CR LF although the file had bare LF.
    EXPECT_EQ(euc->SubjectLines.text(), sj("1000000001.dat<>テスト (10)\r\n1000000002.dat<>日本語 (5)\r\n"));
    TCh2Board* plain = TCh2Board::Create("http://s.example/sjis/", "", "", &otherNet());
    EXPECT_EQ(plain->CharCode.load(), 5);
    // The line break at the end of the file adds no empty third line.
    EXPECT_EQ(plain->SubjectLines.count(), 2);
}

TEST_F(BoardTest, AStoredListIsJudgedAsAFetchedOneIs)
{
    // The second line, hiragana alone, reads as undecided by itself.
    const std::string sjis = sj("1000000001.dat<>東方 (10)\n1000000002.dat<>あいう (5)\n");
    const std::string shown = sj("1000000001.dat<>東方 (10)\r\n1000000002.dat<>あいう (5)\r\n");
    // One list in three charsets must show the same text. Only EUC-JP changes the code to 4; UTF-8
    // is converted as well but leaves it at 5.
    const struct {
        const char* folder;
        std::string stored;
        int charCode;
    } cases[] = {
        {"euc", ConvertJCode(sjis, JCODE_EUC), 4},
        {"utf8", sjisToUtf8(sjis), 5},
        {"sjis", sjis, 5},
    };
    for (const auto& c : cases) {
        // Each case has its own folder, so what one board learns and keeps there cannot reach the
        // next.
        writeAt(Cfg.LogPath + "e.example/" + c.folder + "/subject.txt", c.stored);
        TCh2Board* b = TCh2Board::Create("http://e.example/" + std::string(c.folder) + "/", "", "", &otherNet());
        EXPECT_EQ(b->CharCode.load(), c.charCode) << c.folder;
        EXPECT_EQ(b->SubjectLines.text(), shown) << c.folder;
    }
}

// A stored list teaches the board only what its bytes tell: one that no
// charset reads whole is read as likeliest (here EUC-JP, which met the
// fewest strays), and that guess is neither learnt nor kept.
TEST_F(BoardTest, AStoredListTeachesOnlyWhatItsBytesTell)
{
    // The byte FF occurs in no valid EUC-JP, Shift_JIS or UTF-8 text, so no charset fits the whole
    // file. It stands on a line of its own and leaves the first line readable.
    const std::string stored = ConvertJCode(sj("1000000001.dat<>東方 (10)\n"), JCODE_EUC) + "\xFF\n";
    writeAt(Cfg.LogPath + "e.example/broken/subject.txt", stored);
    TCh2Board* b = TCh2Board::Create("http://e.example/broken/", "", "", &otherNet());
    EXPECT_EQ(b->SubjectLines[0], sj("1000000001.dat<>東方 (10)"));
    EXPECT_EQ(b->KnownTextCharset(), IncomingCharset::Unknown);
    EXPECT_FALSE(fileExists(Cfg.LogPath + b->LogFolder + kBoardCharsetFile));

    // The same line without the stray byte: now the bytes settle the charset, so it is both learnt
    // and written to the board's folder.
    writeAt(Cfg.LogPath + "e.example/told/subject.txt", ConvertJCode(sj("1000000001.dat<>東方 (10)\n"), JCODE_EUC));
    TCh2Board* told = TCh2Board::Create("http://e.example/told/", "", "", &otherNet());
    EXPECT_EQ(told->KnownTextCharset(), IncomingCharset::EucJp);
    EXPECT_EQ(readFile(Cfg.LogPath + told->LogFolder + kBoardCharsetFile), "TextCharset=EUC-JP\r\n");
}

TEST_F(BoardTest, AStoredEucJpSampleListReadsAsTheFetchedOne)
{
    const std::string path = testsupport::samplePath("subject-twob-jbbs-eucjp.txt");
    if (path.empty() || !fileExists(path))
        GTEST_SKIP() << "sample absent";
    const std::string raw = readFile(path);
    HttpResponse answer;
    answer.status = 200;
    answer.body = raw;
    // The expected text comes from the fetch path, not from a literal, so this test holds the
    // stored and the fetched reading to each other.
    const SubjectBody fetched = unpackSubjectBody(answer);
    ASSERT_TRUE(fetched.ok);
    // Guards the sample itself: were it not recognised as EUC-JP, the code 4 expected below would
    // mean nothing.
    ASSERT_TRUE(fetched.fromEucJp);

    writeAt(Cfg.LogPath + "j.example/game/subject.txt", raw);
    TCh2Board* b = TCh2Board::Create("http://j.example/game/", "", "", &otherNet());
    EXPECT_EQ(b->CharCode.load(), 4);
    StringList expected;
    expected.setText(fetched.text);
    EXPECT_TRUE(b->SubjectLines.lines() == expected.lines());
}

TEST_F(BoardTest, ImportDatAddsOrReplacesTheStateLineAndWritesTheLog)
{
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/news/", "N", "", &mainNet());
    // A line of another thread sits at index 0. The import must append at index 1 and leave this
    // one alone, which the last check of the test confirms.
    mainNet().ResLines.add("http://h.2ch.net/news/dat/11.dat=1\t1\tother\t\t\t\t0\t6\t1");
    const std::string source = root.path() + "in/123.dat";
    writeAt(source, sj("名無し<>sage<>2005/01/01<>本文<>タイトル\t入り\nname<><>d<>m<>\n"));

    ASSERT_EQ(b->ImportDat(source), 1);
    EXPECT_EQ(readFile(Cfg.LogPath + "h.2ch.net/news/123.dat"),
              sj("名無し<>sage<>2005/01/01<>本文<>タイトル\t入り\r\nname<><>d<>m<>\r\n"));
    ASSERT_EQ(mainNet().ResLines.count(), 2);
    // The size recorded is that of the source file. The log written has CR LF for LF, so with two
    // lines it is two bytes longer and would give another number.
    const std::string size = std::to_string(readFile(source).size());
    // Nine values follow the equals sign, parted by tabs: 2 lines, the size, the title, three
    // empty ones, 0, 6 and the size again. The tab inside the title has become a space, since it
    // would otherwise shift every value after it.
    EXPECT_EQ(mainNet().ResLines[1],
              "http://h.2ch.net/news/dat/123.dat=2\t" + size + "\t" + sj("タイトル 入り") + "\t\t\t\t0\t6\t" + size);

    // A line made anew: what the old one kept after its nine values (the
    // server's Last-Modified, the charset the log came in) is not of the
    // imported log.
    mainNet().ResLines[1] += "\tMon, 01 Jan 2024 00:00:00 GMT\tEUC-JP";
    writeAt(source, "a<>b<>c<>d<>New\n");
    ASSERT_EQ(b->ImportDat(source), 1);
    ASSERT_EQ(mainNet().ResLines.count(), 2);
    const std::string newSize = std::to_string(readFile(source).size());
    // Comparing the whole line shows that the two appended values are gone. The source is now one
    // line of 16 bytes, so the line begins with 1, 16 and New.
    EXPECT_EQ(mainNet().ResLines[1],
              "http://h.2ch.net/news/dat/123.dat=1\t" + newSize + "\tNew\t\t\t\t0\t6\t" + newSize);
    EXPECT_EQ(mainNet().ParseResEntry(0).title, "other");
}

TEST_F(BoardTest, ImportDatRefusesWhatIsNoDatLog)
{
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/news/", "N", "", &mainNet());
    // The names count the separators. A log line that is accepted has four of them, thus five
    // fields; one more, one fewer or an empty file is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"five.dat", "a<>b<>c<>d<>e<>f\n"},
        {"three.dat", "a<>b<>c<>d\n"},
        {"empty.dat", ""},
    };
    for (const auto& [name, body] : cases) {
        writeAt(root.path() + "in/" + name, body);
        EXPECT_EQ(b->ImportDat(root.path() + "in/" + name), 0) << name;
        // A refusal must come before anything is written, so no log may be left behind.
        EXPECT_FALSE(fileExists(Cfg.LogPath + "h.2ch.net/news/" + name));
    }
    EXPECT_EQ(b->ImportDat(root.path() + "in/missing.dat"), 0);
    EXPECT_EQ(mainNet().ResLines.count(), 0);
}

TEST_F(BoardTest, ABoardUrlThatWouldLeaveTheLogFolderGetsNoLogFolder)
{
    // The dots climb out in the path, stand in place of the host, or are partly percent-encoded:
    // %2e%2e decodes to two dots.
    const char* urls[] = {"http://h.2ch.net/../../outside/", "http://../x/", "http://h.2ch.net/a/%2e%2e/../"};
    for (const char* url : urls) {
        TCh2Board* b = TCh2Board::Create(url, "", "", &otherNet());
        EXPECT_EQ(b->LogFolder, "") << url;
        writeAt(root.path() + "in/1.dat", "a<>b<>c<>d<>e\n");
        // The file is a valid one-line log, so the 0 comes from the empty log folder and not from
        // the content.
        EXPECT_EQ(b->ImportDat(root.path() + "in/1.dat"), 0) << url;
    }
    EXPECT_FALSE(std::filesystem::exists(root.path() + "outside"));
    // Joined unchecked, the first URL would give LogPath/h.2ch.net/../../outside, which is this
    // very folder.
    EXPECT_FALSE(std::filesystem::exists(Cfg.LogPath + "../outside"));
}

TEST_F(BoardTest, FreeFreesTheThreadsAndLeavesTheNetworkButHeldObjectsStayUsable)
{
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/news/", "N", "", &mainNet());
    // Makes the board the current one, so that the check for a null CurrentBoard after Free has
    // something to prove.
    b->SetCurrent();
    TCh2Thread* t = TCh2Thread::Create("http://h.2ch.net/news/dat/1.dat", b);
    std::shared_ptr<TCh2Thread> heldByWorker = t->shared_from_this();
    // Free drops the network's hold on the board. Without this reference b would dangle, and both
    // the checks below and the second Free would touch a destroyed object.
    std::shared_ptr<TCh2Board> boardHeld = b->shared_from_this();

    b->Free();
    EXPECT_TRUE(mainNet().Boards.empty());
    EXPECT_EQ(mainNet().CurrentBoard, nullptr);
    EXPECT_TRUE(heldByWorker->Freed);
    EXPECT_TRUE(boardHeld->Freed);
    EXPECT_TRUE(boardHeld->Threads.empty());
    EXPECT_EQ(heldByWorker->Board->Url, "http://h.2ch.net/news/");
    b->Free();  // a second Free does nothing
}

TEST_F(BoardTest, FreeingTheLastThreadFreesABoardWithoutPage)
{
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/news/", "N", "", &mainNet());
    TCh2Thread* t1 = TCh2Thread::Create("http://h.2ch.net/news/dat/1.dat", b);
    TCh2Thread* t2 = TCh2Thread::Create("http://h.2ch.net/news/dat/2.dat", b);
    t1->Free();
    // One thread is still left, so the board has to stay. After the next Free neither b nor the
    // threads may be used; only the network's list is looked at.
    ASSERT_EQ(mainNet().Boards.size(), 1u);
    t2->Free();
    EXPECT_TRUE(mainNet().Boards.empty());
}

// A long list shows progress as it fills its page: it is drawn three times
// on the way (at its first row, and at each third) and once whole; a short
// one only once whole.
TEST_F(BoardTest, ALongListIsDrawnThreeTimesOnTheWayAndOnceWhole)
{
    FakePaneHost host;
    setModelUiHost(&host);
    // The step is a third of the rows, rounded down: 10 / 3 = 3 gives 0, 3 and 6, then 10 when
    // whole. Row 9 is also a multiple of 3 but gets no draw, as three on the way are the limit.
    // Three rows are still short, four are already long.
    const struct {
        int rows;
        std::vector<int> drawn;
    } cases[] = {
        {3, {3}},
        {4, {0, 1, 2, 4}},
        {9, {0, 3, 6, 9}},
        {10, {0, 3, 6, 10}},
        {10000, {0, 3333, 6666, 10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        // A URL of its own for each case keeps the boards and their folders apart.
        TCh2Board* b = TCh2Board::Create("http://h.2ch.net/n" + std::to_string(c.rows) + "/", "N", "", &mainNet());
        for (int i = 0; i < c.rows; ++i)
            b->SubjectLines.add(std::to_string(1000000000 + i) + ".dat<>thread " + std::to_string(i) + " (1)");
        b->ShowSubject(0);
        ASSERT_NE(b->ListView, nullptr);
        FakeBoardPage* page = static_cast<FakeBoardPage*>(b->ListView);
        EXPECT_EQ(page->list.drawn, c.drawn);
        // The tab closes before the board goes, as the pane closes it.
        page->setBoard(nullptr);
        // Page and board point at each other, so both links are cut before Free.
        b->ListView = nullptr;
        b->Free();
        // The host keeps the page for the next case, whose draws would otherwise be added to
        // these.
        page->list.drawn.clear();
    }
}

TEST_F(BoardTest, AttachTabTakesItsOwnOrThePlainPageElseANewOne)
{
    FakePaneHost host;
    setModelUiHost(&host);
    TCh2Board* a = TCh2Board::Create("http://h.2ch.net/a/", "A", "", &mainNet());
    // Create does not look for a board with the same URL: a and a2 are two objects, which is what
    // lets one push the other off its page.
    TCh2Board* a2 = TCh2Board::Create("http://h.2ch.net/a/", "A", "", &mainNet());
    const std::shared_ptr<TCh2Board> holdA = a->shared_from_this();  // to read its state once freed

    // No page: a new one before the favourites page.
    a->AttachTab(false);
    ASSERT_EQ(host.pages.size(), 2u);
    EXPECT_EQ(a->ListView, host.page(0));
    EXPECT_EQ(host.page(0)->board(), a);

    // A page of a board with the same URL is taken, whatever newTab says;
    // the board shown there before, without threads, is freed.
    a2->AttachTab(true);
    EXPECT_EQ(a2->ListView, host.page(0));
    EXPECT_EQ(host.pages.size(), 2u);
    EXPECT_TRUE(a->Freed);

    // The plain thread list is taken even for a new tab.
    host.pages.insert(host.pages.begin(), std::make_unique<FakeBoardPage>(0));
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/b/", "B", "", &mainNet());
    b->AttachTab(true);
    // Index 0 is the plain page just inserted, which shows no board; a2's page has moved to index
    // 1.
    EXPECT_EQ(b->ListView, host.page(0));
}

TEST_F(BoardTest, AttachTabWithoutNewTabReusesTheLastBoardPage)
{
    FakePaneHost host;
    setModelUiHost(&host);
    TCh2Board* a = TCh2Board::Create("http://h.2ch.net/a/", "A", "", &mainNet());
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/b/", "B", "", &mainNet());
    a->AttachTab(true);
    b->AttachTab(true);
    // The order is now a, b, favourites, so b's page at index 1 is the last board page.
    ASSERT_EQ(host.pages.size(), 3u);
    // Losing its page would free a board without threads, and the checks on b below would then
    // read a destroyed object.
    TCh2Thread::Create("http://h.2ch.net/b/dat/1.dat", b);  // b keeps running without page

    TCh2Board* c = TCh2Board::Create("http://h.2ch.net/c/", "C", "", &mainNet());
    c->AttachTab(false);
    EXPECT_EQ(host.pages.size(), 3u);
    EXPECT_EQ(c->ListView, host.page(1));
    EXPECT_FALSE(b->Freed);
    EXPECT_EQ(b->ListView, nullptr);
    EXPECT_FALSE(a->Freed);

    TCh2Board* d = TCh2Board::Create("http://h.2ch.net/d/", "D", "", &mainNet());
    d->AttachTab(true);
    // Both board pages are taken by other URLs and no plain one is left, so a fourth page is
    // added.
    EXPECT_EQ(host.pages.size(), 4u);
}

TEST_F(BoardTest, OpenEmptiesAndCaptionsThePage)
{
    FakePaneHost host;
    setModelUiHost(&host);
    TCh2Board* b = TCh2Board::Create("http://h.2ch.net/a/", "Name", "", &mainNet());
    b->Open(false, false, true);
    // Open returns while its worker may still run, so the test waits before it looks at the page
    // or opens again.
    ASSERT_TRUE(waitForWorker(b));
    ASSERT_NE(b->ListView, nullptr);
    FakeBoardPage* page = host.page(0);
    EXPECT_EQ(page->caption, "Name");
    EXPECT_TRUE(page->active);
    // A row put in by hand, so that the empty list after the second Open is the work of Open and
    // not just a list that never had rows.
    page->list.rows.push_back({});
    b->Open(true, false, false);
    ASSERT_TRUE(waitForWorker(b));
    EXPECT_EQ(host.pages.size(), 2u);
    EXPECT_TRUE(page->list.rows.empty());
}
