// Files put into the data root by hand where the program keeps its own: a
// pipe, or a link to a device, at a board's Charset.txt or subject.txt or at
// a network's GetResList.txt. A start over them ends, reads each as nothing
// kept, and leaves each as it was. The start runs in a child (this test
// program run again), so that a start that waits or reads without end
// fails the test instead of stopping or exhausting it.
#include "ModelFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace modeltest;
using testsupport::kLiveness;

namespace {

// Tells the child which kind of file stands at the names.
const char* const kChildKind = "ZAVEL2_HAND_MADE_FILES_CHILD";
const char* const kPipe = "pipe";
const char* const kDevice = "device";

std::filesystem::file_type typeAt(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(std::filesystem::u8path(path), ec).type();
}

class HandMadeFilesChild : public ModelFixture {};

// The child: the start's own reads, as a start that brings back a board's
// tab makes them.
TEST_F(HandMadeFilesChild, StartsOverThem)
{
    const std::string kind = qEnvironmentVariable(kChildKind).toStdString();
    if (kind.empty())
        GTEST_SKIP() << "only run as the child of HandMadeFiles.AStartOverThemEndsAndReadsThemAsNothingKept";
    // A read of a device without end ends here, in a failure. Under the
    // address sanitizer, whose own mappings such a limit refuses, the
    // parent gives the sanitizer a bound of its own instead.
#ifndef __SANITIZE_ADDRESS__
    const rlimit data{rlim_t(4) << 30, rlim_t(4) << 30};
    ASSERT_EQ(::setrlimit(RLIMIT_DATA, &data), 0);
#endif

    const std::string boardUrl = "http://h.2ch.net/news/";
    const std::string boardFolder = Cfg.LogPath + "h.2ch.net/news/";
    ensureFolder(boardFolder);
    ensureFolder(mainFolder());
    const std::vector<std::string> names = {boardFolder + kBoardCharsetFile, boardFolder + "subject.txt",
                                            mainFolder() + "GetResList.txt"};
    for (const std::string& name : names) {
        if (kind == kPipe)
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0) << name;
        else
            std::filesystem::create_symlink("/dev/zero", name);
    }

    makeModel();
    TCh2Board* board = Ch2Obj->FindOrCreateBoard(boardUrl);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(mainNet().ResLines.count(), 0);
    EXPECT_EQ(board->SubjectLines.count(), 0);
    EXPECT_EQ(board->KnownTextCharset(), IncomingCharset::Unknown);
    board->Free();
    model.reset();
    Ch2Obj = nullptr;
    for (const std::string& name : names)
        EXPECT_EQ(typeAt(name), kind == kPipe ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink)
            << name;
}

TEST(HandMadeFiles, AStartOverThemEndsAndReadsThemAsNothingKept)
{
    for (const char* kind : {kPipe, kDevice}) {
        SCOPED_TRACE(kind);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildKind), QString::fromLatin1(kind));
#ifdef __SANITIZE_ADDRESS__
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":hard_rss_limit_mb=4096"));
#endif
        // A child killed here cannot remove its data root; it goes with ours.
        testsupport::TempDir temp;
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp.path()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=HandMadeFilesChild.StartsOverThem")});
        ASSERT_TRUE(child.waitForStarted(kLiveness));
        const bool ended = child.waitForFinished(kLiveness);
        if (!ended) {
            child.kill();
            child.waitForFinished(kLiveness);
        }
        const std::string output = child.readAll().toStdString();
        EXPECT_TRUE(ended) << "the start did not end\n" << output;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

}  // namespace
