// The compose window's body edited in an outside editor: the text comes
// back from the editor's file when it ends as finished; an editor that does
// not start, fails, crashes or outlives its window leaves the body and says
// where its file stays.
#include "EditorWindowFixture.h"
#include "model/FakeViews.h"
#include "model/ModelFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QWindow>

#include <sys/stat.h>

#include <utility>

#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/Jconvert.h"
#include "view/browser/MemoryBrowser.h"

using namespace editorwindowtest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::spinUntil;

namespace {

// The file name of a path in the temporary folder.
std::string tempName(const std::string& path) { return path.substr(Cfg.TempPath.size()); }

class OutsideEditorTest : public EditorWindowTest {
protected:
    // An "editor" that runs script with the file as $1.
    void useEditor(const std::string& script)
    {
        const std::string path = root.path() + "my editor.sh";
        testsupport::writeFile(path, "#!/bin/sh\n" + script + "\n");
        chmod(path.c_str(), 0700);
        Cfg.Editer.Editer = path;
    }
};

TEST_F(OutsideEditorTest, TheBodyComesBackFromTheEditorsFile)
{
    useEditor("printf 'edited\\r\\nlines\\r\\n' > \"$1\"");
    QPointer<TDlgEditor> w = open(makeThread());
    QAction* exec = w->action("ActExecEditer");
    ASSERT_TRUE(exec->isEnabled());
    setBody(w, "before");
    exec->trigger();
    EXPECT_FALSE(exec->isEnabled());
    EXPECT_TRUE(isTempFileKept(tempName(w->outsideEditFile()))) << "while the editor runs";
    ASSERT_TRUE(spinUntil([&] { return w->bodyText() == "edited\r\nlines"; })) << w->bodyText();
    EXPECT_TRUE(exec->isEnabled());
    EXPECT_FALSE(fileExists(w->outsideEditFile()));
    EXPECT_FALSE(isTempFileKept(tempName(w->outsideEditFile()))) << "the exit may empty it again";

    // Each window has a file of its own.
    QPointer<TDlgEditor> other = open(makeThread());
    EXPECT_NE(other->outsideEditFile(), w->outsideEditFile());
    other->close();
    w->close();
    deleteClosed();
}

// An editor that cannot run is named in the status bar with the system's
// reason, the body stays, and the command can be tried again.
TEST_F(OutsideEditorTest, AnEditorThatDoesNotStartIsSaidAndCanBeTriedAgain)
{
    useEditor("exit 0");
    chmod(Cfg.Editer.Editer.c_str(), 0600);
    testsupport::MainStatusPane status;
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "kept");
    QAction* exec = w->action("ActExecEditer");
    exec->trigger();
    ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
    EXPECT_EQ(sjisToUtf8(status.text).rfind("外部エディタ「" + Cfg.Editer.Editer + "」を起動できませんでした。 (", 0), 0u)
        << sjisToUtf8(status.text);
    EXPECT_TRUE(exec->isEnabled());
    EXPECT_EQ(w->bodyText(), "kept");
    w->close();
    deleteClosed();
}

TEST_F(OutsideEditorTest, AFileTheEditorRemovedIsReportedAndTheBodyKept)
{
    useEditor("rm -f \"$1\"");
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "kept");
    w->action("ActExecEditer")->trigger();
    ASSERT_TRUE(spinUntil([&] { return !messages.boxes.empty(); }));
    EXPECT_EQ(sjisToUtf8(messages.boxes[0].text), "ERRORが発生しました。");
    EXPECT_EQ(w->bodyText(), "kept");
    w->close();
    deleteClosed();
}

// An editor that fails or crashes did not hand the text back as finished,
// whatever it wrote: the body stays as the window had it, the status bar
// says why and where the file is, kept past the exit, and the command can
// be used again, on a file of its own that leaves the kept one as it is.
TEST_F(OutsideEditorTest, AnEditorThatFailsLeavesTheBodyAndSaysSo)
{
    const struct {
        const char* what;
        const char* script;
        const char* said;
    } cases[] = {
        {"an exit status of 1", "printf 'half\\r\\n' > \"$1\"; exit 1", "外部エディタがエラーで終了した (終了コード 1)ため、"},
        {"a crash", "printf 'half\\r\\n' > \"$1\"; kill -SEGV $$", "外部エディタが異常終了した (シグナル 11)ため、"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useEditor(c.script);
        testsupport::MainStatusPane status;
        QPointer<TDlgEditor> w = open(makeThread());
        setBody(w, "kept");
        QAction* exec = w->action("ActExecEditer");
        exec->trigger();
        ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
        const std::string said = sjisToUtf8(status.text);
        const std::string failed = w->outsideEditFile();
        // The path first, whole, then why.
        EXPECT_EQ(said, "編集したファイルを残してあります: " + failed + "　" + c.said + "本文は取り込まず元のままです。");
        EXPECT_EQ(w->bodyText(), "kept");
        EXPECT_EQ(readFile(failed), "half\r\n") << "what the editor wrote is left for the reader";
        EXPECT_TRUE(isTempFileKept(tempName(failed))) << "past the exit";
        EXPECT_TRUE(exec->isEnabled());
        EXPECT_TRUE(messages.boxes.empty());

        useEditor("printf 'again\\r\\n' > \"$1\"");
        exec->trigger();
        ASSERT_TRUE(spinUntil([&] { return w->bodyText() == "again"; })) << w->bodyText();
        EXPECT_NE(w->outsideEditFile(), failed);
        EXPECT_EQ(readFile(failed), "half\r\n");
        EXPECT_TRUE(isTempFileKept(tempName(failed)));
        releaseTempFile(tempName(failed));
        w->close();
        deleteClosed();
    }
}

// The window closes while its editor runs: the window is not touched when
// the editor ends, and what the editor wrote reached no window, so its file
// stays, past the exit, and the status bar says where.
TEST_F(OutsideEditorTest, AWindowClosedWhileTheEditorRunsIsNotTouched)
{
    const std::string go = root.path() + "go";
    useEditor("while [ ! -e '" + go + "' ]; do sleep 0.05; done; printf 'late\\r\\n' > \"$1\"");
    testsupport::MainStatusPane status;
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "typed");
    w->action("ActExecEditer")->trigger();
    const std::string file = w->outsideEditFile();
    w->close();
    deleteClosed();
    EXPECT_FALSE(w);
    testsupport::writeFile(go, "");
    // (The close has said where the file stays already; this is the end's word.)
    ASSERT_TRUE(spinUntil([&] {
        return sjisToUtf8(status.text).starts_with("編集したファイルを残してあります: " + file + "　外部エディタが終了");
    })) << sjisToUtf8(status.text);
    EXPECT_EQ(sjisToUtf8(status.text), "編集したファイルを残してあります: " + file +
                                           "　外部エディタが終了したとき書き込みウィンドウは閉じていたため、"
                                           "本文には取り込んでいません。");
    EXPECT_EQ(readFile(file), "late\r\n");
    EXPECT_TRUE(isTempFileKept(tempName(file)));
    releaseTempFile(tempName(file));
    EXPECT_EQ(readFile(Cfg.ConfPath + "Lastedit.txt"), "typed\r\n");
}

// The window closes while its editor is still at work: the reader learns
// at once where the editor's file stays, and that what is saved there will
// not reach the post. Once the editor has ended in an open window, no
// editor of the window is at work any more.
TEST_F(OutsideEditorTest, ClosingWhileTheEditorWorksSaysAtOnceWhereItsFileStays)
{
    const std::string go = root.path() + "go";
    useEditor("while [ ! -e '" + go + "' ]; do sleep 0.05; done; printf 'late\\r\\n' > \"$1\"");
    testsupport::MainStatusPane status;
    QPointer<TDlgEditor> w = open(makeThread());
    setBody(w, "typed");
    EXPECT_EQ(w->runningEditorFile(), "");
    w->action("ActExecEditer")->trigger();
    const std::string file = w->outsideEditFile();
    EXPECT_EQ(w->runningEditorFile(), tempName(file));
    w->close();
    EXPECT_EQ(sjisToUtf8(status.text), "編集したファイルを残してあります: " + file +
                                           "　外部エディタの実行中に書き込みウィンドウを閉じたため、"
                                           "エディタで保存した内容は本文に取り込まれません。");
    deleteClosed();
    testsupport::writeFile(go, "");
    ASSERT_TRUE(spinUntil([&] { return sjisToUtf8(status.text).find("終了したとき") != std::string::npos; }))
        << sjisToUtf8(status.text);
    releaseTempFile(tempName(file));

    // An editor that ended: nothing at work, and a close says nothing of it.
    useEditor("printf 'edited\\r\\n' > \"$1\"");
    QPointer<TDlgEditor> other = open(makeThread());
    other->action("ActExecEditer")->trigger();
    ASSERT_TRUE(spinUntil([&] { return other->bodyText() == "edited"; })) << other->bodyText();
    EXPECT_EQ(other->runningEditorFile(), "");
    status.text.clear();
    other->close();
    deleteClosed();
    EXPECT_EQ(status.text, "");
}

}  // namespace
