// The network object: its list files, the state lines of GetResList.txt,
// Net.ini with the password kept out of it, and the progress handlers.
#include "ModelFixture.h"

#include "model/objects/ModelHelpers.h"
#include "platform/files/IniFile.h"

using namespace modeltest;
using testsupport::readFile;

namespace {
class NetTest : public ModelFixture {};

// The starting values, "keep" and -99, appear in none of the parsed lines, so a field that still
// holds its own after a parse was not written by ParseResEntry.
struct ParsedEntry {
    std::string datUrl = "keep";
    int count = -99, size = -99;
    std::string title = "keep", lastFetch = "keep", lastModified = "keep", subCaption = "keep";
    int scroll = -99, degree = -99, fetched = -99;
};

// Empties ResLines first, so the line given is the one at index 0 and whatever the network held
// before is lost. The entry is made anew on each call, so no value carries over from an earlier
// parse.
ParsedEntry parseLine(TCh2Net& net, const std::string& line)
{
    net.ResLines.clear();
    net.ResLines.add(line);
    ParsedEntry e;
    net.ParseResEntry(0, e.datUrl, e.count, e.size, e.title, e.lastFetch, e.lastModified, e.subCaption, e.scroll,
                      e.degree, e.fetched);
    return e;
}
}  // namespace

TEST_F(NetTest, ParseResEntryReadsEveryFieldAndItsFallbacks)
{
    makeModel();
    TCh2Net& net = mainNet();
    const std::string url = "http://h.2ch.net/b/dat/1.dat";

    // Nine values split by tabs follow the address and its "=": count, size, title, last fetch,
    // last modified, caption, scroll, degree and fetched bytes. Title and caption are stored with
    // character entities and come back decoded, so "T&amp;T" reads as "T&T".
    ParsedEntry full = parseLine(net, url + "=12\t3456\tT&amp;T\t2005/01/01 12:34:56\t2005/01/02 00:00:00\tmy &lt;cap&gt;\t80\t2\t3000");
    EXPECT_EQ(full.datUrl, url);
    EXPECT_EQ(full.count, 12);
    EXPECT_EQ(full.size, 3456);
    EXPECT_EQ(full.title, "T&T");
    EXPECT_EQ(full.lastFetch, "2005/01/01 12:34:56");
    EXPECT_EQ(full.lastModified, "2005/01/02 00:00:00");
    EXPECT_EQ(full.subCaption, "my <cap>");
    EXPECT_EQ(full.scroll, 80);
    EXPECT_EQ(full.degree, 2);
    EXPECT_EQ(full.fetched, 3000);

    // Eight fields, a title with one trailing blank: fetched bytes falls back to the size.
    ParsedEntry eight = parseLine(net, url + "=10\t2048\tA&amp;B \t\t\t\t0\t3");
    EXPECT_EQ(eight.count, 10);
    EXPECT_EQ(eight.size, 2048);
    EXPECT_EQ(eight.title, "A&B");
    EXPECT_EQ(eight.scroll, 0);
    EXPECT_EQ(eight.degree, 3);
    EXPECT_EQ(eight.fetched, 2048);

    // Not numbers where numbers belong: scroll and degree 0.
    ParsedEntry loose = parseLine(net, url + "=1\t2\tt\t\t\t\tx\ty\tz");
    EXPECT_EQ(loose.scroll, 0);
    EXPECT_EQ(loose.degree, 0);
    // A ninth field that is no number counts as a missing one: "z" gives way to the size, 2.
    EXPECT_EQ(loose.fetched, 2);

    // A count that is no number stops the parse: the times and the caption
    // come back empty, what was not reached keeps the caller's values.
    ParsedEntry badCount = parseLine(net, url + "=x\t5\tt\tf\tm\ts\t1\t2\t3");
    EXPECT_EQ(badCount.datUrl, url);
    EXPECT_EQ(badCount.count, -99);
    EXPECT_EQ(badCount.size, -99);
    EXPECT_EQ(badCount.lastFetch, "");
    EXPECT_EQ(badCount.subCaption, "");
    EXPECT_EQ(badCount.title, "keep");

    // Count and size are read in turn, and an empty size is no number. The 7 read before it has
    // already been handed over and stays, while the size keeps the caller's -99.
    ParsedEntry badSize = parseLine(net, url + "=7\t\tt");
    EXPECT_EQ(badSize.count, 7);
    EXPECT_EQ(badSize.size, -99);

    ParsedEntry beyond;
    // Index 5 is past the single line left from the parse before. Here the address comes back
    // empty and count and size become 0, unlike a bad count, which leaves both numbers at -99; the
    // title is untouched in either case.
    net.ParseResEntry(5, beyond.datUrl, beyond.count, beyond.size, beyond.title, beyond.lastFetch,
                      beyond.lastModified, beyond.subCaption, beyond.scroll, beyond.degree, beyond.fetched);
    EXPECT_EQ(beyond.datUrl, "");
    EXPECT_EQ(beyond.count, 0);
    EXPECT_EQ(beyond.size, 0);
    EXPECT_EQ(beyond.title, "keep");
}

TEST_F(NetTest, PutResEntryRoundTripsAndKeepsTheFieldsWhole)
{
    makeModel();
    TCh2Net& net = mainNet();
    // Index -1 adds a line. Tabs and line breaks inside a text would split the field or the line,
    // so each such character becomes one blank: "a\tb\r\nc" is stored as "a b  c", with two blanks
    // for the CR and the LF. A degree of 0 is stored as 6.
    net.PutResEntry(-1, "http://h.2ch.net/b/dat/1.dat", 3, 300, "a\tb\r\nc", "f", "m", "s\tx", 5, 0, 250);
    ASSERT_EQ(net.ResLines.count(), 1);
    EXPECT_EQ(net.ResLines[0], "http://h.2ch.net/b/dat/1.dat=3\t300\ta b  c\tf\tm\ts x\t5\t6\t250");
    const ResEntry e = net.ParseResEntry(0);
    EXPECT_EQ(e.degree, 6);
    EXPECT_EQ(e.title, "a b  c");
    EXPECT_EQ(e.fetchedBytes, 250);

    // An index that exists replaces that line in place, so the count of lines stays 1.
    net.PutResEntry(0, "http://h.2ch.net/b/dat/1.dat", 4, 400, "t", "", "", "", 0, 2, 400);
    ASSERT_EQ(net.ResLines.count(), 1);
    EXPECT_EQ(net.ParseResEntry(0).count, 4);
}

// The fields after the ninth (the server's Last-Modified, the log's
// charset, and any a later version adds) are kept by every rewrite of a
// line from its nine values; only a line made anew for another log drops
// them. An earlier version's line of nine or ten fields reads as before.
TEST_F(NetTest, ARewrittenStateLineKeepsTheFieldsAfterTheNinth)
{
    makeModel();
    TCh2Net& net = mainNet();
    const std::string url = "http://h.2ch.net/b/dat/1.dat";
    // Count 3, size 300, title "t", three empty texts, scroll 0, degree 6, fetched bytes 250. The
    // cases differ just in what is put behind this.
    const std::string nine = url + "=3\t300\tt\t\t\t\t0\t6\t250";
    const struct {
        const char* what;
        std::string line;
        std::string later;  // what follows the ninth field
    } cases[] = {
        {"nine fields", nine, ""},
        {"a Last-Modified", nine + "\tMon, 01 Jan 2024 00:00:00 GMT", "\tMon, 01 Jan 2024 00:00:00 GMT"},
        {"a Last-Modified and a charset", nine + "\tMon, 01 Jan 2024 00:00:00 GMT\tEUC-JP",
         "\tMon, 01 Jan 2024 00:00:00 GMT\tEUC-JP"},
        {"a charset alone, and a field of a later version", nine + "\t\tUTF-8\tmore", "\t\tUTF-8\tmore"},
        {"a reading place by its post", nine + "\t\t\t12:-3:0", "\t\t\t12:-3:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net.ResLines.clear();
        net.ResLines.add(c.line);
        const ResEntry e = net.ParseResEntry(0);
        EXPECT_EQ(e.count, 3);
        EXPECT_EQ(e.title, "t");
        EXPECT_EQ(e.fetchedBytes, 250);
        ResEntry changed = e;
        changed.degree = 2;
        // Writing back a whole entry changes the degree from 6 to 2 and nothing else; the later
        // fields must return byte for byte, with the empty ones that hold their places.
        net.PutResEntry(0, changed);
        EXPECT_EQ(net.ResLines[0], url + "=3\t300\tt\t\t\t\t0\t2\t250" + c.later);
        // With false as the last argument the later fields go, even though the address is the
        // same, and the line ends at 250 in every case.
        net.PutResEntry(0, url, 3, 300, "t", "", "", "", 0, 2, 250, false);
        EXPECT_EQ(net.ResLines[0], url + "=3\t300\tt\t\t\t\t0\t2\t250");
    }
    // One field set; empty ones after the ninth are left off the end.
    EXPECT_EQ(WithStateLineField(nine, kStateLineCharsetField, "EUC-JP"), nine + "\t\tEUC-JP");
    // Clearing the charset also takes away the empty tenth field that stood before it, so the line
    // is back to exactly nine fields.
    EXPECT_EQ(WithStateLineField(nine + "\t\tEUC-JP", kStateLineCharsetField, ""), nine);
    // Here the cleared field has one after it, so its tab must stay; without it the charset would
    // slide into the place of the server's Last-Modified.
    EXPECT_EQ(WithStateLineField(nine + "\tLM\tEUC-JP", kStateLineServerModifiedField, ""), nine + "\t\tEUC-JP");
    // Field numbers count from 0 after the "=", so 6 is the scroll position: 0 becomes 12 and the
    // degree behind it stays 6.
    EXPECT_EQ(WithStateLineField(nine, 6, "12"), url + "=3\t300\tt\t\t\t\t12\t6\t250");
}

TEST_F(NetTest, StateLinesAreFoundByOneRuleOnWholeKeys)
{
    makeModel();
    TCh2Net& net = mainNet();
    // A trap for a plain text search: this address ends in "11.dat" and the title holds "1.dat=",
    // yet a lookup of 1.dat must pass over it and give index 1.
    net.ResLines.add("http://h.2ch.net/b/dat/11.dat=1\t1\t1.dat=\t\t\t\t0\t6\t1");
    net.ResLines.add("http://h.2ch.net/b/dat/1.dat=1\t1\tt\t\t\t\t0\t6\t1");
    net.ResLines.add("http://h.2ch.net/bb/dat/2.dat=1\t1\tt\t\t\t\t0\t6\t1");
    net.ResLines.add("http://h.2ch.net/mega/txt/mega_3b.txt=1\t1\tt\t\t\t\t0\t6\t1");
    // An index of -1 means that no line belongs to the key.
    const struct {
        const char* key;
        int index;
    } cases[] = {
        {"http://h.2ch.net/b/dat/1.dat", 1},
        {"http://h.2ch.net/b/dat/11.dat", 0},
        {"https://h.2ch.net/b/dat/1.dat", 1},          // the same thread over https
        {"http://H.2CH.NET/b/dat/1.dat", 1},           // host letter case
        {"https://h.2ch.net:443/b/dat/1.dat", 1},      // the scheme's own port
        {"http://h.2ch.net:80/b/dat/1.dat", 1},
        {"http://u:pw@h.2ch.net/b/dat/1.dat", 1},      // user information
        {"http://h%2E2ch.net/b/dat/1.dat", 1},         // a percent-encoded host
        {"http://h.2ch.net/b/DAT/1.dat", 1},           // "dat/" as the log path reads it
        {"http://h.2ch.net/B/dat/1.dat", -1},          // the path's letter case: another address
        {"http://h.2ch.net/b/dat/1.DAT", -1},
        {"http://h.2ch.net:8080/b/dat/1.dat", -1},     // another port
        {"http://h.2ch.net:443/b/dat/1.dat", -1},      // https's port under http
        {"http://h.2ch.net/b/kako/1/1.dat", 1},        // its past-log address
        {" http://h.2ch.net/b/dat/1.dat ", 1},
        {"http://h.2ch.net/b/dat/2.dat", -1},          // another board's folder
        {"http://h.2ch.net/bb/dat/2.dat", 2},
        {"http://h.2ch.net/mega/txt/mega_3b.txt", 3},
        {"http://g.2ch.net/b/dat/1.dat", -1},          // another host
        {"1.dat", -1},                                 // no thread address
        {"", -1},
    };
    // The method and the free function are run on the same lines and keys, so that a change to one
    // that the other does not follow shows up here.
    for (const auto& c : cases) {
        EXPECT_EQ(net.IndexOfResEntry(c.key), c.index) << c.key;
        EXPECT_EQ(IndexOfStateLine(net.ResLines, c.key), c.index) << c.key;
    }
}

TEST_F(NetTest, OldBoardTextIsConvertedAndWrittenBackAtOnce)
{
    // Mixes the cases one load must handle: "=" as separator, a heading already split by a tab, a
    // line with two addresses where both "=" become tabs, and schemes in capitals, which are
    // written back in small letters.
    const std::string old = sj("【News】=1\r\nNews=http://h.2ch.net/news/\r\n【X】=-1\r\n"
                               "Two=http://a.2ch.net/x/=HTTP://b.2ch.net/y/\r\n【Y】\t0\r\n"
                               "Safe=https://s.5ch.net/s/\r\nUpper=HTTPS://u.5ch.net/u/\r\n");
    // The file has to be there before makeModel, which reads the lists.
    writeAt(mainFolder() + "board.txt", old);
    makeModel();
    const std::string expected = sj("【News】\t1\r\nNews\thttp://h.2ch.net/news/\r\n【X】\t-1\r\n"
                                    "Two\thttp://a.2ch.net/x/\thttp://b.2ch.net/y/\r\n【Y】\t0\r\n"
                                    "Safe\thttps://s.5ch.net/s/\r\nUpper\thttps://u.5ch.net/u/\r\n");
    EXPECT_EQ(mainNet().BoardLines.text(), expected);
    // The model is still alive at this point, so the converted text was written while loading and
    // not when the model was closed.
    EXPECT_EQ(readFile(mainFolder() + "board.txt"), expected);
}

TEST_F(NetTest, SaveListSortsStateLinesAndWritesRssMarksOnlyForTheReader)
{
    makeModel();
    TCh2Net& net = mainNet();
    net.ResLines.add("http://b.2ch.net/x/dat/2.dat=1\t1\tt\t\t\t\t0\t6\t1");
    net.ResLines.add("HTTP://A.2ch.net/x/dat/1.dat=1\t1\tt\t\t\t\t0\t6\t1");
    net.ResLines.add("http://a.2ch.net/x/dat/3.dat=1\t1\tt\t\t\t\t0\t6\t1");
    // Saving sorts ResLines itself and not just the text written, so an index taken before a save
    // may name another line after it: the b.2ch.net line moves from 0 to 2.
    ASSERT_TRUE(net.SaveList(0));
    EXPECT_EQ(lineName(net.ResLines[0]), "HTTP://A.2ch.net/x/dat/1.dat");
    EXPECT_EQ(lineName(net.ResLines[1]), "http://a.2ch.net/x/dat/3.dat");
    EXPECT_EQ(lineName(net.ResLines[2]), "http://b.2ch.net/x/dat/2.dat");
    EXPECT_EQ(readFile(mainFolder() + "GetResList.txt"), net.ResLines.text());

    // A network that is not the RSS reader reports success for list 2 although it writes no file,
    // so true does not prove that the file exists.
    net.RssLines.add("mark");
    EXPECT_TRUE(net.SaveList(2));
    EXPECT_FALSE(testsupport::fileExists(mainFolder() + "GetRssList.txt"));
    rssNet().RssLines.add("mark");
    EXPECT_TRUE(rssNet().SaveList(2));
    EXPECT_EQ(readFile(rssFolder() + "GetRssList.txt"), "mark\r\n");
}

TEST_F(NetTest, AFailedListWriteIsReportedAndLeavesNothingHalfWritten)
{
    makeModel();
    TCh2Net& net = mainNet();
    // A folder where the file should go: the rename cannot replace it.
    ensureFolder(mainFolder() + "GetResList.txt");
    net.ResLines.add("http://h.2ch.net/b/dat/1.dat=1\t1\tt\t\t\t\t0\t6\t1");
    EXPECT_FALSE(net.SaveList(0));
    // The same obstacle for a list of the model: list 0 goes to BookMark.txt and fails, while list
    // 1 has a file of its own and is still written.
    ensureFolder(Cfg.ConfPath + "BookMark.txt");
    EXPECT_FALSE(model->SaveLists(0));
    EXPECT_TRUE(model->SaveLists(1));
}

TEST_F(NetTest, CaptionRenamesTheOtherNetworkWhichStillReadsItsFirstFolder)
{
    // The settings lie in the network's first folder and the board list in the folder named by the
    // caption. The caption must therefore be read before the board list; the two lines expected
    // below come from "Mine".
    writeAt(otherFolder() + "Net.ini", "[Main]\r\nCaption=Mine\r\nBoardListURL=http://x.example/menu.html\r\n");
    writeAt(netFolder("Mine") + "board.txt", sj("【A】\t0\r\nb\thttp://x.example/b/\r\n"));
    makeModel();
    EXPECT_EQ(otherNet().Name, "Mine");
    EXPECT_EQ(otherNet().BoardListURL, "http://x.example/menu.html");
    EXPECT_EQ(otherNet().BoardLines.count(), 2);
    // Destroying the model writes the settings to the new folder, so this must come before that
    // Net.ini is opened.
    model.reset();
    IniFile saved(netFolder("Mine") + "Net.ini");
    EXPECT_EQ(saved.readString("Main", "BoardListURL", ""), "http://x.example/menu.html");
    // The caption is not copied along; the rename rests on the Net.ini of the first folder alone.
    EXPECT_FALSE(saved.valueExists("Main", "Caption"));
    // The next start reads the same Net.ini of the first folder again.
    makeModel();
    EXPECT_EQ(otherNet().Name, "Mine");
}

TEST_F(NetTest, AnUnsafeCaptionDoesNotBecomeAFolder)
{
    // Used as a folder name, this caption would lead out of the configuration folder, so the
    // network keeps its default name.
    writeAt(otherFolder() + "Net.ini", "[Main]\r\nCaption=../escape\r\n");
    makeModel();
    EXPECT_EQ(otherNet().Name, sj("その他BBS"));
    EXPECT_FALSE(testsupport::fileExists(Cfg.ConfPath + "../escape"));
}

TEST_F(NetTest, APasswordInNetIniMovesIntoTheSecretStoreOnce)
{
    writeAt(mainFolder() + "Net.ini", "[Main]\r\nLogin=1\r\nUserID=me\r\nPassword=hunter2\r\n");
    makeModel();
    EXPECT_TRUE(mainNet().Login);
    EXPECT_EQ(mainNet().UserID, "me");
    EXPECT_EQ(mainNet().Password, "hunter2");
    // By the time the model is made, the password has left the file and is held under the
    // network's SecretKey.
    EXPECT_EQ(readFile(mainFolder() + "Net.ini").find("hunter2"), std::string::npos);
    std::string stored;
    ASSERT_TRUE(SecretStore::load(mainNet().SecretKey(), stored));
    EXPECT_EQ(stored, "hunter2");

    // A password changed in memory is saved when the model is destroyed, again to the store and
    // not to Net.ini; the second makeModel can get it back from nowhere else.
    mainNet().Password = "changed";
    model.reset();
    EXPECT_EQ(readFile(mainFolder() + "Net.ini").find("changed"), std::string::npos);
    makeModel();
    EXPECT_EQ(mainNet().Password, "changed");
}

TEST_F(NetTest, ProgressHandlersWriteTheStatusBar)
{
    RecordingStatusBar bar;
    setStatusBarSink(&bar);
    makeModel();
    TCh2Net& net = mainNet();
    // 500 of 2000 bytes is 500 * 100 / 2000 = 25, shown both as text in pane 2 and as the bar's
    // position.
    net.OnHttpWork(500, 2000);
    EXPECT_EQ(bar.panes[2], "25%");
    EXPECT_EQ(bar.progress, 25);
    net.OnHttpWork(10, -1);  // no length: nothing changes
    EXPECT_EQ(bar.panes[2], "25%");
    net.OnHttpConnected();
    EXPECT_EQ(bar.panes[0], net.Name + sj("に接続しました。"));
    // With the default menu address the message named the network. For a board's subject.txt it
    // names the address up to the last slash, without the file name.
    net.BoardListURL = "http://h.2ch.net/b/subject.txt";
    net.OnHttpConnected();
    EXPECT_EQ(bar.panes[0], "http://h.2ch.net/b/" + sj("に接続しました。"));
    // Besides writing the message, which gives the whole address this time, the handler sets a
    // colour in the shared Cfg.
    net.OnHttpWorkBegin("gzip");
    EXPECT_EQ(Cfg.GaugeColor.get(), 6974207);
    EXPECT_EQ(bar.panes[0], net.BoardListURL + sj("を取得します。"));
    net.OnHttpDisconnected();
    EXPECT_EQ(bar.panes[2], "");
}

TEST_F(NetTest, AnEmptyConfFolderGivesTheDefaultLists)
{
    makeModel();
    // The main network, the other one and the RSS reader are made even when no file describes
    // them.
    ASSERT_EQ(model->NetList.size(), 3u);
    EXPECT_EQ(model->BookMarkLines.text(), sj("0\tお気に入り\t\t\t0\t0\t0\r\n"));
    EXPECT_EQ(model->StoreLines.text(), sj("0\tスレッド倉庫\t\t\t0\t0\t0\r\n"));
    EXPECT_EQ(model->BoardBookMarkLines.count(), 0);
    EXPECT_EQ(mainNet().BoardListURL, kMainBoardMenuUrl);
    EXPECT_EQ(model->FindNetByKind(50), &rssNet());
    EXPECT_EQ(model->FindNetByName(sj("その他BBS")), &otherNet());
    // An unknown name gives a null pointer, so a caller must check before using the result.
    EXPECT_EQ(model->FindNetByName("none"), nullptr);
    // Passing -1 writes several lists at once, BoardBookMark.txt even though its list is empty,
    // but leaves out Brocralist.txt, which is written when 3 asks for it by number.
    EXPECT_TRUE(model->SaveLists(-1));
    EXPECT_TRUE(testsupport::fileExists(Cfg.ConfPath + "BoardBookMark.txt"));
    EXPECT_FALSE(testsupport::fileExists(Cfg.ConfPath + "Brocralist.txt"));
    EXPECT_TRUE(model->SaveLists(3));
    EXPECT_TRUE(testsupport::fileExists(Cfg.ConfPath + "Brocralist.txt"));
}
