// The note of what an exit kept of the compose windows, and what the next
// start tells of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/Sjis.h"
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

}  // namespace
