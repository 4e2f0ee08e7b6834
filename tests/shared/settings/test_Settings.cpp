/*
 * Checks how the global settings block Cfg is loaded from conf/Config.ini and saved back. The
 * table from configKeys() ties a section and key to a cell of Cfg, so the broad tests walk that
 * table, while passwords go through SecretStore instead of the file. A typical test writes an ini
 * file, calls LoadConfig, changes cells, calls SaveConfig and then reads the file or loads it
 * again. A round trip needs fresh() before the second load, or cells left in memory could pass for
 * loaded ones. The remaining tests cover the window host, theme colours and cells shared between
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/settings/SettingsTable.h"
#include "support/TestSupport.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

using CellTexts = std::map<std::string, std::string>;

// The section has to be part of the name because keys such as Form_Width occur in more than one
// section.
std::string keyName(const ConfigKey& k) { return std::string(k.section) + "." + k.key; }

// Takes the cells as text, so the copy stays valid for comparison after Cfg has been reset and
// loaded again.
CellTexts dumpCells() {
    CellTexts out;
    for (const ConfigKey& k : configKeys()) out[keyName(k)] = configCellText(k);
    return out;
}

// The result refers to a row of the table itself. An unknown name throws, so a misspelt row in a
// test's case list fails the test instead of being skipped.
const ConfigKey& findKey(const std::string& section, const std::string& key) {
    for (const ConfigKey& k : configKeys())
        if (k.section == section && k.key == key) return k;
    throw std::runtime_error("no such key " + section + "." + key);
}

std::string cell(const std::string& section, const std::string& key) {
    return configCellText(findKey(section, key));
}

// Gives every cell a value unlike its default, derived from its row number.
void setEveryCellToNonDefault() {
    int i = 0;
    for (const ConfigKey& k : configKeys()) {
        ++i;
        // The cell is a variant of pointers, and the branch for its type is picked at compile
        // time. In row 5 an int becomes 1005 and a string becomes v5 plus the two bytes. The final
        // branch takes the list of column widths, where a line is added because a save writes the
        // last one.
        std::visit(
            [&](auto* c) {
                using P = std::decay_t<decltype(c)>;
                // Starting at 1000 keeps the numbers above minimums such as 150, below the 100000
                // limit for places and sizes, and within an int16_t.
                if constexpr (std::is_same_v<P, int*>) *c = 1000 + i;
                else if constexpr (std::is_same_v<P, int16_t*>) *c = static_cast<int16_t>(1000 + i);
                else if constexpr (std::is_same_v<P, SharedCell<int>*>) c->set(1000 + i);
                else if constexpr (std::is_same_v<P, bool*>) *c = !*c;
                else if constexpr (std::is_same_v<P, SharedCell<bool>*>) c->set(!c->get());
                // "表" ends in 0x5C: such text must come back byte for byte.
                else if constexpr (std::is_same_v<P, std::string*>) *c = "v" + std::to_string(i) + "\x95\x5C";
                else if constexpr (std::is_same_v<P, SharedCell<std::string>*>) c->set("v" + std::to_string(i) + "\x95\x5C");
                else c->add("1,2,3," + std::to_string(i) + ",");
            },
            k.cell);
    }
    // Keys whose saved form is fixed by a rule rather than by the cell.
    Cfg.Main.WndState = 1;
    Cfg.HtmlHint.ImageExt = ".bmp;";
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the first use of SecretStore, which is then pointed at a folder inside the
        // test's own temporary one.
        setenv("ZAVEL2_SECRETS", "file", 1);
        fresh();
        // Relies on fresh() having set ConfPath just before. SaveConfig does not create this
        // folder, so without it saves would fail.
        ASSERT_TRUE(ensureFolder(Cfg.ConfPath));
        ASSERT_TRUE(ensureFolder(dir.path() + "secrets/"));
        SecretStore::setFallbackFolder(dir.path() + "secrets/");
        // Loading fills the password cells from the store, so an entry left by an earlier test
        // would show up as a value that is not the default.
        for (const char* k : {"Config.Proxy.ProxyPass", "Config.Main.MobilePass", "Config.Main.KakikomiPass"})
            SecretStore::erase(k);
    }
    void TearDown() override {
        // A test may have registered a host that was local to its body and is gone by now, so the
        // pointer is dropped before anything else runs.
        setSettingsWindowHost(nullptr);
        for (const char* k : {"Config.Proxy.ProxyPass", "Config.Main.MobilePass", "Config.Main.KakikomiPass"})
            SecretStore::erase(k);
        resetSettings();
    }
    std::string configPath() const { return Cfg.ConfPath + "Config.ini"; }
    // A block as start-up leaves it, before the settings are read.
    void fresh() {
        // Resets memory alone: Config.ini and the stored passwords stay, and this is what lets a
        // test load back what it has saved.
        resetSettings();
        Cfg.ExePath = dir.path();
        Cfg.ConfPath = dir.path() + "conf/";
        Cfg.SkinPath = dir.path() + "skin/";
        // A fixed height makes the default derived from it predictable: 7 + 290 gives the 297
        // expected for AutoUpdate_Height.
        Cfg.CaptionHeight = 7;
    }

    TempDir dir;
};

// --- defaults -------------------------------------------------------------

TEST_F(SettingsTest, MissingEmptyOrForeignFileGivesEveryDefault) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"only foreign sections", "[Other]\r\nForm_Width=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the removal because configPath() reads Cfg.ConfPath. The removal is needed
        // because the previous case ended with a save, which left a complete file behind.
        fresh();
        std::filesystem::remove(configPath());
        if (c.content) writeFile(configPath(), c.content);
        LoadConfig();
        for (const ConfigKey& k : configKeys()) EXPECT_EQ(configCellText(k), configDefaultText(k)) << keyName(k);
        // The first save writes the file, every key in it.
        ASSERT_TRUE(SaveConfig());
        // Opened after the save, so it shows what reached the disk. Secret keys are left out
        // because they are not written there.
        IniFile saved(configPath());
        for (const ConfigKey& k : configKeys())
            if (!k.secret) { EXPECT_TRUE(saved.valueExists(k.section, k.key)) << keyName(k); }
    }
}

TEST_F(SettingsTest, DefaultsSpotChecks) {
    LoadConfig();
    // Both texts are copied while the array is built, so the later loads in this test do not
    // affect them.
    struct Spot {
        std::string got;
        std::string want;
    };
    const Spot spots[] = {
        {cell("Main", "Form_Width"), "750"},
        {cell("Main", "Form_Height"), "550"},
        {cell("Main", "OnLine"), "1"},
        {cell("Main", "LogSave"), "1"},
        {cell("Main", "TimeOut"), "30"},
        {cell("Main", "MobilePort"), "25"},
        {cell("Main", "InfoTime"), "00000000000000"},
        {cell("Main", "AutoUpdate_Height"), "297"},  // CaptionHeight + 290
        {cell("Frm_A", "BkColor_A"), "-2147483643"},
        {cell("Frm_B", "ThreOddColor"), "16116444"},
        {cell("Frm_B", "Font_Cl"), "-2147483640"},
        {cell("Frm_B", "ColWidth"), "18,18,40,250,40,40,40,70,70,90,70,"},
        {cell("Frm_C", "HintBack_Cl"), "14811135"},
        {cell("Frm_C", "ImageSavePath"), dir.path()},
        {cell("Frm_C", "ThumbnailListWidth"), "170"},
        {cell("Frm_D", "Show"), "0"},
        {cell("Frm_D", "Out"), "1"},
        {cell("Frm_D", "Bottom"), "404"},
        {cell("Frm_D", "List"), "BoardBookMark.txt"},
        {cell("Skin", "TitleSkin"), "Title.html"},
        {cell("Zavel", "ChainLevel"), "1"},
        {cell("Editer", "RpMark"), ">"},
        {cell("Editer", "TripFigure"), "10"},
        {cell("Editer", "Font_N"), kDefaultFontName},
        {cell("HtmlHint", "ImageExt"), ".jpg;.jpeg;.gif;.png;"},
        {cell("Arrange", "Form_Split"), "215"},
        {cell("DlgKeyword", "Form_Split"), "34"},
        {cell("MessBox", "Form_Width"), "320"},
        {Cfg.HintBackHtmlColor, "#FFFFE1"},
        {Cfg.HintFontHtmlColor, "#000000"},
        {std::to_string(Cfg.StartWindowState), "0"},
        {std::to_string(Cfg.ColWidthList.count()), "1"},
        {std::to_string(Cfg.ExtractMode.get()), "-1"},
        {Cfg.WndNormal ? "1" : "0", "1"},
    };
    // The rows carry no names, so the message gives the position in the list, counted from 0.
    for (size_t i = 0; i < std::size(spots); ++i) EXPECT_EQ(spots[i].got, spots[i].want) << "spot " << i;
    EXPECT_FALSE(Cfg.NTP.Server.empty());
    // No link-checking service is named unless the user names one; an old
    // file's placeholder counts as none.
    EXPECT_TRUE(Cfg.Main.BroCraURL.empty());
    writeFile(configPath(), "[Main]\r\nBroCraURL=http://www.example.com/index.php?site=\r\n");
    // Loaded without fresh(), so the cell must be replaced from the file and not merely left as it
    // was.
    LoadConfig();
    EXPECT_TRUE(Cfg.Main.BroCraURL.empty());
    writeFile(configPath(), "[Main]\r\nBroCraURL=https://check.example.net/?u=\r\n");
    LoadConfig();
    EXPECT_EQ(Cfg.Main.BroCraURL, "https://check.example.net/?u=");
}

TEST_F(SettingsTest, DependentDefaultsOfAnExtremePlaceDoNotOverflow) {
    // Both values are the largest int, and adding an offset to them directly would overflow. They
    // are first limited to 100000, so the Conf window's left edge becomes 100000 + 100 = 100100,
    // and pane D keeps its size.
    writeFile(configPath(), "[Main]\r\nForm_Top=2147483647\r\nForm_Left=2147483647\r\n");
    LoadConfig();
    EXPECT_EQ(Cfg.Conf.Form_Left, 100100);
    EXPECT_EQ(Cfg.Frm_D.Right - Cfg.Frm_D.Left, 240);
    EXPECT_EQ(Cfg.Frm_D.Bottom - Cfg.Frm_D.Top, 304);
}

TEST_F(SettingsTest, DependentDefaultsTakeTheMainWindowAsJustLoaded) {
    writeFile(configPath(), "[Main]\r\nForm_Top=50\r\nForm_Left=60\r\n");
    LoadConfig();
    // The offsets differ by window. From top 50 and left 60, Conf adds 100 to both, Extract adds
    // 300 and 400, and Editer adds 200 to both. The positions must come from the file's values,
    // not from the main window's defaults.
    EXPECT_EQ(Cfg.Conf.Form_Top, 150);
    EXPECT_EQ(Cfg.Conf.Form_Left, 160);
    EXPECT_EQ(Cfg.Extract.Form_Top, 350);
    EXPECT_EQ(Cfg.Extract.Form_Left, 460);
    EXPECT_EQ(Cfg.Editer.Form_Top, 250);
    EXPECT_EQ(Cfg.Editer.Form_Left, 260);
    EXPECT_EQ(Cfg.Main.AutoUpdate_Top, 150);
    // Pane D floats 240 wide and 304 high, 100 pixels right of and below the main window.
    EXPECT_EQ(Cfg.Frm_D.Top, 150);
    EXPECT_EQ(Cfg.Frm_D.Left, 160);
    EXPECT_EQ(Cfg.Frm_D.Right - Cfg.Frm_D.Left, 240);
    EXPECT_EQ(Cfg.Frm_D.Bottom - Cfg.Frm_D.Top, 304);
}

// --- values read from the file ------------------------------------------------

TEST_F(SettingsTest, ValuesAndTheirFallbacks) {
    // raw is written after the equals sign exactly as given; want is the text of the cell after
    // loading.
    struct Case {
        const char* section;
        const char* key;
        std::string raw;
        std::string want;
    };
    // What happens to a bad value depends on the key. A width that is blank or not a number falls
    // back to 750, and 0x10 is read as hexadecimal 16. MemoWidth 100 is raised to its minimum of
    // 150. A blank ImageExt returns to its default, yet an empty RpMark stays empty. The AviFile
    // text is cut from 3000 to 2047 characters, and the negative colour passes through unchanged.
    const Case cases[] = {
        {"Main", "Form_Width", "abc", "750"},
        {"Main", "Form_Width", "", "750"},
        {"Main", "Form_Width", "0x10", "16"},
        {"Main", "Form_Top", "-5", "-5"},
        {"Main", "OnLine", "0", "0"},
        {"Main", "PingCheck", "2", "1"},
        {"Main", "OnLine", "", "1"},
        {"Main", "OnLine", "yes", "1"},
        {"Frm_C", "MemoWidth", "100", "150"},
        {"Frm_C", "MemoWidth", "151", "151"},
        {"Frm_C", "ThumbnailListWidth", "149", "150"},
        {"Frm_C", "MaxLogSize", "999", "999"},
        {"Frm_C", "MaxLogSize", "70000", "0"},
        {"Frm_B", "Sort", "-4", "-4"},
        {"Frm_A", "BkColor_A", "-2147483633", "-2147483633"},
        {"HtmlHint", "ImageExt", "   ", ".jpg;.jpeg;.gif;.png;"},
        {"HtmlHint", "ImageExt", "  .bmp; ", ".bmp;"},
        {"Editer", "TripFigure", "12", "12"},
        {"Editer", "RpMark", "", ""},
        {"Main", "AviFile", std::string(3000, 'a'), std::string(2047, 'a')},
        // Places and sizes stay where sums of them cannot overflow.
        {"Main", "Form_Left", "2147483647", "100000"},
        {"Main", "Form_Top", "-2147483648", "-100000"},
        {"Frm_A", "Right", "2147483647", "100000"},
        {"Editer", "Form_Height", "99999999", "100000"},
        {"HtmlHint", "Image_Width_S", "2000000000", "100000"},
        {"Frm_C", "HintVertical", "-2000000000", "-100000"},
        {"Main", "Form_Width", "1600", "1600"},
    };
    for (const Case& c : cases) {
        // The value is cut to 20 characters so that the 3000-character case does not flood the
        // failure message.
        SCOPED_TRACE(std::string(c.section) + "." + c.key + "=" + c.raw.substr(0, 20));
        // The cases share keys, so a value loaded by the previous case must not be left in the
        // cell.
        fresh();
        writeFile(configPath(), "[" + std::string(c.section) + "]\r\n" + c.key + "=" + c.raw + "\r\n");
        LoadConfig();
        EXPECT_EQ(cell(c.section, c.key), c.want);
    }
}

TEST_F(SettingsTest, DerivedCells) {
    writeFile(configPath(),
              "[Main]\r\nWndState=7\r\n"
              "[Frm_C]\r\nHintBack_Cl=0xFF\r\nHintFont_Cl=16711680\r\n"
              "[Frm_B]\r\nColWidth=1,2,3,\r\n");
    // Present before the load, so the count of 2 below proves that loading appends a line and does
    // not clear the list.
    Cfg.ColWidthList.add("earlier,");
    LoadConfig();
    EXPECT_EQ(Cfg.StartWindowState, 2);
    // The number keeps red in its lowest byte while HTML writes red first, so 0xFF turns into
    // #FF0000. In the same way 16711680, which is 0xFF0000, turns into #0000FF.
    EXPECT_EQ(Cfg.HintBackHtmlColor, "#FF0000");
    EXPECT_EQ(Cfg.HintFontHtmlColor, "#0000FF");
    // Each load appends the stored widths; the save writes the last line.
    ASSERT_EQ(Cfg.ColWidthList.count(), 2);
    EXPECT_EQ(Cfg.ColWidthList[1], "1,2,3,");
    Cfg.ColWidthList.add("9,9,");
    ASSERT_TRUE(SaveConfig());
    IniFile saved(configPath());
    EXPECT_EQ(saved.readString("Frm_B", "ColWidth", ""), "9,9,");
    // WndState is written as 1 or 0 by the window's state, never 7.
    EXPECT_EQ(saved.readString("Main", "WndState", ""), "1");
}

// --- saving -------------------------------------------------------------------

TEST_F(SettingsTest, SaveWritesEveryKeyAndLoadsBackToEqualCells) {
    // The defaults have to be loaded first: the helper flips the booleans, and a flipped value
    // differs from the default only if the cell held the default.
    LoadConfig();
    setEveryCellToNonDefault();
    // The chosen skin is there (a missing one would give way to the built-in).
    ASSERT_TRUE(ensureFolder(Cfg.SkinPath + sjisToUtf8(Cfg.Skin.SelSkin)));
    // Taken before the save, so a cell that the save itself altered would also show up as a
    // difference.
    const CellTexts before = dumpCells();
    ASSERT_TRUE(SaveConfig());

    IniFile saved(configPath());
    ASSERT_TRUE(saved.loaded());
    for (const ConfigKey& k : configKeys()) {
        if (k.secret) EXPECT_FALSE(saved.valueExists(k.section, k.key)) << keyName(k);
        else EXPECT_TRUE(saved.valueExists(k.section, k.key)) << keyName(k);
    }

    // Empties the cells, so the values compared below come from the file or, for passwords, from
    // the secret store.
    fresh();
    LoadConfig();
    const CellTexts after = dumpCells();
    for (const auto& [name, text] : before) EXPECT_EQ(after.at(name), text) << name;
}

TEST_F(SettingsTest, LineBreaksInATextCannotAddKeys) {
    LoadConfig();
    // Written out as it stands, this text would cover four lines, and the last three would be read
    // as a [Proxy] section that switches a proxy on. Both CR LF and a bare LF are tried.
    Cfg.Editer.Name = "me\r\n[Proxy]\r\nProxyRead=1\nProxyServ=evil";
    ASSERT_TRUE(SaveConfig());
    fresh();
    LoadConfig();
    EXPECT_FALSE(Cfg.Proxy.ProxyRead.get());
    EXPECT_EQ(Cfg.Proxy.ProxyServ.get(), "");
}

TEST_F(SettingsTest, UnknownKeysAndSectionsSurviveASave) {
    writeFile(configPath(),
              "[Main]\r\nForm_Width=800\r\nSomethingNew=keep me\r\n"
              "[Plugin]\r\nValue=42\r\n"
              "[DelFileList]\r\nForm_Top=7\r\nForm_Left=8\r\nForm_Width=9\r\nForm_Height=10\r\n");
    LoadConfig();
    // Changing a known key shows that the save updates its value inside the existing file while
    // the unknown entries around it are kept.
    Cfg.Main.Form_Width = 900;
    ASSERT_TRUE(SaveConfig());
    IniFile saved(configPath());
    EXPECT_EQ(saved.readString("Main", "SomethingNew", ""), "keep me");
    EXPECT_EQ(saved.readInteger("Plugin", "Value", 0), 42);
    EXPECT_EQ(saved.readInteger("Main", "Form_Width", 0), 900);
    // Keys that belong to no window come back unchanged.
    EXPECT_EQ(saved.readInteger("DelFileList", "Form_Top", 0), 7);
    EXPECT_EQ(saved.readInteger("DelFileList", "Form_Height", 0), 10);
}

TEST_F(SettingsTest, FailedSaveReportsAndLeavesWhatWasThere) {
    // A directory where the file should be: the write cannot succeed (root
    // ignores permissions, so this stands in for a read-only folder).
    ASSERT_TRUE(ensureFolder(configPath()));
    // The file makes the folder non-empty, so a save that tried to replace the folder would be
    // noticed by the loss of its contents.
    writeFile(configPath() + "/inside.txt", "untouched");
    LoadConfig();
    Cfg.Main.Form_Width = 901;
    EXPECT_FALSE(SaveConfig());
    EXPECT_TRUE(std::filesystem::is_directory(configPath()));
    EXPECT_EQ(readFile(configPath() + "/inside.txt"), "untouched");
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(Cfg.ConfPath)) {
        ++entries;
        // The blocking folder itself is the one entry expected here, and a leftover temporary file
        // would have another name.
        EXPECT_EQ(e.path().filename(), "Config.ini");
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTest, SaveIntoAMissingFolderFails) {
    LoadConfig();
    // Changed after loading, so only the save meets the missing folder. It must fail without
    // creating the folder.
    Cfg.ConfPath = dir.path() + "no-such-folder/";
    EXPECT_FALSE(SaveConfig());
    EXPECT_FALSE(std::filesystem::exists(Cfg.ConfPath));
}

// --- passwords ------------------------------------------------------------------

TEST_F(SettingsTest, PasswordInAnOldFileMovesToTheSecretStore) {
    writeFile(configPath(),
              "[Main]\r\nKakikomiPass=kaki-secret\r\nMobilePass=mail-secret\r\nMobileName=me\r\n"
              "[Proxy]\r\nProxyUser=user\r\nProxyPass=proxy-secret\r\n");
    LoadConfig();
    EXPECT_EQ(Cfg.Main.KakikomiPass, "kaki-secret");
    EXPECT_EQ(Cfg.Main.MobilePass, "mail-secret");
    EXPECT_EQ(Cfg.Proxy.ProxyPass.get(), "proxy-secret");
    std::string stored;
    // Checked before any save: loading alone already copies the password into the store, under the
    // name Config, section and key joined by dots.
    ASSERT_TRUE(SecretStore::load("Config.Proxy.ProxyPass", stored));
    EXPECT_EQ(stored, "proxy-secret");

    ASSERT_TRUE(SaveConfig());
    const std::string text = readFile(configPath());
    // Both the values and the key names must be gone, so an empty ProxyPass= line left in the file
    // would fail as well.
    for (const char* secret : {"kaki-secret", "mail-secret", "proxy-secret", "ProxyPass", "MobilePass", "KakikomiPass"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("ProxyUser=user"), std::string::npos);

    // The file no longer holds the passwords, so after this reset the store is the one place they
    // can come from.
    fresh();
    LoadConfig();
    EXPECT_EQ(Cfg.Main.KakikomiPass, "kaki-secret");
    EXPECT_EQ(Cfg.Main.MobilePass, "mail-secret");
    EXPECT_EQ(Cfg.Proxy.ProxyPass.get(), "proxy-secret");
}

TEST_F(SettingsTest, PasswordChangesReachTheStoreAndAClearedOneIsGone) {
    LoadConfig();
    Cfg.Proxy.ProxyPass = "new-pass";
    Cfg.Main.KakikomiPass = "k";
    ASSERT_TRUE(SaveConfig());
    EXPECT_EQ(readFile(configPath()).find("new-pass"), std::string::npos);

    // An empty password is removed from the store rather than kept as an empty entry, so the load
    // below must return false. The other password is untouched by this.
    Cfg.Proxy.ProxyPass = "";
    ASSERT_TRUE(SaveConfig());
    std::string stored;
    EXPECT_FALSE(SecretStore::load("Config.Proxy.ProxyPass", stored));

    fresh();
    LoadConfig();
    EXPECT_EQ(Cfg.Proxy.ProxyPass.get(), "");
    EXPECT_EQ(Cfg.Main.KakikomiPass, "k");
}

// --- the windows around loading and saving ---------------------------------------

class RecordingHost : public SettingsWindowHost {
public:
    // Copies the values at the moment of the call, because LoadConfig changes WndNormal again
    // before it returns.
    void applyMainWindowBounds() override {
        boundsSeen = Cfg.Main.Form_Width;
        wndNormalDuringBounds = Cfg.WndNormal;
    }
    void applyLoadedSettings() override { loaded = true; }
    // Works in the opposite direction to the two calls above: SaveConfig calls it before writing,
    // so the window's current state replaces what was loaded.
    void collectLiveSettings() override {
        Cfg.Main.WndState = maximised ? 1 : 0;
        Cfg.Frm_D.Bottom = Cfg.Frm_D.Top + 333;
    }
    int boundsSeen = 0;
    // Starts as the opposite of what the test expects, so a host that was not called fails the
    // check.
    bool wndNormalDuringBounds = true;
    bool loaded = false;
    bool maximised = false;
};

TEST_F(SettingsTest, WindowHostAppliesAndCollects) {
    writeFile(configPath(), "[Main]\r\nForm_Width=640\r\nWndState=1\r\n");
    RecordingHost host;
    setSettingsWindowHost(&host);
    LoadConfig();
    EXPECT_EQ(host.boundsSeen, 640);
    // WndNormal is false while the bounds are being applied and true again once loading has
    // finished.
    EXPECT_FALSE(host.wndNormalDuringBounds);
    EXPECT_TRUE(Cfg.WndNormal);
    EXPECT_TRUE(host.loaded);

    // The file was loaded with WndState=1, so the 0 found after the save can come only from the
    // host.
    host.maximised = false;
    ASSERT_TRUE(SaveConfig());
    IniFile saved(configPath());
    EXPECT_EQ(saved.readInteger("Main", "WndState", -1), 0);
    EXPECT_EQ(saved.readInteger("Frm_D", "Bottom", 0), Cfg.Frm_D.Top + 333);
}

// --- theme colours -----------------------------------------------------------------

TEST_F(SettingsTest, ThemeColourColumnsFollowTheThreadListColours) {
    // Set before the two colour sets are built, since those take their list columns from these
    // cells. Two unusual values make it visible which column was taken from which cell.
    Cfg.Frm_B.ThreOddColor = 0x123456;
    Cfg.Frm_B.ThreEvenColor = 0x654321;
    const ThemeColorSet look = defaultLookThemeColors();
    const ThemeColorSet theme = themeFallbackColors();
    // Without a theme the active tab text is blue; a theme lacking the key gives black.
    EXPECT_EQ(look.FormA.TabFontColorActive, 16711680);
    EXPECT_EQ(theme.FormA.TabFontColorActive, 0);
    EXPECT_EQ(theme.FormC.TabFontColorActive, 0);
    // The RSS list's first row: its own colour without a theme, the odd colour with one.
    EXPECT_EQ(look.RSS.LineTopColor, 15984895);
    EXPECT_EQ(theme.RSS.LineTopColor, 0x123456);
    // These columns are the same with and without a theme, so one loop covers both sets.
    for (const ThemeColorSet* s : {&look, &theme}) {
        EXPECT_EQ(s->FormB.LineOddColor, 0x123456);
        EXPECT_EQ(s->FormB.LineEvenColor, 0x654321);
        EXPECT_EQ(s->RSS.LineEvenColor, 0x654321);
        EXPECT_EQ(s->Main.FaceColor, SysColor::BtnFace);
        EXPECT_EQ(s->Main.FontColor, -2147483641);
        EXPECT_EQ(s->FormD.FaceColor, -2147483633);
    }
}

// --- cells shared with workers ---------------------------------------------------------

TEST_F(SettingsTest, WorkerSnapshotsAndExtractionReset) {
    Cfg.UserAgent = "UA/1";
    Cfg.Main.TimeOut = 12;
    Cfg.Proxy.ProxyRead = true;
    Cfg.Proxy.ProxyServ = "proxy.local";
    Cfg.Proxy.ProxyPort = 8080;
    // Holds plain values next to Cfg's shared cells, so a worker can read its settings from one
    // object.
    const NetSettings n = netSettingsSnapshot();
    EXPECT_EQ(n.UserAgent, "UA/1");
    EXPECT_EQ(n.TimeOut, 12);
    EXPECT_TRUE(n.ProxyRead);
    EXPECT_EQ(n.ProxyServ, "proxy.local");
    EXPECT_EQ(n.ProxyPort, 8080);

    Cfg.ExtractName = "name";
    Cfg.ExtractResList = ",1,2,";
    Cfg.ExtractMode = 1;
    // Puts the mode back to -1 and empties the list of numbers, which ends an extraction while the
    // search text stays.
    resetExtraction();
    const RenderSettings r = renderSettingsSnapshot();
    EXPECT_EQ(r.ExtractMode, -1);
    EXPECT_EQ(r.ExtractResList, "");
    EXPECT_EQ(r.ExtractName, "name");  // kept for the next time the dialog opens
}

TEST_F(SettingsTest, SharedCellsStayWholeUnderConcurrentWrites) {
    // Two long texts of different letters: a read that caught a write halfway would mix them or
    // have the wrong length, and so equal neither.
    const std::string a(300, 'a'), b(300, 'b');
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const std::string ua = netSettingsSnapshot().UserAgent;
            // Empty is accepted because the reader may run before the first write below.
            if (!ua.empty() && ua != a && ua != b) ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i) Cfg.UserAgent = (i % 2) ? a : b;
    // Set after the last write, and the thread is joined before the count is checked, because the
    // reader uses a, b, stop and torn by reference.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
