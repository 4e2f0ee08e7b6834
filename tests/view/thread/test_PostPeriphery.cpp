// What the post menu hands on besides replies and hiding: a post's pictures
// saved into a folder, the scrapbook line, the browser-crasher list dialog,
// and the timing test of an Alt-held open.
#include "ViewerFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "support/TestSupport.h"
#include "view/popup/ImageFetch.h"
#include "view/thread/Scrapbook.h"
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TThBrowsing.h"
#include "view/thread/ThumbnailList.h"

using namespace viewertest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const std::string kKey = "1200000004";

// The thread is not opened in the set-up, because the log of a picture test holds the server's
// address and must be put together first.
class PostPeripheryTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;

    // A failed ASSERT ends only this helper and marks the test as failed; the caller goes on to
    // its next line.
    void open(const std::string& log)
    {
        store(kKey, log);
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
    }
    // The same record form as the log of posts by ID, but with one fixed ID, as nothing here
    // depends on who wrote a post.
    static std::string line(const std::string& message, const std::string& title = "")
    {
        return "name<>sage<>2005/01/01 12:00:00 ID:abcd<>" + message + "<>" + title + "\n";
    }
};

TEST_F(PostPeripheryTest, APostsPicturesAreSavedUnderTheirOwnNamesNeverOverAFile)
{
    const std::string base = server->baseUrl();
    std::string host = base.substr(base.find("://") + 3);
    writeFile(site.file("p/a.jpg"), "JPEG-A");
    writeFile(site.file("q/a.jpg"), "JPEG-A2");
    writeFile(site.file("p/b.png"), "PNG-B");
    // A server that answers a page for a picture's address.
    writeFile(site.file("p/page.jpg.html"), "<html>no picture</html>");
    // Post 2 holds six addresses. Three lead to pictures, one to a file the server does not have,
    // and the last two end in ".." and in "/", which give no file name. At most three can be
    // saved.
    open(line("first", "title") +
         line(base + "/p/a.jpg <br> ttp://" + host + "/q/a.jpg <br> " + base + "/p/b.png <br> " + base +
              "/p/missing.jpg <br> " + base + "/p/.. <br> " + base + "/p/") +
         line("a word with .jpg but no address"));
    testsupport::TempDir saves;
    // A file of that name stands there from the start, so the very first save already meets a
    // clash.
    writeFile(saves.file("b.png"), "older");
    std::vector<std::string> asked;
    // The chooser answers with a file, but only its folder is used: "whatever.txt" must never
    // appear, and the pictures keep their own names.
    pane->chooseImageSaveFile = [&](const std::string&, const std::string& name) {
        asked.push_back(name);
        return saves.file("whatever.txt");
    };
    // -1 stands for "not reported yet", as 0 is a real result: with skipping, the save ends with
    // nothing written.
    int saved = -1;
    pane->onImagesSaved = [&](int n) { saved = n; };

    struct Case {
        int mode;
        int saved;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
    };
    // The cases build on one another in the same folder. The first leaves a file under each name,
    // so in the second all three pictures find theirs taken and 0 are saved. In the last, both
    // pictures named a.jpg write the same file, so the later one's content stays while the count
    // is still 3.
    const Case cases[] = {
        // Two of the same name: the second numbered; b.png stands, the new one beside it.
        {1, 3, {{"a.jpg", "JPEG-A"}, {"a(2).jpg", "JPEG-A2"}, {"b.png", "older"}, {"b(2).png", "PNG-B"}}},
        // Skip: nothing that stands is touched, nothing new is written.
        {2, 0, {{"a.jpg", "JPEG-A"}, {"a(2).jpg", "JPEG-A2"}, {"b.png", "older"}}},
        // Overwrite, as the setting says.
        {0, 3, {{"a.jpg", "JPEG-A2"}, {"b.png", "PNG-B"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Cfg.Frm_C.ImageSameNameSave = c.mode;
        // The mark is reset before each save, or the wait would end at once on the count of the
        // previous case.
        saved = -1;
        pane->MnuResPopup(2);
        pane->MnuResSaveImageClick();
        ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
        EXPECT_EQ(saved, c.saved);
        for (const auto& [name, content] : c.files)
            EXPECT_EQ(readFile(saves.file(name)), content) << name;
    }
    // The dialog is offered the name of the post's first picture.
    EXPECT_EQ(asked.front(), "a.jpg");
    EXPECT_FALSE(std::filesystem::exists(saves.file("missing.jpg")));
    EXPECT_FALSE(std::filesystem::exists(saves.file("whatever.txt")));
    // The folder of the chosen file is kept in the settings for the next save.
    EXPECT_EQ(Cfg.Frm_C.ImageSavePath, saves.path());

    // A post that names ".jpg" without an address: nothing is asked.
    asked.clear();
    // Post 3 has ".jpg" in its text but no address, so the chooser must not be called at all.
    pane->MnuResPopup(3);
    pane->MnuResSaveImageClick();
    EXPECT_TRUE(asked.empty());
}

TEST_F(PostPeripheryTest, ThePictureDialogOpensInAJapaneseFolderAndKeepsIt)
{
    const std::string base = server->baseUrl();
    writeFile(site.file("p/a.jpg"), "JPEG-A");
    open(line("first", "title") + line(base + "/p/a.jpg"));
    testsupport::TempDir root;
    // In Shift_JIS the second byte of "ソ" is that of a backslash. Code that splits the path byte
    // by byte in that encoding would cut this folder name in two.
    const std::string first = root.file("画像/ソフト/");
    const std::string second = root.file("保存先/");
    // The names are UTF-8 here, and u8path makes sure they are taken as such when the folders are
    // made.
    std::filesystem::create_directories(std::filesystem::u8path(first));
    std::filesystem::create_directories(std::filesystem::u8path(second));
    Cfg.Frm_C.ImageSavePath = utf8ToSjis(first);  // as Config.ini keeps it
    std::vector<std::string> opened;
    pane->chooseImageSaveFile = [&](const std::string& folder, const std::string& name) {
        // The folder is noted as the dialog gets it. The setting holds Shift_JIS, but the
        // comparison at the end expects UTF-8, so it has to be converted on the way.
        opened.push_back(folder);
        return second + name;
    };
    int saved = -1;
    pane->onImagesSaved = [&](int n) { saved = n; };
    pane->MnuResPopup(2);
    pane->MnuResSaveImageClick();
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(readFile(second + "a.jpg"), "JPEG-A");
    // The answer was UTF-8 and goes back into the setting as Shift_JIS, the reverse of the way in.
    EXPECT_EQ(Cfg.Frm_C.ImageSavePath, utf8ToSjis(second));
    saved = -1;
    // The post chosen by the last popup still holds, so the click alone starts a second save.
    pane->MnuResSaveImageClick();
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    // The first dialog opens in the folder from the settings, the second in the one chosen in the
    // first.
    EXPECT_EQ(opened, (std::vector<std::string>{first, second}));
}

// The post menu's save shows its progress in the middle of the pane, can be
// stopped there, and waits for a save that runs: the second is refused with
// a word before any folder is asked.
TEST_F(PostPeripheryTest, APostsPictureSaveIsSeenAndStoppedAndWaitsItsTurn)
{
    const std::string base = server->baseUrl();
    // The picture needs a body of some length, so that the server can hold it back while the
    // transfer is under way.
    writeFile(site.file("p/slow.jpg"), std::string(4096, 's'));
    writeFile(site.file("p/a.jpg"), "JPEG-A");
    open(line("first", "title") + line(base + "/p/slow.jpg <br> " + base + "/p/a.jpg"));
    testsupport::TempDir saves;
    int asked = 0;
    pane->chooseImageSaveFile = [&](const std::string&, const std::string& name) {
        ++asked;
        return saves.file(name);
    };
    int saved = -1;
    pane->onImagesSaved = [&](int n) { saved = n; };
    // The stall lasts longer than the test is willing to wait for anything, so the save is certain
    // to be running at the checks below and can end only by being stopped.
    server->stallBody("/p/slow.jpg", 100, testsupport::kBeyondLiveness);
    pane->MnuResPopup(2);
    pane->MnuResSaveImageClick();
    ASSERT_NE(pane->PnlThumbnailList, nullptr);
    ThumbnailListPanel* panel = pane->PnlThumbnailList;
    ASSERT_TRUE(panel->saving());
    // isHidden() tells a widget's own state, whatever its parents do. The progress box can thus
    // count as shown while the list panel counts as hidden.
    EXPECT_FALSE(panel->PnlDownload->isHidden());
    EXPECT_TRUE(panel->isHidden()) << "the list itself stays closed";
    const QRect place = panel->PnlDownload->geometry();
    // One pixel of difference is allowed, as the centre of an even width falls between two pixels
    // and is rounded.
    EXPECT_LE(std::abs(place.center().x() - pane->rect().center().x()), 1);
    EXPECT_LE(std::abs(place.center().y() - pane->rect().center().y()), 1);

    pane->MnuResSaveImageClick();
    // The count stays at 1 because the refusal comes before the chooser is called.
    EXPECT_EQ(asked, 1) << "no folder is asked for a second save";
    EXPECT_NE(statusBar.panes[StatusPaneMain].find(sj("画像の保存中です")), std::string::npos);

    panel->ButStop->click();
    // A stopped save reports its end in the same way as a finished one, with the number of
    // pictures written so far, here 0.
    ASSERT_TRUE(pumpUntil([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(panel->Label1->text(), QStringLiteral("中止しました"));
    // The picture cut off halfway leaves no partial file, and the one after it is not started.
    EXPECT_FALSE(std::filesystem::exists(saves.file("slow.jpg")));
    EXPECT_FALSE(std::filesystem::exists(saves.file("a.jpg")));
    // The held answer is let go before the fixture takes the server down.
    server->releaseStalls();
}

TEST(ImageFileNameOfUrl, TheLastSegmentIsOneCheckedName)
{
    struct Case {
        const char* url;
        const char* name;
    };
    // The name is what follows the last character a file name cannot hold, "/", "\\", "?" and ";"
    // among them: "a.cgi?x=1&f=b?c.png" gives "c.png". "." and ".." give an empty name, since they
    // mean folders. "%2e%2e" is not decoded and stays a plain name.
    const Case cases[] = {
        {"http://h/p/a.jpg", "a.jpg"},
        {"http://h/p/x.cgi?f=b.png", "f=b.png"},
        {"http://h/p/", ""},
        {"http://h/p/..", ""},
        {"http://h/p/.", ""},
        {"http://h/a\\b.gif", "b.gif"},
        {"http://h/p/%2e%2e", "%2e%2e"},
        {"http://h/p/x;y;z.jpg", "z.jpg"},       // after the last character a name cannot hold
        {"http://h/a\\b\\c.gif", "c.gif"},
        {"http://h/p/a.cgi?x=1&f=b?c.png", "c.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageFileNameOfUrl(c.url), c.name) << c.url;
}

// The address goes in as Shift_JIS and the name comes out as UTF-8, the form the tests use for
// files on disk.
TEST(ImageFileNameOfUrl, AJapaneseNameIsANameOnDisk)
{
    // "ソ" and "表" hold the byte of "\\" in Shift_JIS: no separator.
    EXPECT_EQ(ImageFileNameOfUrl("http://h/p/" + utf8ToSjis("ソフト表.jpg")), "ソフト表.jpg");
}

TEST_F(PostPeripheryTest, TheScrapbookTakesOneLinePerAppend)
{
    open(line("first", "title") + line("second"));
    // A caption of blanks only counts as none, so the line takes the title instead.
    thread->SubCaption = "  ";
    // A tab inside the title would add a field to the line. It is turned into a space and the
    // outer blanks go, so " A\tthread " becomes "A thread".
    thread->Title = " A\tthread ";
    const std::string path = ScrapbookPath();
    EXPECT_FALSE(std::filesystem::exists(path));
    pane->MnuResPopup(2);
    pane->ActResScrapbookExecute();
    pane->ActResScrapbookExecute();
    // Fields are board, title and address, parted by tabs, and the post number is set directly
    // behind the thread's address. The board name keeps the blank at its end.
    const std::string expected = "news \tA thread\t" + thread->GetUrl(0, false) + "2\r\n";
    // Appending the same post twice gives two equal lines; there is no check for one already
    // there.
    EXPECT_EQ(readFile(path), expected + expected);
    // This is what makes the address above right: without the "/" at its end, the 2 would run into
    // the thread key.
    EXPECT_EQ(thread->GetUrl(0, false).back(), '/');
    // The action is there, but out of sight, as its list is.
    EXPECT_FALSE(pane->ActResScrapbook->isVisible());

    const std::vector<ScrapbookEntry> rows = LoadScrapbook(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].board, "news ");
    EXPECT_EQ(rows[0].title, "A thread");
    EXPECT_EQ(rows[0].url, thread->GetUrl(0, false) + "2");
    // The line has three fields, so the number is left empty, though the address ends in one.
    EXPECT_EQ(rows[0].number, "");
}

TEST_F(PostPeripheryTest, AHugeScrapbookLineGivesNoRowAndStaysInTheFile)
{
    open(line("first", "title") + line("second"));
    const std::string path = ScrapbookPath();
    const std::string huge(10 * 1024 * 1024, 'x');
    // The oversized line stands between two good ones, so the row "two" shows that reading goes on
    // after it.
    writeFile(path, "b \tone\thttp://h/test/read.cgi/b/1/1\r\n" + huge + "\r\nb \ttwo\thttp://h/test/read.cgi/b/2/3\r\n");
    const std::vector<ScrapbookEntry> rows = LoadScrapbook(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "one");
    EXPECT_EQ(rows[1].title, "two");
    pane->MnuResPopup(2);
    pane->ActResScrapbookExecute();
    // The append must not rebuild the file from the rows it can read, or the long line would be
    // lost. It is looked for with its line end, so it must be there whole.
    const std::string file = readFile(path);
    EXPECT_NE(file.find(huge + "\r\n"), std::string::npos) << "nothing of the file is lost";
    // The two rows from before and the new one; the long line still gives none.
    EXPECT_EQ(LoadScrapbook(path).size(), 3u);
}

// A scrapbook that is there but cannot be read (no permission, a folder in
// its place) is never written over: the append fails with a word in the
// status bar, and the file keeps every line it had.
TEST_F(PostPeripheryTest, AScrapbookThatCannotBeReadKeepsItsLines)
{
    open(line("first", "title") + line("second"));
    const std::string path = ScrapbookPath();
    const std::string content = "old \tkept\thttp://h/test/read.cgi/b/1/1\r\n";
    struct Case {
        const char* what;
        bool folder;
    } cases[] = {{"no permission", false}, {"a folder in its place", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder here, and remove_all takes away either.
        std::filesystem::remove_all(path);
        if (c.folder) {
            writeFile(path + "/inside.txt", content);
        } else {
            writeFile(path, content);
            // Mode 0 takes the right to read and to write from the owner as well.
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        }
        // The status bar is emptied, so the message found later must come from this case.
        statusBar.panes[StatusPaneMain].clear();
        {
            // Mode 0 refuses a read only where permissions are enforced, so the test stops if the
            // guard is not active. The guard's scope ends before the file is looked at again.
            testsupport::ScopedFilePermissions permissions;
            ASSERT_TRUE(permissions.active());
            // The failure is checked twice: as the function's result, and through the menu action,
            // which has to put it in the status bar.
            EXPECT_FALSE(AppendScrapbookLine(path, ScrapbookLine(*thread, 2)));
            pane->MnuResPopup(2);
            pane->ActResScrapbookExecute();
            // Reading gives no rows for a file it cannot open, which looks the same as an empty
            // scrapbook. The append must tell the two apart, or it would start a new file over the
            // old lines.
            EXPECT_TRUE(LoadScrapbook(path).empty());
        }
        EXPECT_EQ(statusBar.panes[StatusPaneMain], sj("スクラップブックに書き込めませんでした。"));
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(path));
            EXPECT_EQ(readFile(path + "/inside.txt"), content);
        } else {
            // The rights are given back first, as the test could not read the content otherwise.
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            EXPECT_EQ(readFile(path), content);
        }
    }
    std::filesystem::remove_all(path);
    // Readable again: the next append keeps what was there.
    writeFile(path, content);
    // The text is passed without a line end; the append adds "\r\n" itself.
    EXPECT_TRUE(AppendScrapbookLine(path, "new\tline\thttp://h/2"));
    EXPECT_EQ(readFile(path), content + "new\tline\thttp://h/2\r\n");
}

// The cases share one tab, so each finds the document as the last one left it. The first needs the
// posts still in it, which is why it does not use the URL box.
TEST_F(PostPeripheryTest, TheTimingTestWritesTestDatInPlaceOfTheThread)
{
    open(posts(1, 3));
    ThreadTab* tab = thread->Browser;
    MemoryBrowser* b = browserShowing(thread);
    ASSERT_NE(b, nullptr);
    struct Case {
        const char* what;
        const char* file;
        bool urlBox;
        std::string text;  // what the document shows of it afterwards
    };
    const Case cases[] = {
        {"text after what the tab shows", "<p>TIMING</p>", false, "<p>TIMING</p>\r\n"},
        {"the URL box holds text: the document is emptied first", "<p>AGAIN</p>", true, "<p>AGAIN</p>\r\n"},
        {"an empty file writes nothing", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written before the worker is made, as loaded() is asked before the worker
        // starts.
        writeFile(TThBrowsing::testFilePath(), c.file);
        // Any other text would do; it shows that the worker really put its time there.
        statusBar.panes[StatusPaneMouse] = "x";
        const size_t writes = b->Writes.size();
        TThBrowsing worker(pane->tabHandle(tab), TThBrowsing::testFilePath(), c.urlBox);
        ASSERT_TRUE(worker.loaded());
        worker.start();
        ASSERT_TRUE(worker.waitFor(testsupport::kLiveness));
        // The pane shows the bare number of milliseconds, the same one the worker keeps.
        EXPECT_EQ(statusBar.panes[StatusPaneMouse], std::to_string(worker.elapsedMs()));
        const std::string doc = b->documentText();
        // With the URL box the whole document must equal the text, so nothing of the thread is
        // left. With an empty file this means an empty document: it is emptied even though nothing
        // is written.
        if (c.urlBox) {
            EXPECT_EQ(doc, c.text);
        } else {
            // The text must be found before the places are compared, since "not found" is the
            // largest value and would pass as being after post 3.
            ASSERT_NE(doc.find(c.text), std::string::npos) << doc;
            EXPECT_GT(doc.find(c.text), doc.find("post 3"));
        }
        if (c.text.empty()) {
            EXPECT_EQ(b->Writes.size(), writes);
        }
    }
    // Without test.dat: the status bar says so, nothing is written, the
    // thread does not open instead.
    std::filesystem::remove(TThBrowsing::testFilePath());
    const size_t writes = b->Writes.size();
    // The result is true even though the test cannot run, which tells the caller that the open has
    // been dealt with.
    EXPECT_TRUE(pane->startTimingTest(*thread, tab));
    EXPECT_NE(statusBar.panes[StatusPaneMain].find("test.dat"), std::string::npos);
    EXPECT_EQ(b->Writes.size(), writes);
}

// The dialog works on the list and asks for the clipboard text through the fixture. It is declared
// last, so it is destroyed before the members it uses.
class BrocraDialogTest : public ViewerFixture {
protected:
    StringList list;
    int saves = 0;
    QString clip;
    std::unique_ptr<TDlgBrocraList> dlg;

    // Each call makes a new dialog on the same list, so a test can close one and go on with what
    // is left in the list. The clipboard is replaced before FormShow, which fills the address box
    // from it.
    void show()
    {
        dlg = std::make_unique<TDlgBrocraList>(nullptr, list, [this] {
            ++saves;
            return true;
        });
        dlg->clipboardText = [this] { return clip; };
        dlg->FormShow();
    }
    QStringList urls() const
    {
        QStringList out;
        for (int i = 0; i < dlg->LsbUrl->count(); ++i)
            out << dlg->LsbUrl->item(i)->text();
        return out;
    }
    // Setting the text is followed by a direct call of the handler, so the list is filtered by the
    // new type at once.
    void chooseType(const char* utf8)
    {
        dlg->CmbType->setEditText(QString::fromUtf8(utf8));
        dlg->CmbTypeClick();
    }
};

TEST_F(BrocraDialogTest, EntriesAreListedByTypeAddedAndDeleted)
{
    // One entry has no type, one has blanks around its address, and two are equal. Each is used by
    // a check or a step below.
    list.add("http://a.example/crash");
    list.add(" http://b.example/x \t" + sj("グロ"));
    list.add("http://c.example/\t" + sj("グロ"));
    list.add("http://c.example/\t" + sj("グロ"));
    clip = QStringLiteral("http://copied.example/");
    show();
    // An entry without a type shows under the default one and is repaired in the list.
    EXPECT_EQ(list[0], "http://a.example/crash\t" + sj("ブラクラ"));
    // The box holds an entry for all types at index 0 and the two types found in the list.
    EXPECT_EQ(dlg->CmbType->count(), 3);
    EXPECT_EQ(urls().size(), 4);
    EXPECT_EQ(dlg->EdtBrocraURL->text(), clip);
    EXPECT_TRUE(dlg->ButAddUrl->isEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        int entries;
        QStringList shown;
        int messages;
    };
    // The steps run on one dialog and build on each other: 4 entries, 2 after both equal ones are
    // deleted, 3 after the new one. The blanks typed around the address do not matter for the
    // delete. The message count is a running total, so the second refusal expects 2.
    const Step steps[] = {
        {"filter by type", [&] { chooseType("グロ"); }, 4,
         {QStringLiteral("http://b.example/x"), QStringLiteral("http://c.example/"), QStringLiteral("http://c.example/")}, 0},
        {"two equal entries go with one delete", [&] {
             dlg->EdtBrocraURL->setText(QStringLiteral(" http://c.example/ "));
             dlg->ButDelUrlClick();
         }, 2, {QStringLiteral("http://b.example/x")}, 0},
        {"a new type is added to the box", [&] {
             chooseType("新種");
             dlg->EdtBrocraURL->setText(QStringLiteral("http://d.example/"));
             dlg->ButAddUrlClick();
         }, 3, {QStringLiteral("http://d.example/")}, 0},
        {"adding under all types is refused", [&] {
             dlg->CmbType->setCurrentIndex(0);
             dlg->CmbTypeClick();
             dlg->ButAddUrlClick();
         }, 3, {}, 1},
        {"deleting under all types is refused", [&] { dlg->ButDelUrlClick(); }, 3, {}, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(list.count(), s.entries);
        // An empty list of addresses means "not checked" here, not "nothing shown".
        if (!s.shown.isEmpty()) {
            EXPECT_EQ(urls(), s.shown);
        }
        EXPECT_EQ(static_cast<int>(messages.boxes.size()), s.messages);
    }
    EXPECT_NE(dlg->CmbType->findText(QStringLiteral("新種")), -1);
    // The new entry goes to the end of the list, under the type typed into the box.
    EXPECT_EQ(list[2], "http://d.example/\t" + sj("新種"));
    // Saving is left to the close button: cancelling must not call the save function, however much
    // was changed before.
    dlg->ButCancelClick();
    EXPECT_EQ(saves, 0);
    show();
    dlg->ButCloseClick();
    EXPECT_EQ(saves, 1);

    // A clipboard text without "/" leaves the box empty.
    clip = QStringLiteral("no address");
    show();
    // Only a text with a "/" is taken for an address. With the box empty, the add button is
    // disabled too.
    EXPECT_TRUE(dlg->EdtBrocraURL->text().isEmpty());
    EXPECT_FALSE(dlg->ButAddUrl->isEnabled());
}

TEST_F(BrocraDialogTest, TheCheckWithoutAnAddressSaysSo)
{
    Cfg.Main.BroCraURL = "";
    // Without a check address the result is empty and the status bar names the check, so a caller
    // can tell that there is nothing to open.
    EXPECT_EQ(CrasherCheckUrl("http://x.example/"), "");
    EXPECT_NE(statusBar.panes[StatusPaneMain].find(sj("ブラクラチェック")), std::string::npos);
    Cfg.Main.BroCraURL = "https://check.example.net/?u=";
    // The address is put behind the setting as it stands, with nothing escaped, so the setting has
    // to end where the address belongs, here after "u=".
    EXPECT_EQ(CrasherCheckUrl("http://x.example/"), "https://check.example.net/?u=http://x.example/");
}

}  // namespace
