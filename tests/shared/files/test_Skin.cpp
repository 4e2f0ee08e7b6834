/*
 * Loads skins from a temporary folder and checks what ends up in the shared Cfg. A test writes
 * template files, calls LoadSkin with a skin name and reads back the four templates, the chosen
 * name and the flag, and the notice on the status bar. SetUp puts recognisable old values in Cfg
 * first, so a template that was kept can be told from one that was replaced. Loaded text has its
 * line ends turned into CR LF. Other tests call the anchor and marker helpers and the board sign's
 * reader directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/files/FileHelpers.h"
#include "shared/settings/Settings.h"
#include "shared/files/Skin.h"
#include "support/TestSupport.h"

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Expected ahead of a Res or NewRes template that brings no anchor of its own; header and footer
// do not get it.
const std::string kAnchor = "<a name=\"<PLAINNUMBER/>\"></a>";

// Pane 0 of the status bar.
struct RecordingStatus : StatusBarSink {
    std::string main;
    // The object is the status bar's sink from its creation to its end, so it has to exist before
    // the LoadSkin call whose text it records. Two must not overlap: the first to go would unset
    // the other.
    RecordingStatus() { setStatusBarSink(this); }
    ~RecordingStatus() override { setStatusBarSink(nullptr); }
    void setPanelText(int pane, const std::string& text) override {
        if (pane == 0) main = text;
    }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
    void refresh() override {}
};

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        Cfg.SkinPath = root.path();
        Cfg.SkinHeader = "old header";
        Cfg.SkinRes = "old res";
        Cfg.SkinNewRes = "old newres";
        Cfg.SkinFooter = "old footer";
        Cfg.Std2chSkin = true;
    }
    TempDir root;
};

TEST_F(SkinTest, BuiltinSkinLoadsTheFourFilesOfTheSkinFolder) {
    writeFile(root.file("Header.html"), "<html>\n<dl>\n");
    writeFile(root.file("Res.html"), "<dt>&LABELNUMBER<dd>&MESSAGE");
    writeFile(root.file("NewRes.html"), "<dt><b>&LABELNUMBER</b>\r");
    writeFile(root.file("Footer.html"), "foot\r\n");
    // Lies in a subfolder, so it is another skin's file; the built-in skin takes only the files
    // directly in SkinPath.
    writeFile(root.file("mine/Res.html"), "not this one\n");
    for (std::string name : {std::string(kBuiltinSkinName), std::string()}) {
        Cfg.Skin.SelSkin = "before";
        ASSERT_TRUE(LoadSkin(name));
        EXPECT_EQ(Cfg.Skin.SelSkin, "");
        EXPECT_EQ(Cfg.SkinHeader.get(), "<html>\r\n<dl>\r\n");
        EXPECT_EQ(Cfg.SkinRes.get(), "<dt>&LABELNUMBER<dd>&MESSAGE\r\n") << "a last line without end gets CR LF";
        EXPECT_EQ(Cfg.SkinNewRes.get(), "<dt><b>&LABELNUMBER</b>\r\n");
        EXPECT_EQ(Cfg.SkinFooter.get(), "foot\r\n");
        EXPECT_FALSE(Cfg.Std2chSkin.get());
    }
}

TEST_F(SkinTest, MissingFilesKeepTheOldTemplatesButEmptyTheFooter) {
    writeFile(root.file("blue/Header.htm"), "H\n");
    writeFile(root.file("blue/Res.html"), "R\n");
    ASSERT_TRUE(LoadSkin("blue"));
    EXPECT_EQ(Cfg.Skin.SelSkin, "blue");
    EXPECT_EQ(Cfg.SkinHeader.get(), "H\r\n");
    EXPECT_EQ(Cfg.SkinRes.get(), kAnchor + "R\r\n");
    // NewRes and Footer are both missing here but treated differently: the old NewRes stays, while
    // the footer is emptied, so the earlier skin's foot does not close the new skin's pages.
    EXPECT_EQ(Cfg.SkinNewRes.get(), "old newres");
    EXPECT_EQ(Cfg.SkinFooter.get(), "");
}

TEST_F(SkinTest, ASkinWhoseFolderIsGoneGivesTheBuiltInSkinAndSaysSo) {
    RecordingStatus status;
    writeFile(root.file("Header.html"), "<html>\n");
    writeFile(root.file("Res.html"), "<dt>&LABELNUMBER<dd>&MESSAGE\n");
    writeFile(root.file("NewRes.html"), "<dt><b>&LABELNUMBER</b><dd>&MESSAGE\n");
    writeFile(root.file("Footer.html"), "foot\n");
    writeFile(root.file("plain-file"), "not a folder\n");
    for (const char* name : {"gone", "plain-file"}) {
        SCOPED_TRACE(name);
        Cfg.Skin.SelSkin = name;
        // Blank templates beforehand: if the fallback left them alone, posts would have nothing to
        // show and the checks below would fail.
        Cfg.SkinRes = "";
        Cfg.SkinNewRes = "";
        status.main.clear();
        ASSERT_TRUE(LoadSkin(Cfg.Skin.SelSkin)) << "as the settings load it";
        EXPECT_EQ(Cfg.Skin.SelSkin, "") << "the built-in skin is the one in use";
        EXPECT_EQ(Cfg.SkinHeader.get(), "<html>\r\n");
        EXPECT_EQ(Cfg.SkinRes.get(), "<dt>&LABELNUMBER<dd>&MESSAGE\r\n") << "threads are not blank";
        EXPECT_EQ(Cfg.SkinNewRes.get(), "<dt><b>&LABELNUMBER</b><dd>&MESSAGE\r\n");
        EXPECT_EQ(Cfg.SkinFooter.get(), "foot\r\n");
        EXPECT_NE(status.main.find(name), std::string::npos) << "the status bar names the missing skin";
        EXPECT_EQ(skinFallbackNotice(), status.main);
    }
    // A skin that is there loads as before and leaves no notice behind.
    writeFile(root.file("blue/Res.html"), "R\n");
    status.main.clear();
    ASSERT_TRUE(LoadSkin("blue"));
    EXPECT_EQ(Cfg.Skin.SelSkin, "blue");
    EXPECT_EQ(status.main, "");
    EXPECT_EQ(skinFallbackNotice(), "");
}

// A template file past the bound is not read: the built-in template of its
// kind takes its place, the skin's other files load, and the status bar
// names the file. One at the bound loads as it is.
TEST_F(SkinTest, ATemplateFilePastTheBoundGivesTheBuiltInTemplateAndSaysSo) {
    struct Kind {
        const char* file;
        const char* resource;
        std::function<std::string()> got;
    };
    const Kind kinds[] = {
        {"Header.html", "SKIN_HEAD", [] { return Cfg.SkinHeader.get(); }},
        {"Res.html", "SKIN_RES", [] { return Cfg.SkinRes.get(); }},
        {"NewRes.html", "SKIN_NEWRES", [] { return Cfg.SkinNewRes.get(); }},
        {"Footer.html", "SKIN_FOOT", [] { return Cfg.SkinFooter.get(); }},
    };
    // Runs parallel to kinds: Res and NewRes, at 1 and 2, are the ones that get the anchor.
    const bool isPost[] = {false, true, true, false};
    struct Size {
        const char* what;
        size_t bytes;
        bool sparse;  // a file of holes, cheap to make however long
    };
    const Size sizes[] = {
        {"at the bound", kSkinFileMaxBytes, false},
        {"one byte past it", kSkinFileMaxBytes + 1, false},
        {"64 MiB", size_t(64) << 20, true},
    };
    const std::string big = root.file("big/");
    for (size_t k = 0; k < 4; ++k) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(kinds[k].file) + ", " + size.what);
            RecordingStatus status;
            // All four files are written anew each time, which also replaces the oversized one
            // left by the pass before.
            for (const char* f : {"Header.html", "Res.html", "NewRes.html", "Footer.html"})
                writeFile(big + f, std::string(f) + " of the skin\n");
            const std::string path = big + kinds[k].file;
            if (size.sparse) {
                writeFile(path, "");
                ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size.bytes)), 0);
            } else {
                writeFile(path, std::string(size.bytes, 'x'));
            }
            Cfg.SkinHeader = "old header";
            Cfg.SkinRes = Cfg.SkinNewRes = Cfg.SkinFooter = "old";
            ASSERT_TRUE(LoadSkin("big"));
            EXPECT_EQ(Cfg.Skin.SelSkin, "big");
            for (size_t other = 0; other < 4; ++other) {
                if (other == k) continue;
                const std::string own = std::string(kinds[other].file) + " of the skin\r\n";
                EXPECT_EQ(kinds[other].got(), isPost[other] ? kAnchor + own : own) << "loads as it is";
            }
            if (size.bytes <= kSkinFileMaxBytes) {
                // The bound is on the file, not on the loaded text, which the added CR LF makes
                // longer than the bound.
                const std::string own = std::string(size.bytes, 'x') + "\r\n";
                // Compared as bytes: a failure says where, not a megabyte of x.
                EXPECT_TRUE(testsupport::sameBytes(kinds[k].got(), isPost[k] ? kAnchor + own : own));
                EXPECT_EQ(status.main, "");
                EXPECT_EQ(skinFallbackNotice(), "");
                continue;
            }
            const std::string builtin = LoadTextResource(kinds[k].resource);
            // Without this check an empty resource would match an empty template and the fallback
            // would seem to work.
            ASSERT_FALSE(builtin.empty());
            EXPECT_TRUE(testsupport::sameBytes(kinds[k].got(), isPost[k] ? withPostAnchor(builtin) : builtin));
            EXPECT_EQ(sjisToUtf8(status.main), "スキンのファイルが大きすぎるため (1 MB まで) 読み込まず、"
                                               "デフォルトのテンプレートで表示します: " + path);
            EXPECT_EQ(skinFallbackNotice(), status.main) << "shown again after the start-up's own texts";
        }
    }
    EXPECT_FALSE(Cfg.Std2chSkin.get());
}

// Matching is on the start of the name, whatever its letter case, and the first match in byte
// order wins: 'H' (0x48) comes before 'h' (0x68), so the .bak file beats header.HTM. The only
// entry that fits Res is a folder, so the old template stays.
TEST_F(SkinTest, NamesMatchByPrefixIgnoringCaseFirstInNameOrder) {
    writeFile(root.file("s/header.HTM"), "first\n");
    writeFile(root.file("s/Header.html.bak"), "second\n");
    writeFile(root.file("s/NewRes.html"), "new\n");  // must not be taken for Res.htm*
    writeFile(root.file("s/Footer.htmx"), "f\n");
    ASSERT_EQ(::mkdir(root.file("s/Res.html").c_str(), 0755), 0);  // a folder never counts
    ASSERT_TRUE(LoadSkin("s"));
    EXPECT_EQ(Cfg.SkinHeader.get(), "second\r\n") << "\"Header.html.bak\" sorts before \"header.HTM\"";
    EXPECT_EQ(Cfg.SkinRes.get(), "old res");
    EXPECT_EQ(Cfg.SkinNewRes.get(), kAnchor + "new\r\n");
    EXPECT_EQ(Cfg.SkinFooter.get(), "f\r\n");
}

// The search is literal: a lower-case anchor tag with one space before name and a quote after the
// equals sign, or a LABEL placeholder, counts as an anchor of its own. Capitals, a tab or a
// missing quote leave it unrecognised, and the template then gets a second one in front.
TEST(SkinAnchor, AddedOnlyWithoutAnAnchorOfItsOwn) {
    struct Case {
        const char* tmpl;
        bool gets;
    } cases[] = {
        {"<a name=\"x\"></a>body", false},
        {"<dt>&LABEL</dt>", false},
        {"<dt><LABEL/></dt>", false},
        {"<a NAME=\"x\"></a>", true},
        {"<a\tname=\"x\">", true},
        {"<a name=x>", true},
        {"plain", true},
        {"", true},
    };
    for (const auto& c : cases) {
        std::string got = withPostAnchor(c.tmpl);
        EXPECT_EQ(got, c.gets ? kAnchor + c.tmpl : std::string(c.tmpl)) << c.tmpl;
    }
}

// The word is found in capitals or small letters but counts only within a comment or processing
// instruction; bare, or split by a space, it does not.
TEST(SkinStd2ch, MarkerNeedsAProcessingOrCommentOpener) {
    struct Case {
        const char* header;
        bool flag;
    } cases[] = {
        {"<!-- STD2CHSKIN -->", true},
        {"<?std2chskin?>", true},
        {"std2chskin", false},
        {"<!-- std2ch skin -->", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isStd2chSkinHeader(c.header), c.flag) << c.header;
}

TEST_F(SkinTest, HeaderSetsAndClearsTheStd2chFlag) {
    writeFile(root.file("a/Header.html"), "<!-- STD2CHSKIN -->\n");
    writeFile(root.file("b/Header.html"), "std2chskin only\n");
    Cfg.Std2chSkin = false;
    LoadSkin("a");
    EXPECT_TRUE(Cfg.Std2chSkin.get());
    LoadSkin("b");
    EXPECT_FALSE(Cfg.Std2chSkin.get());
}

TEST_F(SkinTest, NameThatLeavesTheSkinFolderLoadsNothing) {
    writeFile(root.file("Header.html"), "outside\n");
    Cfg.SkinPath = root.file("skin/");
    writeFile(root.file("skin/x/Header.html"), "x\n");
    // The name itself is refused: "../skin/x" and "x/" lead to a folder that exists and fail all
    // the same. Unlike a skin whose folder is gone, such a name gets no built-in skin: the call
    // fails and leaves the chosen name and the header alone.
    for (const char* bad : {"..", ".", "../skin/x", "x/", "a\nb"}) {
        Cfg.Skin.SelSkin = "kept";
        EXPECT_FALSE(LoadSkin(bad)) << bad;
        EXPECT_EQ(Cfg.Skin.SelSkin, "kept");
        EXPECT_EQ(Cfg.SkinHeader.get(), "old header");
    }
}

TEST_F(SkinTest, ShiftJisNameFindsItsUtf8Folder) {
    // The trail byte 0x5C is also the ASCII backslash, so a byte-by-byte search for separators
    // would wrongly refuse this name. The setting keeps the Shift_JIS bytes while the folder on
    // disk has the UTF-8 name.
    const std::string name = "\x83\x5c\x83\x74\x83\x67";  // "ソフト": 0x5C as a trail byte
    writeFile(root.file("ソフト/Res.html"), "soft\n");
    ASSERT_TRUE(LoadSkin(name));
    EXPECT_EQ(Cfg.Skin.SelSkin, name);
    EXPECT_EQ(Cfg.SkinRes.get(), kAnchor + "soft\r\n");
}

TEST_F(SkinTest, UnreadableTemplateStopsWithWhatCameBefore) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeFile(root.file("u/Header.html"), "H\n");
    writeFile(root.file("u/Res.html"), "R\n");
    ASSERT_EQ(::chmod(root.file("u/Res.html").c_str(), 0), 0);
    // A file that is there but cannot be read is not treated as missing: loading stops at it, with
    // the header already replaced and, unlike for a missing footer, the old footer kept.
    EXPECT_FALSE(LoadSkin("u"));
    EXPECT_EQ(Cfg.SkinHeader.get(), "H\r\n");
    EXPECT_EQ(Cfg.SkinRes.get(), "old res");
    EXPECT_EQ(Cfg.SkinFooter.get(), "old footer");
}

// The board sign's template: its bytes as they are when it can be read;
// otherwise the built-in sign template, with a notice that names the file
// and says why. What the window makes of both is tested with the window.
TEST(BoardSignTemplate, ReadAsItIsOrTheBuiltInOneWithWhy) {
    TempDir root;
    // A lone LF and no line end at the close: neither may be changed here, while LoadSkin would
    // turn both into CR LF.
    writeFile(root.file("own.html"), "<p>own</p>\n&LOCAL");
    writeFile(root.file("closed.html"), "closed");
    ASSERT_EQ(::chmod(root.file("closed.html").c_str(), 0), 0);
    ASSERT_EQ(::mkdir(root.file("folder.html").c_str(), 0755), 0);
    const std::string builtin = LoadTextResource("SKIN_TITLE");
    ASSERT_NE(builtin.find("&LOCAL"), std::string::npos);
    testsupport::ScopedFilePermissions obeyed;
    const struct {
        const char* file;
        const char* why;  // "" read
    } cases[] = {
        {"own.html", ""},
        {"closed.html", "看板のスキンファイルを読み込めないため、"},
        {"folder.html", "看板のスキンファイルが通常のファイルではないため読み込まず、"},
        {"none.html", "看板のスキンファイルが見つからないため、"},
        {"none/inner.html", "看板のスキンファイルが見つからないため、"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Where permission bits do not bind the process, closed.html could be read and would give
        // no notice, so its case is left out.
        if (std::string(c.file) == "closed.html" && !obeyed.active()) continue;
        std::string notice = "old";
        const std::string got = readBoardSignTemplate(root.file(c.file), notice);
        if (!*c.why) {
            EXPECT_EQ(got, "<p>own</p>\n&LOCAL") << "its bytes as they are";
            EXPECT_EQ(notice, "");
            continue;
        }
        EXPECT_TRUE(testsupport::sameBytes(got, builtin));
        EXPECT_EQ(sjisToUtf8(notice), std::string(c.why) + "デフォルトのテンプレートで表示します: " + root.file(c.file));
    }
}

}  // namespace
