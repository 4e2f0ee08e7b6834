// URL routing of the model root: ParseUrl, MakeUrl, ToIntOrZero, the board
// and thread lookups.
#include "ModelFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "model/objects/ModelHelpers.h"
#include "platform/jobs/Worker.h"

#include "shared/desktop/OpenInBrowser.h"
#include "shared/text/UrlHelpers.h"

using namespace modeltest;

namespace {

class Routing : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // bbs.example.jp is a host the other-BBS list names.
        writeAt(otherFolder() + "board.txt", sj("【外部】\t0\r\nニュース\thttp://bbs.example.jp/news/\r\n"));
        writeAt(mainFolder() + "board.txt",
                sj("【ニュース】\t0\r\n速報\thttp://live.2ch.net/flash/\r\n【趣味】\t1\r\n料理\thttp://food.2ch.net/cook/\r\n"));
        makeModel();
    }
};

struct ParseRow {
    const char* url;
    int result;
    const char* host;
    const char* board;
    const char* datFile;
    const char* dir;
    const char* option;
    const char* made;  // MakeUrl of the pieces; "" for result 0
};

}  // namespace

TEST_F(Routing, ParseUrlWorkedFormsAndMakeUrlRoundTrip)
{
    const ParseRow rows[] = {
        {"http://bbs.example.jp/test/read.cgi/news/1234567890/50-100", 2, "bbs.example.jp", "news", "1234567890.dat",
         "/dat/", "50-100", "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"http://bbs.example.jp/test/read.cgi/news/1234567890/", 2, "bbs.example.jp", "news", "1234567890.dat",
         "/dat/", "", "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"http://bbs.example.jp/test/read.cgi/news/1234567890", 2, "bbs.example.jp", "news", "1234567890.dat",
         "/dat/", "", "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"http://bbs.example.jp/test/read.cgi?bbs=news&key=1234567890&ls=50", 2, "bbs.example.jp", "news",
         "1234567890.dat", "/dat/", "", "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"http://bbs.example.jp/cgi/readres.cgi?bo=news&vi=1234567890&rm=50", 2, "bbs.example.jp/cgi", "news",
         "news_1234567890b.txt", "/txt/", "50", "http://bbs.example.jp/cgi/news/txt/news_1234567890b.txt"},
        {"http://bbs.example.jp/cgi/readres.cgi?bo=news&vi=1234567890", 2, "bbs.example.jp/cgi", "news",
         "news_1234567890b.txt", "/txt/", "", "http://bbs.example.jp/cgi/news/txt/news_1234567890b.txt"},
        {"http://bbs.example.jp/news/dat/1234567890.dat", 2, "bbs.example.jp", "news", "1234567890.dat", "/dat/", "",
         "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"http://bbs.example.jp/news/kako/1234/12345/1234567890.html", 2, "bbs.example.jp", "news", "1234567890.dat",
         "/kako/1234/12345/", "", "http://bbs.example.jp/news/kako/1234/12345/1234567890.dat"},
        {"http://bbs.example.jp/cgi/news/txt/news_1234567890b.txt", 2, "bbs.example.jp/cgi", "news",
         "news_1234567890b.txt", "/txt/", "", "http://bbs.example.jp/cgi/news/txt/news_1234567890b.txt"},
        {"http://bbs.example.jp/news/", 1, "bbs.example.jp", "news", "", "", "", "http://bbs.example.jp/news/"},
        {"http://bbs.example.jp/news/index.html", 1, "bbs.example.jp", "news", "", "", "",
         "http://bbs.example.jp/news/"},
        {"  http://bbs.example.jp/news/  ", 1, "bbs.example.jp", "news", "", "", "", "http://bbs.example.jp/news/"},
        // Not a board: no final "/", or an index page in capitals.
        {"http://bbs.example.jp/news", 0, "", "", "", "", "", ""},
        {"http://bbs.example.jp/news/INDEX.HTML", 0, "", "", "", "", "", ""},
        // A host no list names and not of the main network's domains.
        {"http://elsewhere.example.org/news/", 0, "", "", "", "", "", ""},
        // The main network's domain is known without a list line.
        {"http://unlisted.2ch.net/test/read.cgi/tea/1000000001/", 2, "unlisted.2ch.net", "tea", "1000000001.dat",
         "/dat/", "", "http://unlisted.2ch.net/tea/dat/1000000001.dat"},
        // ... only as the server the requests go to, below the domain, its
        // trailing labels whole.
        {"http://x.2ch.net.example/test/read.cgi/tea/1000000001/", 0, "", "", "", "", "", ""},
        {"http://x.bbspink.com.example/tea/dat/1000000001.dat", 0, "", "", "", "", "", ""},
        {"http://news.2ch.net@elsewhere.example.org/test/read.cgi/tea/1000000001/", 0, "", "", "", "", "", ""},
        {"http://evil2ch.net/test/read.cgi/tea/1000000001/", 0, "", "", "", "", "", ""},
        {"http://UNLISTED.2CH.NET:80/tea/dat/1000000001.dat", 2, "UNLISTED.2CH.NET:80", "tea", "1000000001.dat",
         "/dat/", "", "http://UNLISTED.2CH.NET:80/tea/dat/1000000001.dat"},
        // A board name that also stands in the past-log folders keeps them whole.
        {"http://bbs.example.jp/ka/kako/1234/12345/1234567890.html", 2, "bbs.example.jp", "ka", "1234567890.dat",
         "/kako/1234/12345/", "", "http://bbs.example.jp/ka/kako/1234/12345/1234567890.dat"},
    };
    for (const ParseRow& r : rows) {
        SCOPED_TRACE(r.url);
        std::string host = "x", board = "x", datFile = "x", dir = "x", option = "x";
        EXPECT_EQ(model->ParseUrl(r.url, host, board, datFile, dir, option), r.result);
        EXPECT_EQ(host, r.host);
        EXPECT_EQ(board, r.board);
        EXPECT_EQ(datFile, r.datFile);
        EXPECT_EQ(dir, r.dir);
        EXPECT_EQ(option, r.option);
        if (r.result > 0) {
            EXPECT_EQ(TCh2Object::MakeUrl(host, board, dir, datFile), r.made);
        }
    }
}

TEST_F(Routing, ParseUrlBeforeAnyNetworkIsSelectedWritesNothing)
{
    model.reset();
    model = std::make_unique<TCh2Object>();
    std::string host = "keep", board, datFile, dir, option;
    EXPECT_EQ(model->ParseUrl("http://bbs.example.jp/news/", host, board, datFile, dir, option), -1);
    EXPECT_EQ(host, "keep");
}

TEST(ModelRoutingPlain, ToIntOrZeroReadsTheLeadingNumber)
{
    const std::pair<const char*, int> rows[] = {
        {"50-100", 50}, {"l50", 0}, {"", 0},      {"  12", 12}, {"-7x", -7},
        {"0x1F", 31},   {"$10", 16}, {"x10", 16}, {"abc", 0},   {"+3", 3},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(TCh2Object::ToIntOrZero(text), value) << text;
}

TEST_F(Routing, FindOrCreateBoardTakesNameAndCategoryFromTheListAndReusesTheOpenBoard)
{
    TCh2Board* b = model->FindOrCreateBoard("http://food.2ch.net/cook/");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name, sj("料理"));
    EXPECT_EQ(b->Category, sj("【趣味】"));
    EXPECT_EQ(b->Net, &mainNet());
    EXPECT_EQ(model->FindOrCreateBoard("HTTP://FOOD.2ch.net/cook/index.html"), b);
    ASSERT_EQ(mainNet().Boards.size(), 1u);
}

TEST_F(Routing, UnlistedBoardsGoToTheNetworkOfTheirDomain)
{
    TCh2Board* main = model->FindOrCreateBoard("http://other.bbspink.com/pink/");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Net->Kind, 0);
    EXPECT_EQ(main->Url, "http://other.bbspink.com/pink/");
    // No list names it: its address names it (its tab, its windows).
    EXPECT_EQ(main->Name, "other.bbspink.com/pink");

    // A board of the main network that moved server is found under its
    // listed URL, with its listed name.
    TCh2Board* moved = model->FindOrCreateBoard("http://old.2ch.net/flash/");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Url, "http://live.2ch.net/flash/");
    EXPECT_EQ(moved->Name, sj("速報"));

    TCh2Board* outside = model->FindOrCreateBoard("http://elsewhere.example.org/b/");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->Net->Kind, 99);
    EXPECT_EQ(outside->Name, "elsewhere.example.org/b");
    TCh2Board* secured = model->FindOrCreateBoard("https://elsewhere.example.org:8443/c/d/");
    ASSERT_NE(secured, nullptr);
    EXPECT_EQ(secured->Name, "elsewhere.example.org:8443/c/d");

    // The host its requests go to decides, not a path, a query or user
    // information that names the domain.
    for (const char* url : {"http://elsewhere.example.org/x.2ch.net/b/", "http://news.2ch.net@elsewhere.example.org/b/",
                            "http://elsewhere.example.org?.2ch.net/b/"}) {
        TCh2Board* b = model->FindOrCreateBoard(url);
        ASSERT_NE(b, nullptr) << url;
        EXPECT_EQ(b->Net->Kind, 99) << url;
    }
}

TEST_F(Routing, FindBoardNamePrefersTheCurrentNetworkThenTheLaterNetwork)
{
    // news lives on example.jp in the other-BBS list only.
    EXPECT_EQ(model->FindBoardName("x.example.jp", "news"), "http://bbs.example.jp/news/");
    // The RSS list names the same folder on the same domain: the later network wins
    // when the current one has no match.
    rssNet().BoardLines.add("feed\thttp://rss.example.jp/news/");
    EXPECT_EQ(model->FindBoardName("x.example.jp", "news"), "http://rss.example.jp/news/");
    model->SelectNet(otherNet().Name);
    EXPECT_EQ(model->FindBoardName("x.example.jp", "news"), "http://bbs.example.jp/news/");
    EXPECT_EQ(model->FindBoardName("x.example.jp", "none"), "");
}

TEST_F(Routing, FindOrCreateThreadReturnsTheOpenThread)
{
    TCh2Thread* t = model->FindOrCreateThread("http://bbs.example.jp/news/dat/100.dat", "bbs.example.jp", "news");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Board->Url, "http://bbs.example.jp/news/");
    EXPECT_EQ(model->FindOrCreateThread("http://bbs.example.jp/news/dat/100.dat", "bbs.example.jp", "news"), t);
    TCh2Thread* other =
        model->FindOrCreateThread("http://bbs.example.jp/news/dat/1000.dat", "bbs.example.jp", "news");
    EXPECT_NE(other, t);
    EXPECT_EQ(other->Board, t->Board);
    EXPECT_EQ(t->Board->Threads.size(), 2u);
}

TEST_F(Routing, OpenUrlHandsWhatIsNoBoardOrThreadToTheBrowser)
{
    std::vector<std::string> launched;
    setOutsideBrowserLauncher([&](const OutsideBrowserLaunch& l) { launched.push_back(l.url); });
    model->OpenUrl("http://elsewhere.example.org/page.html", 0, false, false, false);
    model->OpenUrl("http://bbs.example.jp/news", 0, false, false, false);
    model->OpenUrl("not a url", 0, false, false, false);
    setOutsideBrowserLauncher({});
    EXPECT_EQ(launched, (std::vector<std::string>{"http://elsewhere.example.org/page.html", "http://bbs.example.jp/news"}));
    EXPECT_TRUE(otherNet().Boards.empty());
}

// Boards are listed as https today: every address form parses alike under
// either scheme, and the host never keeps the scheme.
TEST_F(Routing, HttpsAddressesParseLikeHttpOnes)
{
    const ParseRow rows[] = {
        {"https://bbs.example.jp/test/read.cgi/news/1234567890/50-100", 2, "bbs.example.jp", "news", "1234567890.dat",
         "/dat/", "50-100", "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"HTTPS://bbs.example.jp/test/read.cgi/news/1234567890", 2, "bbs.example.jp", "news", "1234567890.dat",
         "/dat/", "", "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"https://bbs.example.jp/test/read.cgi?bbs=news&key=1234567890&ls=50", 2, "bbs.example.jp", "news",
         "1234567890.dat", "/dat/", "", "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"https://bbs.example.jp/cgi/readres.cgi?bo=news&vi=1234567890&rm=50", 2, "bbs.example.jp/cgi", "news",
         "news_1234567890b.txt", "/txt/", "50", "http://bbs.example.jp/cgi/news/txt/news_1234567890b.txt"},
        {"https://bbs.example.jp/news/dat/1234567890.dat", 2, "bbs.example.jp", "news", "1234567890.dat", "/dat/", "",
         "http://bbs.example.jp/news/dat/1234567890.dat"},
        {"https://bbs.example.jp/news/kako/1234/12345/1234567890.html", 2, "bbs.example.jp", "news",
         "1234567890.dat", "/kako/1234/12345/", "", "http://bbs.example.jp/news/kako/1234/12345/1234567890.dat"},
        {"https://bbs.example.jp/news/", 1, "bbs.example.jp", "news", "", "", "", "http://bbs.example.jp/news/"},
        {"https://bbs.example.jp/news/index.html", 1, "bbs.example.jp", "news", "", "", "",
         "http://bbs.example.jp/news/"},
        {"https://unlisted.2ch.net/test/read.cgi/tea/1000000001/l50", 2, "unlisted.2ch.net", "tea",
         "1000000001.dat", "/dat/", "l50", "http://unlisted.2ch.net/tea/dat/1000000001.dat"},
        {"https://bbs.example.jp/news", 0, "", "", "", "", "", ""},
    };
    for (const ParseRow& r : rows) {
        SCOPED_TRACE(r.url);
        std::string host = "x", board = "x", datFile = "x", dir = "x", option = "x";
        EXPECT_EQ(model->ParseUrl(r.url, host, board, datFile, dir, option), r.result);
        EXPECT_EQ(host, r.host);
        EXPECT_EQ(board, r.board);
        EXPECT_EQ(datFile, r.datFile);
        EXPECT_EQ(dir, r.dir);
        EXPECT_EQ(option, r.option);
        if (r.result > 0) {
            EXPECT_EQ(TCh2Object::MakeUrl(host, board, dir, datFile), r.made);
            // What OpenUrl opens keeps the scheme of the address given.
            EXPECT_EQ(WithHttpSchemeOf(TCh2Object::MakeUrl(host, board, dir, datFile), r.url),
                      "https://" + std::string(r.made).substr(7));
        }
    }
}

// One board, one object, whichever scheme reaches it; the object keeps the
// scheme its board list gives, for its requests.
TEST_F(Routing, ABoardMetByTheOtherSchemeIsTheSameBoard)
{
    mainNet().BoardLines.add(sj("安全\thttps://secure.2ch.net/sec/"));

    // Asked for over https: fetched over https, whatever the list says.
    TCh2Board* listedHttp = model->FindOrCreateBoard("https://food.2ch.net/cook/");
    ASSERT_NE(listedHttp, nullptr);
    EXPECT_EQ(listedHttp->Url, "https://food.2ch.net/cook/");
    EXPECT_EQ(listedHttp->LogFolder, "food.2ch.net/cook/");
    EXPECT_EQ(listedHttp->Name, sj("料理"));
    EXPECT_EQ(model->FindOrCreateBoard("http://food.2ch.net/cook/"), listedHttp);

    TCh2Board* listedHttps = model->FindOrCreateBoard("http://secure.2ch.net/sec/");
    ASSERT_NE(listedHttps, nullptr);
    EXPECT_EQ(listedHttps->Url, "https://secure.2ch.net/sec/");
    EXPECT_EQ(listedHttps->Name, sj("安全"));
    EXPECT_EQ(listedHttps->Category, sj("【趣味】"));
    EXPECT_EQ(listedHttps->SubjectUrl, "https://secure.2ch.net/sec/subject.txt");
    EXPECT_EQ(listedHttps->LogFolder, "secure.2ch.net/sec/");
    EXPECT_EQ(model->FindOrCreateBoard("HTTPS://SECURE.2ch.net/sec/index.html"), listedHttps);
    EXPECT_EQ(mainNet().Boards.size(), 2u);

    // Threads: found under either scheme, fetched with the board's.
    TCh2Thread* t = model->FindOrCreateThread("http://secure.2ch.net/sec/dat/100.dat", "secure.2ch.net", "sec");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Board, listedHttps);
    EXPECT_EQ(t->DatUrl, "https://secure.2ch.net/sec/dat/100.dat");
    EXPECT_EQ(t->LogFile, "secure.2ch.net/sec/100.dat");
    EXPECT_EQ(model->FindOrCreateThread("https://secure.2ch.net/sec/dat/100.dat", "secure.2ch.net", "sec"), t);
    EXPECT_EQ(listedHttps->Threads.size(), 1u);

    // A thread asked for over https of a board listed under http: https.
    TCh2Thread* u = model->FindOrCreateThread("https://live.2ch.net/flash/dat/200.dat", "live.2ch.net", "flash");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->Board->Url, "https://live.2ch.net/flash/");
    EXPECT_EQ(u->DatUrl, "https://live.2ch.net/flash/dat/200.dat");
    EXPECT_EQ(u->LogFile, "live.2ch.net/flash/200.dat");

    // An unlisted board keeps the scheme it came with.
    TCh2Board* outside = model->FindOrCreateBoard("https://elsewhere.example.org/b/");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->Url, "https://elsewhere.example.org/b/");
}

// What the address box shows of an address: the scheme its board is
// fetched by, whether an open board or a list line says https.
TEST_F(Routing, AnAddressIsShownWithTheSchemeItsBoardIsFetchedBy)
{
    mainNet().BoardLines.add(sj("安全\thttps://secure.2ch.net/sec/"));
    ASSERT_NE(model->FindOrCreateBoard("https://food.2ch.net/cook/"), nullptr);  // listed http, open on https
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"http://secure.2ch.net/sec/", "https://secure.2ch.net/sec/"},
        {"http://secure.2ch.net/test/read.cgi/sec/100/l50", "https://secure.2ch.net/test/read.cgi/sec/100/l50"},
        {"http://food.2ch.net/cook/", "https://food.2ch.net/cook/"},
        {"http://food.2ch.net/test/read.cgi/cook/200/", "https://food.2ch.net/test/read.cgi/cook/200/"},
        {"http://food.2ch.net/cook/dat/200.dat", "https://food.2ch.net/cook/dat/200.dat"},
        // Any spelling of the server is the board's; under https it keeps
        // the server, not the port written for http.
        {"http://SECURE.2ch.net:80/sec/", "https://secure.2ch.net/sec/"},
        {"http://u@food.2ch.net/test/read.cgi/cook/200/", "https://food.2ch.net/test/read.cgi/cook/200/"},
        {"http://secure.2ch.net:8080/sec/", "http://secure.2ch.net:8080/sec/"},
        // A board on http stays so; https never goes back.
        {"http://live.2ch.net/flash/", "http://live.2ch.net/flash/"},
        {"https://live.2ch.net/flash/", "https://live.2ch.net/flash/"},
        // No board, no thread: as given.
        {"http://www.example.com/page.html", "http://www.example.com/page.html"},
        {"ftp://secure.2ch.net/sec/", "ftp://secure.2ch.net/sec/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->AddressAsOpened(c.given), c.shown) << c.given;
}

// An address asked for over https is never fetched over http: the board
// found takes https (its log folder stays), and a board known as https
// keeps it when an http address reaches it. The scheme is read off the
// addresses the board's list and the thread's log are fetched from.
TEST_F(Routing, AnAddressAskedForOverHttpsIsNeverFetchedInClearText)
{
    struct Case {
        const char* name;
        std::vector<std::string> listed;  // board URLs the other-BBS list names, in order
        const char* openFirst;            // an address opened before, "" for none
        const char* opened;
        const char* scheme;               // of every address the board and thread fetch from
    };
    // A host of its own in each row, a closed port of this machine: the
    // fetches that opening starts are refused there and leave nothing.
    const Case cases[] = {
        {"listed http and https, the https board opened", {"http://H/b/", "https://H/b/"}, "", "https://H/b/",
         "https"},
        {"listed http and https, the https thread typed", {"http://H/b/", "https://H/b/"}, "",
         "https://H/test/read.cgi/b/1000000001/", "https"},
        {"listed https and http, the https thread typed", {"https://H/b/", "http://H/b/"}, "",
         "https://H/test/read.cgi/b/1000000001/l50", "https"},
        {"listed http alone, the https board opened", {"http://H/b/"}, "", "https://H/b/", "https"},
        {"listed http alone, the https log address opened", {"http://H/b/"}, "", "https://H/b/dat/1000000001.dat",
         "https"},
        {"listed https alone, the http board opened", {"https://H/b/"}, "", "http://H/b/", "https"},
        {"listed https alone, the http thread typed", {"https://H/b/"}, "", "http://H/test/read.cgi/b/1000000001/",
         "https"},
        {"listed http and https, the http board opened", {"http://H/b/", "https://H/b/"}, "", "http://H/b/",
         "https"},
        {"open under http, then the https board opened", {"http://H/b/"}, "http://H/b/", "https://H/b/", "https"},
        {"thread open under http, then typed over https", {"http://H/b/"},
         "http://H/test/read.cgi/b/1000000001/", "https://H/test/read.cgi/b/1000000001/", "https"},
        {"open under https, then the http thread typed", {"http://H/b/"}, "https://H/b/",
         "http://H/test/read.cgi/b/1000000001/", "https"},
        {"listed http alone, http asked", {"http://H/b/"}, "", "http://H/test/read.cgi/b/1000000001/", "http"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = "127.0.0." + std::to_string(++row) + ":9";
        auto withHost = [&](std::string text) {
            for (size_t at = text.find('H'); at != std::string::npos; at = text.find('H', at + host.size()))
                text.replace(at, 1, host);
            return text;
        };
        for (const std::string& url : c.listed)
            otherNet().BoardLines.add(sj("板\t") + withHost(url));
        if (*c.openFirst)
            model->OpenUrl(withHost(c.openFirst), 0, false, false, false);
        model->OpenUrl(withHost(c.opened), 0, false, false, false);

        TCh2Board* board = nullptr;
        int boards = 0;
        for (const auto& b : otherNet().Boards)
            if (b->Url.find(host) != std::string::npos) {
                board = b.get();
                ++boards;
            }
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(boards, 1);  // one board, whichever scheme reached it
        const std::string own = std::string(c.scheme) + "://" + host + "/b/";
        EXPECT_EQ(board->Url, own);
        EXPECT_EQ(board->SubjectUrl, own + "subject.txt");
        EXPECT_EQ(board->PostUrl, std::string(c.scheme) + "://" + host + "/test/bbs.cgi");
        EXPECT_EQ(board->LogFolder, host + "/b/");
        const bool threadAsked = (std::string(c.openFirst) + c.opened).find("1000000001") != std::string::npos;
        EXPECT_EQ(board->Threads.size(), threadAsked ? 1u : 0u);
        for (const auto& t : board->Threads) {
            EXPECT_EQ(t->DatUrl, own + "dat/1000000001.dat");
            EXPECT_EQ(t->LogFile, host + "/b/1000000001.dat");
        }
    }
    // Opening starts fetches; they end before the model goes, as they would
    // before a window closes.
    QDeadlineTimer limit(testsupport::kLiveness);
    while (Worker::liveCount() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Worker::liveCount(), 0);
}

// A thread belongs to an open board only when the board is its server and
// its folder, each as a whole: host names nest ("b.example.jp" inside
// "a.b.example.jp"), addresses end alike ("27.0.0.21" inside "127.0.0.21"),
// and a board folder may stand inside another ("/b/" inside "/x/b/").
TEST_F(Routing, AThreadJoinsAnOpenBoardOnlyOfItsOwnServerAndFolder)
{
    struct Case {
        const char* why;
        const char* openBoard;  // listed in the other-BBS list and open
        const char* datUrl;
        const char* host;
        const char* board;
        const char* threadBoard;  // the URL of the board the thread lands on
    };
    const Case cases[] = {
        {"the board itself", "http://bbs.example.jp/b/", "http://bbs.example.jp/b/dat/1000000001.dat",
         "bbs.example.jp", "b", "http://bbs.example.jp/b/"},
        {"letter case and the scheme's own port", "http://BBS.example.jp:80/b/",
         "http://bbs.example.jp/b/dat/1000000001.dat", "bbs.example.jp", "b", "http://BBS.example.jp:80/b/"},
        {"folders before the board", "http://bbs.example.jp/cgi/b/",
         "http://bbs.example.jp/cgi/b/txt/b_1000000001b.txt", "bbs.example.jp/cgi", "b",
         "http://bbs.example.jp/cgi/b/"},
        {"an address that ends alike", "http://127.0.0.21:9/b/", "https://27.0.0.21:9/b/dat/1000000001.dat",
         "27.0.0.21:9", "b", "https://27.0.0.21:9/b/"},
        {"an address that begins alike", "http://27.0.0.21:9/b/", "http://127.0.0.21:9/b/dat/1000000001.dat",
         "127.0.0.21:9", "b", "http://127.0.0.21:9/b/"},
        {"a host above the board's", "http://a.b.example.jp/b/", "http://b.example.jp/b/dat/1000000001.dat",
         "b.example.jp", "b", "http://b.example.jp/b/"},
        {"a name that ends alike", "http://ab.example/b/", "http://b.example/b/dat/1000000001.dat", "b.example", "b",
         "http://b.example/b/"},
        {"another port", "http://bbs.example.jp:8080/b/", "http://bbs.example.jp/b/dat/1000000001.dat",
         "bbs.example.jp", "b", "http://bbs.example.jp/b/"},
        {"a board below another folder", "http://bbs.example.jp/x/b/", "http://bbs.example.jp/b/dat/1000000001.dat",
         "bbs.example.jp", "b", "http://bbs.example.jp/b/"},
        {"a board above the thread's folder", "http://bbs.example.jp/b/",
         "http://bbs.example.jp/x/b/dat/1000000001.dat", "bbs.example.jp/x", "b", "http://bbs.example.jp/x/b/"},
        {"a board whose name begins alike", "http://bbs.example.jp/bb/", "http://bbs.example.jp/b/dat/1000000001.dat",
         "bbs.example.jp", "b", "http://bbs.example.jp/b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        freeIdleThreads();
        model.reset();
        makeModel();
        // Only this case's board is listed (the list of the case before was
        // written back when its model went).
        otherNet().BoardLines.clear();
        otherNet().BoardLines.add(sj("板\t") + c.openBoard);
        TCh2Board* open = model->FindOrCreateBoard(c.openBoard);
        ASSERT_NE(open, nullptr);
        ASSERT_EQ(open->Url, c.openBoard);

        TCh2Thread* t = model->FindOrCreateThread(c.datUrl, c.host, c.board);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Board->Url, c.threadBoard);
        const bool joins = t->Board == open;
        EXPECT_EQ(joins, std::string(c.openBoard) == c.threadBoard);
        if (!joins) {
            // The unrelated board is left as it was: no thread, no scheme taken.
            EXPECT_EQ(open->Url, c.openBoard);
            EXPECT_TRUE(open->Threads.empty());
        }
    }
}

// A host is a listed one only as a whole, so an address of another server
// is no board or thread and goes to the browser; nothing happens to the
// listed board.
TEST_F(Routing, AHostIsListedOnlyAsAWhole)
{
    otherNet().BoardLines.add(sj("板\thttp://127.0.0.21:9/b/"));
    otherNet().BoardLines.add(sj("板\thttp://a.b.example.jp/b/"));
    const struct {
        const char* url;
        int result;
    } rows[] = {
        {"https://27.0.0.21:9/test/read.cgi/b/1000000001/", 0},
        {"http://127.0.0.2:9/test/read.cgi/b/1000000001/", 0},
        {"http://127.0.0.21:90/test/read.cgi/b/1000000001/", 0},
        {"http://127.0.0.21/test/read.cgi/b/1000000001/", 0},
        {"http://b.example.jp/b/", 0},
        {"http://127.0.0.21:9/test/read.cgi/b/1000000001/", 2},
        {"https://127.0.0.21:9/b/", 1},
        {"http://A.B.EXAMPLE.JP/b/", 1},
        {"http://a.b.example.jp:80/b/", 1},
    };
    for (const auto& r : rows) {
        std::string host, board, datFile, dir, option;
        EXPECT_EQ(model->ParseUrl(r.url, host, board, datFile, dir, option), r.result) << r.url;
    }

    TCh2Board* open = model->FindOrCreateBoard("http://127.0.0.21:9/b/");
    ASSERT_NE(open, nullptr);
    std::vector<std::string> launched;
    setOutsideBrowserLauncher([&](const OutsideBrowserLaunch& l) { launched.push_back(l.url); });
    model->OpenUrl("https://27.0.0.21:9/test/read.cgi/b/1000000001/", 0, false, false, false);
    setOutsideBrowserLauncher({});
    EXPECT_EQ(launched, std::vector<std::string>{"https://27.0.0.21:9/test/read.cgi/b/1000000001/"});
    EXPECT_EQ(open->Url, "http://127.0.0.21:9/b/");
    EXPECT_TRUE(open->Threads.empty());
    EXPECT_EQ(otherNet().Boards.size(), 1u);
    // Whatever opening started ends before the model goes.
    QDeadlineTimer limit(testsupport::kLiveness);
    while (Worker::liveCount() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A listed board is the board asked for only as a whole: its server and
// its folders.
TEST_F(Routing, AListedBoardIsFoundOnlyAsAWhole)
{
    otherNet().BoardLines.add(sj("外側\thttp://bbs.example.jp/x/b/"));
    otherNet().BoardLines.add(sj("入れ子\thttp://bbs.example.jp/b/c/"));
    otherNet().BoardLines.add(sj("番地\thttp://127.0.0.21:9/b/"));
    otherNet().BoardLines.add(sj("本物\thttp://bbs.example.jp/b/index.html"));
    TCh2Board* outer = model->FindOrCreateBoard("http://bbs.example.jp/x/b/");
    TCh2Board* nested = model->FindOrCreateBoard("http://bbs.example.jp/b/c/");
    TCh2Board* numeric = model->FindOrCreateBoard("http://127.0.0.21:9/b/");
    TCh2Board* real = model->FindOrCreateBoard("http://bbs.example.jp/b/");
    for (TCh2Board* b : {outer, nested, numeric, real})
        ASSERT_NE(b, nullptr);
    EXPECT_EQ(outer->Name, sj("外側"));
    EXPECT_EQ(nested->Name, sj("入れ子"));
    EXPECT_EQ(numeric->Name, sj("番地"));
    EXPECT_EQ(real->Name, sj("本物"));
    EXPECT_EQ(real->Url, "http://bbs.example.jp/b/");
    EXPECT_EQ(otherNet().Boards.size(), 4u);

    // Each found again as itself, under any letter case of its server,
    // scheme or own port; its folders in other letter case are another
    // board to the server.
    EXPECT_EQ(model->FindOrCreateBoard("http://BBS.Example.JP/x/b/"), outer);
    TCh2Board* upper = model->FindOrCreateBoard("http://bbs.example.jp/X/B/");
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, outer);
    EXPECT_EQ(upper->LogFolder, "bbs.example.jp/X/B/");
    EXPECT_EQ(model->FindOrCreateBoard("http://bbs.example.jp:80/b/c/"), nested);
    EXPECT_EQ(model->FindOrCreateBoard("http://BBS.example.jp/b/index.html"), real);

    // Not listed: its own board, not a listed one that ends or begins alike.
    TCh2Board* other = model->FindOrCreateBoard("http://27.0.0.21:9/b/");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Url, "http://27.0.0.21:9/b/");
    EXPECT_EQ(other->Name, "27.0.0.21:9/b") << "named by its address, not by a listed board's name";
    EXPECT_EQ(numeric->Url, "http://127.0.0.21:9/b/");
}

// A board that moved server is looked for in its domain, as a whole name,
// on the same port, in the same folders.
TEST_F(Routing, FindBoardNameLooksInTheDomainWhole)
{
    otherNet().BoardLines.add(sj("番地\thttp://127.0.0.21:9/b/"));
    otherNet().BoardLines.add(sj("外側\thttp://bbs.example.jp/x/c/"));
    otherNet().BoardLines.add(sj("別\thttp://www.example.com/d/"));
    const struct {
        const char* host;
        const char* board;
        const char* found;
    } rows[] = {
        {"x.example.jp", "news", "http://bbs.example.jp/news/"},
        {"x.y.example.jp", "news", ""},          // its domain is y.example.jp
        {"x.otherexample.jp", "news", ""},
        {"x.example.jp", "new", ""},
        {"x.example.jp", "ews", ""},
        {"x.example.jp:8080", "news", ""},
        {"example.jp", "news", ""},              // no domain above it but "jp"
        {"27.0.0.21:9", "b", ""},                // an address has no domain
        {"127.0.0.21:9", "b", "http://127.0.0.21:9/b/"},
        {"x.example.jp", "c", ""},               // the listed board is at /x/c/
        {"x.example.jp/x", "c", "http://bbs.example.jp/x/c/"},
        {"old.example.com", "d", "http://www.example.com/d/"},
        {"example.com", "d", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(model->FindBoardName(r.host, r.board), r.found) << r.host << " " << r.board;
}

namespace {

// Lets the display workers that opening started end before the checks.
void waitForWorkers()
{
    QDeadlineTimer limit(testsupport::kLiveness);
    while (Worker::liveCount() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

// One thread, whichever way its address is written: every spelling that the
// connection reads as the same server opens the one thread object, under the
// board's own address, with one log. What it reads as another server is
// another board.
TEST_F(Routing, EverySpellingOfAThreadOpensOneThreadWithOneLog)
{
    otherNet().BoardLines.add(sj("板\thttps://bbs.example.jp/b/"));
    TCh2Board* board = model->FindOrCreateBoard("https://bbs.example.jp/b/");
    ASSERT_NE(board, nullptr);
    const char* const spellings[] = {
        "https://bbs.example.jp/test/read.cgi/b/1000000001/",
        "https://bbs.example.jp:443/test/read.cgi/b/1000000001/",
        "https://BBS.Example.JP/test/read.cgi/b/1000000001/",
        "http://bbs.example.jp:80/test/read.cgi/b/1000000001/",
        "https://user@bbs.example.jp/test/read.cgi/b/1000000001/",
        "https://bbs%2Eexample.jp/test/read.cgi/b/1000000001/",
        "https://bbs.example.jp/b/dat/1000000001.dat",
        "https://bbs.example.jp:443/b/dat/1000000001.dat",
        "https://bbs.example.jp/b/kako/1000/10000/1000000001.html",
    };
    for (const char* url : spellings) {
        SCOPED_TRACE(url);
        model->OpenUrl(url, 0, false, false, false);
        waitForWorkers();
        ASSERT_EQ(board->Threads.size(), 1u);
        const TCh2Thread& t = *board->Threads.front();
        EXPECT_EQ(t.DatUrl, "https://bbs.example.jp/b/dat/1000000001.dat");
        EXPECT_EQ(t.LogFile, "bbs.example.jp/b/1000000001.dat");
    }
    EXPECT_EQ(otherNet().Boards.size(), 1u);

    // Another port, https's port under http and a trailing dot are other
    // servers, and a folder in other letter case another board of the
    // server: none of them reaches this thread or its log.
    const struct {
        const char* url;
        const char* board;
    } others[] = {
        {"https://bbs.example.jp:8443/b/dat/1000000001.dat", "b"},
        {"http://bbs.example.jp:443/b/dat/1000000001.dat", "b"},
        {"https://bbs.example.jp./b/dat/1000000001.dat", "b"},
        {"https://bbs.example.jp/B/dat/1000000001.dat", "B"},
    };
    for (const auto& o : others) {
        TCh2Thread* other = model->FindOrCreateThread(o.url, GetUrlHost(o.url), o.board);
        ASSERT_NE(other, nullptr) << o.url;
        EXPECT_NE(other->Board, board) << o.url;
        EXPECT_NE(other->LogFile, "bbs.example.jp/b/1000000001.dat") << o.url;
    }
    EXPECT_EQ(model->FindOrCreateThread("https://bbs.example.jp/B/dat/1000000001.dat", "bbs.example.jp", "B")->LogFile,
              "bbs.example.jp/B/1000000001.dat");
    EXPECT_EQ(board->Threads.size(), 1u);
    EXPECT_EQ(Worker::liveCount(), 0);
}

// A log that an earlier version kept under the address as it was written
// stays where it is: the thread reads it there and goes on writing there,
// with its index beside it; no second log is made.
TEST_F(Routing, ALogUnderAnEarlierSpellingIsReadAndKeptWhereItIs)
{
    otherNet().BoardLines.add(sj("板\thttps://bbs.example.jp/b/"));
    const std::string old = Cfg.LogPath + "bbs.example.jp:443/b/";
    writeAt(old + "1000000001.dat", "a<>b<>c<>one<>Title\r\nd<>e<>f<>two<>\r\n");
    writeAt(old + "1000000001.idx", "Thumbnail=2\r\n");

    model->OpenUrl("https://bbs.example.jp/test/read.cgi/b/1000000001/", 0, false, false, false);
    waitForWorkers();
    TCh2Board* board = model->FindOrCreateBoard("https://bbs.example.jp/b/");
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->Threads.size(), 1u);
    TCh2Thread& t = *board->Threads.front();
    EXPECT_EQ(t.LogFile, "bbs.example.jp:443/b/1000000001.dat");
    EXPECT_EQ(t.DatLines.count(), 2);
    EXPECT_EQ(t.Thumbnail, 2);
    // The board keeps its files in that folder too.
    EXPECT_EQ(board->LogFolder, "bbs.example.jp:443/b/");

    t.DatLines.add("g<>h<>i<>three<>");
    t.PostCount = 3;
    ASSERT_TRUE(t.SaveLog());
    EXPECT_EQ(testsupport::readFile(old + "1000000001.dat"),
              "a<>b<>c<>one<>Title\r\nd<>e<>f<>two<>\r\ng<>h<>i<>three<>\r\n");
    EXPECT_FALSE(testsupport::fileExists(Cfg.LogPath + "bbs.example.jp/b/1000000001.dat"));
    // One state line, under the thread's own address.
    EXPECT_EQ(IndexOfStateLine(otherNet().ResLines, "https://bbs.example.jp:443/b/dat/1000000001.dat"), 0);
    EXPECT_EQ(otherNet().ResLines.count(), 1);
    EXPECT_EQ(lineName(otherNet().ResLines[0]), "https://bbs.example.jp/b/dat/1000000001.dat");

    // A new thread of that board starts its log in the same folder.
    TCh2Thread* fresh =
        model->FindOrCreateThread("https://bbs.example.jp/b/dat/1000000002.dat", "bbs.example.jp", "b");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->LogFile, "bbs.example.jp:443/b/1000000002.dat");
}
