// The busy animation plays an AVI clip through Qt Multimedia: the test
// writes its own small Motion-JPEG AVI and has it played, and a file that
// is no clip is reported instead of played.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMediaPlayer>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "support/TestSupport.h"
#include "view/look/AviClip.h"

namespace {

// Builds a small Motion-JPEG AVI in memory and plays it through AviClipPlayer. Numbers are written
// low byte first, chunks and lists wrap them, and makeAvi nests these into the finished file. The
// first test hands over a missing, a good and a broken file in turn and waits for playback or an
// error, since both arrive only after start. The second runs in a child process whose media
// framework finds nothing but its core plug-in, and reports its findings through the exit code.
void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
std::string chunk(const char* id, const std::string& data)
{
    std::string s(id, 4);
    put32(s, static_cast<uint32_t>(data.size()));
    s += data;
    // RIFF chunks start at even offsets. The filler byte is not counted in the size: 5 bytes of
    // data give a size of 5 and 14 bytes in all.
    if (data.size() % 2)
        s.push_back('\0');
    return s;
}
std::string list(const char* type, const std::string& data)
{
    // The type goes in as data, so the list's size includes its four bytes.
    return chunk("LIST", std::string(type, 4) + data);
}

// A Motion-JPEG AVI of frames frames, w x h pixels, 10 frames a second.
std::string makeAvi(int w, int h, int frames)
{
    std::vector<std::string> jpegs;
    for (int f = 0; f < frames; ++f) {
        QImage image(w, h, QImage::Format_RGB32);
        // The hue differs from frame to frame; six frames step by 60 degrees, from 0 to 300.
        image.fill(QColor::fromHsv(f * 360 / frames, 255, 255));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        jpegs.push_back(bytes.toStdString());
    }
    std::string avih;
    // The first value is the time per frame in microseconds, 100000 for ten frames a second. 0x10
    // says that the file has an index, and the 1 is the number of streams.
    for (uint32_t v : {100000u, 0u, 0u, 0x10u, static_cast<uint32_t>(frames), 0u, 1u, 0u, static_cast<uint32_t>(w),
                       static_cast<uint32_t>(h), 0u, 0u, 0u, 0u})
        put32(avih, v);
    std::string strh = "vidsMJPG";
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    // Rate 10 over scale 1 gives ten frames a second and has to agree with the frame time in the
    // main header.
    for (uint32_t v : {0u, 1u, 10u, 0u, static_cast<uint32_t>(frames), 0u, 0xFFFFFFFFu, 0u})
        put32(strh, v);
    for (uint16_t v : {uint16_t(0), uint16_t(0), static_cast<uint16_t>(w), static_cast<uint16_t>(h)})
        put16(strh, v);
    std::string strf;
    // The size of this bitmap header itself: the fields up to the last zero add up to 40 bytes.
    put32(strf, 40);
    put32(strf, static_cast<uint32_t>(w));
    put32(strf, static_cast<uint32_t>(h));
    put16(strf, 1);
    put16(strf, 24);
    strf += "MJPG";
    for (uint32_t v : {static_cast<uint32_t>(w * h * 3), 0u, 0u, 0u, 0u})
        put32(strf, v);
    const std::string hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    std::string movi;
    std::string idx;
    for (const std::string& j : jpegs) {
        // The index entry must be made before the frame is added, while the size of movi still
        // tells where its chunk will start. The first frame is at offset 4, just past the type.
        // 0x10 marks a key frame, which fits each one since every JPEG stands alone.
        idx += "00dc";
        put32(idx, 0x10);
        put32(idx, static_cast<uint32_t>(4 + movi.size()));  // from the "movi" type
        put32(idx, static_cast<uint32_t>(j.size()));
        movi += chunk("00dc", j);
    }
    const std::string body = std::string("AVI ") + hdrl + list("movi", movi) + chunk("idx1", idx);
    return chunk("RIFF", body);
}

TEST(AviClipTest, ASmallAviPlaysAndABrokenOneIsReported)
{
    testsupport::TempDir dir;
    const std::string avi = dir.file("busy.avi");
    testsupport::writeFile(avi, makeAvi(32, 16, 6));

    AviClipPlayer clip;
    clip.resize(40, 20);
    clip.show();
    EXPECT_FALSE(clip.setFile(dir.file("missing.avi")));
    EXPECT_FALSE(clip.hasClip());
    clip.start();  // nothing to play: nothing happens
    EXPECT_FALSE(clip.playing());

    ASSERT_TRUE(clip.setFile(avi));
    clip.start();
    // Playback starts in the background, so the position is polled. Stopping on an error as well
    // lets the next check print the reason instead of waiting in vain.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return clip.player()->position() > 0 || !clip.lastError().isEmpty(); }));
    EXPECT_TRUE(clip.lastError().isEmpty()) << clip.lastError().toStdString();
    EXPECT_TRUE(clip.playing());
    clip.stop();
    EXPECT_FALSE(clip.playing());

    testsupport::writeFile(dir.file("broken.avi"), "RIFF\x10\0\0\0AVI junk that is no clip");
    // The file exists and is accepted; that it cannot be played comes out only after start.
    ASSERT_TRUE(clip.setFile(dir.file("broken.avi")));
    clip.start();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !clip.lastError().isEmpty(); }));
}

// Keeps each status bar text, so the test can count the messages and search them; progress and
// gauge colour are ignored.
struct PanelRecorder : StatusBarSink {
    std::vector<std::string> texts;
    void setPanelText(int, const std::string& sjisText) override { texts.push_back(sjisText); }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
};

// A media framework with its core alone (the base plug-ins not installed):
// making a player there brings the process down, so no player is made; the
// clip is refused with the reason, said on the status bar once. Run in a
// fresh process, since the framework reads its plug-ins once per process.
TEST(AviClipTest, WithoutTheBaseDecodersNoPlayerIsMadeAndTheReasonIsSaidOnce)
{
    const std::filesystem::path core = "/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstcoreelements.so";
    if (!std::filesystem::exists(core))
        GTEST_SKIP() << "no GStreamer core plug-in here";
    // In this style the child starts the test program anew instead of going on from a bare fork,
    // so nothing the framework loaded earlier comes along.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The environment has to be set before the first player is wanted. The plug-in folder holds a
    // single link, and the registry lies in the temporary folder so that no list cached elsewhere
    // is used. The clip is offered twice, yet only one message may appear, naming the missing
    // element. Exit code 0 means that every condition held, 3 that one failed.
    EXPECT_EXIT(
        {
            testsupport::TempDir dir;
            const std::string plugins = dir.file("plugins");
            std::filesystem::create_directories(plugins);
            std::filesystem::create_symlink(core, plugins + "/" + core.filename().string());
            setenv("GST_PLUGIN_SYSTEM_PATH_1_0", plugins.c_str(), 1);
            unsetenv("GST_PLUGIN_PATH_1_0");
            unsetenv("GST_PLUGIN_PATH");
            unsetenv("QT_MEDIA_BACKEND");
            setenv("GST_REGISTRY_1_0", dir.file("registry.bin").c_str(), 1);
            const std::string avi = dir.file("busy.avi");
            testsupport::writeFile(avi, makeAvi(32, 16, 6));
            PanelRecorder panels;
            setStatusBarSink(&panels);
            AviClipPlayer clip;
            clip.resize(40, 20);
            clip.show();
            const bool taken = clip.setFile(avi);
            const bool takenAgain = clip.setFile(avi);
            clip.start();
            setStatusBarSink(nullptr);
            const bool said = panels.texts.size() == 1 &&
                              panels.texts[0].find(utf8ToSjis("再生できません")) != std::string::npos &&
                              panels.texts[0].find("uridecodebin") != std::string::npos;
            std::exit(!taken && !takenAgain && !clip.hasClip() && !clip.player() && !clip.playing() &&
                              !clip.lastError().isEmpty() && said
                          ? 0
                          : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
