// The note of what an exit kept of the compose windows, and what the next
// start tells of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/text/Sjis.h"
#include "posting/EditorFiles.h"
#include "posting/KeptComposeText.h"
#include "support/TestSupport.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class KeptComposeTextTest : public ::testing::Test {
protected:
    testsupport::TempDir root;
    KeptComposeFolders folders{root.file("stock/"), root.file("conf/"), root.file("temp/")};
    std::string note = root.file("conf/") + kKeptComposeNote;

    void SetUp() override
    {
        for (const std::string& f : {folders.stock, folders.conf, folders.temp})
            ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
    }
    // A kept text as the compose window writes it.
    void writeKept(const std::string& path, const char* boardName, const char* title, const char* body)
    {
        EditorDraft d;
        d.threadUrl = "http://127.0.0.1:9/news/dat/1100000001.dat";
        d.boardName = utf8ToSjis(boardName);
        d.title = utf8ToSjis(title);
        d.body = utf8ToSjis(body);
        writeFile(path, DraftText(d));
    }
};

// Each exit adds what it kept; a file named twice is named once; the next
// start reads them back in their order.
TEST_F(KeptComposeTextTest, TheNoteKeepsWhatEachExitAdds)
{
    ASSERT_TRUE(AddToKeptComposeNote(note, {{KeptComposeKind::Draft, "20261215181823.txt"},
                                            {KeptComposeKind::EditorFile, "Edit-1.txt"}}));
    ASSERT_TRUE(AddToKeptComposeNote(note, {{KeptComposeKind::EditorFile, "Edit-1.txt"},
                                            {KeptComposeKind::NewThread, "NewThread-20261215181824.txt"}}));
    EXPECT_EQ(readFile(note), "draft\t20261215181823.txt\r\neditor\tEdit-1.txt\r\nnewthread\tNewThread-20261215181824.txt\r\n");
    const std::vector<KeptComposeFile> read = ReadKeptComposeNote(note);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].kind, KeptComposeKind::Draft);
    EXPECT_EQ(read[1].kind, KeptComposeKind::EditorFile);
    EXPECT_EQ(read[2].kind, KeptComposeKind::NewThread);
    EXPECT_EQ(read[2].name, "NewThread-20261215181824.txt");
}

// The note names files within their folders only: a path, a parent, an
// unknown kind or a line without a kind is left out, whatever wrote it.
TEST_F(KeptComposeTextTest, OnlyPlainNamesOfKnownKindsAreRead)
{
    writeFile(note, "draft\t../conf/Config.ini\r\neditor\t/etc/passwd\r\nnewthread\t..\r\nother\tx.txt\r\n"
                    "Edit-1.txt\r\n\r\ndraft\t\r\neditor\tEdit-2.txt\r\n");
    const std::vector<KeptComposeFile> read = ReadKeptComposeNote(note);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "Edit-2.txt");
}

// A note that cannot be read is no note: a pipe or a device is never waited
// on, nor a file past its bound read. The next exit's note takes its place
// where it can.
TEST_F(KeptComposeTextTest, ANoteThatCannotBeReadIsNone)
{
    const struct {
        const char* what;
        std::function<void()> make;
        bool replaced;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0); }, true},
        {"a file past the bound", [&] { writeFile(note, "editor\tEdit-2.txt\r\n" + std::string(1 << 20, 'x')); }, true},
        {"a folder", [&] { ASSERT_EQ(::mkdir(note.c_str(), 0755), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::rmdir(note.c_str());
        ::unlink(note.c_str());
        c.make();
        EXPECT_TRUE(ReadKeptComposeNote(note).empty());
        EXPECT_EQ(AddToKeptComposeNote(note, {{KeptComposeKind::EditorFile, "Edit-1.txt"}}), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(readFile(note), "editor\tEdit-1.txt\r\n");
        }
    }
}

// The message names each file still there by its whole path, a draft with
// its thread's title and a new thread's text with its board's name, under
// a heading that says how to take it up; a file gone meanwhile is not named.
TEST_F(KeptComposeTextTest, TheMessageNamesWhatIsStillThere)
{
    writeKept(folders.stock + "20261215181823.txt", "ニュース速報", "テスト用スレッド", "返信の本文");
    writeKept(folders.conf + "NewThread-20261215181824.txt", "ニュース速報", "新しいスレ", "スレの本文");
    writeFile(folders.temp + "Edit-1.txt", "editing\r\n");
    const std::vector<KeptComposeFile> files = {
        {KeptComposeKind::EditorFile, "Edit-1.txt"},
        {KeptComposeKind::Draft, "20261215181823.txt"},
        {KeptComposeKind::Draft, "20261215181899.txt"},  // removed by the reader
        {KeptComposeKind::NewThread, "NewThread-20261215181824.txt"},
    };
    bool anyDraft = false;
    const std::string text = sjisToUtf8(KeptComposeMessage(files, folders, &anyDraft));
    EXPECT_TRUE(anyDraft);
    EXPECT_EQ(text, "前回の終了時に開いていた書き込みウィンドの内容を残してあります。\n"
                    "\n草稿 (スレッド一覧の「草稿」タブで選んで「編集」を選ぶと、書き込みウィンドで続きを書けます):\n"
                    "　" + folders.stock + "20261215181823.txt　「テスト用スレッド」\n"
                    "\n新規スレッドの本文 (テキストファイル。3行目がスレッド名、10行目からが本文です):\n"
                    "　" + folders.conf + "NewThread-20261215181824.txt　「ニュース速報」\n"
                    "\n外部エディタで編集中だったファイル:\n"
                    "　" + folders.temp + "Edit-1.txt");

    // Only the editor's file: no draft among them.
    EXPECT_NE(KeptComposeMessage({files[0]}, folders, &anyDraft), "");
    EXPECT_FALSE(anyDraft);
    // Nothing left: nothing to tell.
    ::unlink((folders.temp + "Edit-1.txt").c_str());
    EXPECT_EQ(KeptComposeMessage({files[0], files[2]}, folders, &anyDraft), "");
    // A folder in a file's place is no kept text.
    ASSERT_EQ(::mkdir((folders.temp + "Edit-1.txt").c_str(), 0755), 0);
    EXPECT_EQ(KeptComposeMessage({files[0]}, folders), "");
}

// A text kept while its send was under way is noted so; named again
// without the mark it keeps it; taken out, it is gone, and a note that
// names nothing more goes too.
TEST_F(KeptComposeTextTest, TheNoteSaysWhichTextWasBeingSent)
{
    KeptComposeFile sending{KeptComposeKind::Draft, "20261215181823.txt", true};
    ASSERT_TRUE(AddToKeptComposeNote(note, {sending, {KeptComposeKind::EditorFile, "Edit-1.txt"}}));
    ASSERT_TRUE(AddToKeptComposeNote(note, {{KeptComposeKind::Draft, "20261215181823.txt"}}));
    EXPECT_EQ(readFile(note), "draft\t20261215181823.txt\tsending\r\neditor\tEdit-1.txt\r\n");
    std::vector<KeptComposeFile> read = ReadKeptComposeNote(note);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0].sendUnderWay);
    EXPECT_FALSE(read[1].sendUnderWay);

    RemoveFromKeptComposeNote(note, KeptComposeKind::Draft, "20261215181823.txt");
    EXPECT_EQ(readFile(note), "editor\tEdit-1.txt\r\n");
    RemoveFromKeptComposeNote(note, KeptComposeKind::NewThread, "Edit-1.txt");  // another kind
    EXPECT_EQ(readFile(note), "editor\tEdit-1.txt\r\n");
    RemoveFromKeptComposeNote(note, KeptComposeKind::EditorFile, "Edit-1.txt");
    EXPECT_FALSE(fileExists(note));
}

// A hand's edit of a marked line: the mark counts only as written, the
// name counts whatever follows it, and a line without a plain name is left
// out as before. Nothing is lost: the kept file is still named.
TEST_F(KeptComposeTextTest, AMarkEditedByHandIsReadSoundly)
{
    const struct {
        const char* line;
        size_t count;
        bool sending;
    } rows[] = {
        {"draft\t20261215181823.txt\tsending", 1, true},
        {"draft\t20261215181823.txt\tSENDING", 1, false},
        {"draft\t20261215181823.txt\t", 1, false},
        {"draft\t20261215181823.txt\tsending\tmore", 1, false},
        {"draft\t20261215181823.txt\t\xff\xfe", 1, false},
        {"draft\t\tsending", 0, false},
        {"draft\t../conf/Config.ini\tsending", 0, false},
        {"sending\t20261215181823.txt", 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        writeFile(note, std::string(row.line) + "\r\n");
        const std::vector<KeptComposeFile> read = ReadKeptComposeNote(note);
        ASSERT_EQ(read.size(), row.count);
        if (row.count) {
            EXPECT_EQ(read[0].name, "20261215181823.txt");
            EXPECT_EQ(read[0].sendUnderWay, row.sending);
        }
    }
    // The same file twice, marked once: named once, marked.
    writeFile(note, "draft\t20261215181823.txt\r\ndraft\t20261215181823.txt\tsending\r\n");
    const std::vector<KeptComposeFile> read = ReadKeptComposeNote(note);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].sendUnderWay);
    // A note that cannot be read is left as it is by a removal.
    ::unlink(note.c_str());
    ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0);
    RemoveFromKeptComposeNote(note, KeptComposeKind::Draft, "20261215181823.txt");
    struct stat st {};
    ASSERT_EQ(::lstat(note.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The message says of a text that was being sent that the post may be
// written already, and how to look: a draft through the drafts list's
// command that opens its thread, a new thread at its board's address.
TEST_F(KeptComposeTextTest, TheMessageSaysAPostBeingSentMayBeWritten)
{
    writeKept(folders.stock + "20261215181823.txt", "ニュース速報", "テスト用スレッド", "返信の本文");
    writeKept(folders.stock + "20261215181824.txt", "ニュース速報", "別のスレッド", "もう一つ");
    EditorDraft d;
    d.threadUrl = "http://127.0.0.1:9/news/";
    d.boardName = utf8ToSjis("ニュース速報");
    d.title = utf8ToSjis("新しいスレ");
    d.body = "body";
    writeFile(folders.conf + "NewThread-20261215181825.txt", DraftText(d));
    const std::string text = sjisToUtf8(KeptComposeMessage({{KeptComposeKind::Draft, "20261215181823.txt", true},
                                                            {KeptComposeKind::Draft, "20261215181824.txt", false},
                                                            {KeptComposeKind::NewThread, "NewThread-20261215181825.txt", true}},
                                                           folders));
    EXPECT_EQ(text, "前回の終了時に開いていた書き込みウィンドの内容を残してあります。\n"
                    "\n草稿 (スレッド一覧の「草稿」タブで選んで「編集」を選ぶと、書き込みウィンドで続きを書けます):\n"
                    "　" + folders.stock + "20261215181823.txt　「テスト用スレッド」\n"
                    "　　※送信中に終了したため、書き込みが済んでいる可能性があります。"
                    "「草稿」タブでこの草稿を選んで「スレッドを開き編集」を選び、スレッドを確かめてから送信して下さい。\n"
                    "　" + folders.stock + "20261215181824.txt　「別のスレッド」\n"
                    "\n新規スレッドの本文 (テキストファイル。3行目がスレッド名、10行目からが本文です):\n"
                    "　" + folders.conf + "NewThread-20261215181825.txt　「ニュース速報」\n"
                    "　　※送信中に終了したため、スレッドが立っている可能性があります。"
                    "板を確かめてから立てて下さい。　板: http://127.0.0.1:9/news/");
}

// The mark beside a draft: only a regular file of that name counts, and
// clearing takes only that away.
TEST_F(KeptComposeTextTest, TheMarkBesideADraftIsAFileOfItsOwn)
{
    const std::string draft = "20261215181823.txt";
    EXPECT_EQ(SendUnderWayMarkName(draft), "20261215181823.sending");
    EXPECT_FALSE(DraftSendWasUnderWay(folders.stock, draft));
    ASSERT_TRUE(MarkDraftSendUnderWay(folders.stock, draft));
    EXPECT_TRUE(DraftSendWasUnderWay(folders.stock, draft));
    EXPECT_FALSE(DraftSendWasUnderWay(folders.stock, "20261215181824.txt"));
    ClearDraftSendUnderWay(folders.stock, draft);
    EXPECT_FALSE(fileExists(folders.stock + "20261215181823.sending"));
    // A folder in its place is no mark, and stays.
    ASSERT_EQ(::mkdir((folders.stock + "20261215181823.sending").c_str(), 0755), 0);
    EXPECT_FALSE(DraftSendWasUnderWay(folders.stock, draft));
    ClearDraftSendUnderWay(folders.stock, draft);
    EXPECT_TRUE(testsupport::folderExists(folders.stock + "20261215181823.sending"));
    EXPECT_FALSE(MarkDraftSendUnderWay(folders.stock, "../x.txt"));
}

}  // namespace
