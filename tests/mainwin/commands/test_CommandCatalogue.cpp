/*
 * Pins the two command lists and the 16-bit shortcut codes to expected tables. The catalogue tests
 * fetch a list and either walk it in step with a table or look entries up by name through
 * findCommandEntry, then compare category, caption, hint, picture, default key and start flags.
 * The shortcut tests convert codes to text and QKeySequence and back, so both directions must
 * agree. A code keeps its virtual key in the low byte and its modifiers above it: 0x2000 Shift,
 * 0x4000 Ctrl, 0x8000 Alt. Adding, removing or moving a catalogue entry means changing the counts
 * and indexes here together.
 */
#include <gtest/gtest.h>

#include <QKeySequence>
#include <set>
#include <string>
#include <vector>

#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/ShortCutCode.h"

namespace {

// One cursor, i, runs on across the groups, so an inserted, dropped or moved entry shifts what
// follows it and fails under the group named in the trace.
TEST(CommandCatalogue, MainListHasItsCategoriesInOrderEachLedByItsSeparator) {
    struct Group {
        std::string_view category;
        std::string_view separator;  // "" when the category has none
        int commands;
    };
    const std::vector<Group> groups{
        {"ファイル(&F)", "Action1", 6},       {"コントロール(&C)", "Action4", 11},
        {"表示(&S)", "Action3", 25},          {"ヘルプ(&H)", "Action2", 6},
        {"板一覧(&B)", "Action5", 13},        {"スレッド一覧(&L)", "Action6", 19},
        {"スレッド(&T)", "Action7", 36},      {"お気に入り板(&M)", "Action8", 8},
        {"ツール(&G)", "", 1},                {"RSSリーダー(&R)", "", 6},
    };
    const auto list = mainCommandCatalogue();
    // The ten groups hold 131 commands and eight of them open with a separator: 131 + 8 = 139.
    ASSERT_EQ(list.size(), 139u);
    size_t i = 0;
    int separators = 0;
    for (const Group& g : groups) {
        SCOPED_TRACE(std::string(g.category));
        // The last two groups have no separator, so for them the cursor already stands on the
        // first command.
        if (!g.separator.empty()) {
            ASSERT_LT(i, list.size());
            EXPECT_EQ(list[i].name, g.separator);
            EXPECT_TRUE(list[i].isSeparator());
            EXPECT_EQ(list[i].category, g.category);
            ++i;
            ++separators;
        }
        // n counts the commands of this group while i moves through the whole list. The ASSERT_LT
        // inside ends the test before a short list could be read past its end.
        for (int n = 0; n < g.commands; ++n, ++i) {
            ASSERT_LT(i, list.size());
            EXPECT_EQ(list[i].category, g.category) << list[i].name;
            EXPECT_FALSE(list[i].isSeparator()) << list[i].name;
        }
    }
    EXPECT_EQ(i, list.size());
    EXPECT_EQ(separators, 8);
}

TEST(CommandCatalogue, SpotRowsStandWhereTheListPutsThem) {
    const auto list = mainCommandCatalogue();
    // The indexes follow from the group sizes. Action4 stands at 7, after one separator and six
    // commands; Action3 at 7 + 1 + 11 = 19. Indexes 132 and 133 open the two groups without a
    // separator, so commands stand there directly.
    const std::vector<std::pair<int, std::string_view>> rows{
        {0, "Action1"},           {1, "ActFileImport"},          {6, "ActFileExit"},
        {7, "Action4"},           {8, "ActCtrlOnline"},          {18, "ActCtrlFind"},
        {19, "Action3"},          {29, "ActShowBarM"},           {44, "ActShowReset"},
        {45, "Action2"},          {46, "ActHelpHelp"},           {52, "Action5"},
        {53, "ActBoardlistOpen"}, {66, "Action6"},               {67, "ActThreadListOpen"},
        {85, "ActThreadListInfo"}, {86, "Action7"},              {87, "ActThreadBrowser"},
        {106, "ActThreadLogDalete"}, {122, "ActThreadImageThumbnail"}, {123, "Action8"},
        {124, "ActBbmOpenBoard"}, {131, "ActBbmNoSmall"},        {132, "ActGearSkinview"},
        {133, "ActRssOpen"},      {138, "ActRSSRefresh"},
    };
    // Rows are read without a range check. The largest index, 138, is the last of the 139 entries,
    // so a new row has to stay below the list's size.
    for (const auto& [index, name] : rows) EXPECT_EQ(list[static_cast<size_t>(index)].name, name) << index;
}

TEST(CommandCatalogue, NamesAreUniqueWithinEachList) {
    for (auto list : {mainCommandCatalogue(), subCommandCatalogue()}) {
        // The set starts empty for each list because a name may stand in both:
        // ActThreadListUrlCopy does. A name identifies a command only together with its list.
        std::set<std::string_view> names;
        for (const CommandEntry& e : list) {
            EXPECT_TRUE(e.name.starts_with("Act")) << e.name;
            // insert reports false in second when the name is already there. Separators are held
            // to the same rule, since Action1 and its like also begin with "Act".
            EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
        }
    }
    EXPECT_EQ(findCommandEntry(mainCommandCatalogue(), "ActThreadListOpen"), 67);
    EXPECT_EQ(findCommandEntry(mainCommandCatalogue(), "actthreadlistopen"), -1) << "names compare exactly";
    // This name exists, but in the module list; a lookup does not cross from one list to the
    // other.
    EXPECT_EQ(findCommandEntry(mainCommandCatalogue(), "ActFileLogUtil"), -1);
}

TEST(CommandCatalogue, DefaultKeysAreTheThirtyFourOfTheDesign) {
    // Codes are sums of modifiers and key. 24655 is 0x4000 + 0x2000 + 0x4F, or Ctrl+Shift+O; 8308
    // is 0x2000 + 0x74, or Shift+F5; 123 has no modifier and is plain F12.
    const std::vector<std::pair<std::string_view, uint16_t>> keys{
        {"ActCtrlOnline", 24655},          {"ActCtrlLogsave", 24659},      {"ActCtrlLogin", 24652},
        {"ActCtrlConf", 24643},            {"ActCtrlNetworkStop", 27},     {"ActCtrlRoundAll", 123},
        {"ActCtrlFind", 24646},            {"ActShowApain", 116},          {"ActShowBpain", 117},
        {"ActShowCpain", 118},             {"ActShowDpain", 119},          {"ActShowActiveA", 8308},
        {"ActShowActiveB", 8309},          {"ActShowActiveC", 8310},       {"ActShowActiveD", 8311},
        {"ActHelpHelp", 112},              {"ActBoardlistDelete", 16430},  {"ActBoardlistDeleteAll", 8238},
        {"ActThreadListOpenNext", 24654},  {"ActThreadListReShow", 24692}, {"ActThreadListRefresh", 24658},
        {"ActThreadListPageClose", 24663}, {"ActThreadEdit", 16453},       {"ActThreadReShow", 16500},
        {"ActThreadRenew", 16466},         {"ActThreadExtract", 24664},    {"ActThreadFrontpage", 114},
        {"ActThreadNextpage", 115},        {"ActThreadPageClose", 16471},  {"ActThreadLogDalete", 16452},
        {"ActThreadGoNo", 16455},          {"ActThreadMemo", 16461},       {"ActBbmOpenBoard", 122},
        {"ActBbmRound", 24698},
    };
    const auto list = mainCommandCatalogue();
    for (const auto& [name, code] : keys) {
        const int i = findCommandEntry(list, name);
        // A missing name gives -1, which the cast below would turn into a huge index, so the test
        // has to stop here.
        ASSERT_GE(i, 0) << name;
        EXPECT_EQ(defaultShortCut(list[static_cast<size_t>(i)]), code) << name;
    }
    // The table proves that its 34 keys are present; this count proves that no further command has
    // one.
    int withKey = 0;
    for (const CommandEntry& e : list) {
        if (e.keyText.empty()) continue;
        ++withKey;
        // The text is what QKeySequence itself writes, so menus show it as it stands.
        EXPECT_EQ(QKeySequence::fromString(QString::fromUtf8(e.keyText.data(), e.keyText.size()))
                      .toString(QKeySequence::PortableText)
                      .toStdString(),
                  e.keyText);
    }
    EXPECT_EQ(withKey, 34);
    for (const CommandEntry& e : subCommandCatalogue()) EXPECT_TRUE(e.keyText.empty()) << e.name;
}

TEST(CommandCatalogue, MarksAndStartStates) {
    std::set<std::string_view> autoCheck, marked, disabled, checkable;
    for (const CommandEntry& e : mainCommandCatalogue()) {
        if (e.autoCheck()) autoCheck.insert(e.name);
        // Wider than autoCheck: it also takes in commands that show a mark but do not flip it when
        // run.
        if (e.checkable()) checkable.insert(e.name);
        if (e.flags & CmdStartChecked) marked.insert(e.name);
        if (e.flags & CmdStartDisabled) disabled.insert(e.name);
    }
    const std::set<std::string_view> expectedAuto{
        "ActCtrlOnline", "ActCtrlLogsave", "ActCtrlMouseGestureMode", "ActCtrlZavelBrowser", "ActShowApain",
        "ActShowBpain", "ActShowCpain", "ActShowDpain", "ActShowDockFixed", "ActShowBarM", "ActShowBarURL",
        "ActShowBarBut", "ActShowBarA", "ActShowBarBBS", "ActShowBarB", "ActShowBarBFind", "ActShowBarC",
        "ActShowBarThTitle", "ActShowBarFind", "ActShowTabStockList", "ActShowTabFindList", "ActShowIEHint",
        "ActThreadImageThumbnail", "ActBbmMulti", "ActBbmAuto", "ActBbmNoSmall"};
    EXPECT_EQ(autoCheck, expectedAuto);
    // Marks kept by code rather than flipped by running the command.
    for (auto n : {"ActCtrlLogin", "ActThreadAutoRenewMode", "ActThreadMemo", "ActThreadKeyword",
                   "ActThreadImageThumbnailList", "ActThreadSetBookmark", "ActThreadSetStore"}) {
        EXPECT_TRUE(checkable.count(n)) << n;
        EXPECT_FALSE(autoCheck.count(n)) << n;
    }
    // The count and the prefix check work together: ten commands start marked, and each is one of
    // the ActShowBar commands.
    EXPECT_EQ(marked.size(), 10u);
    for (auto n : marked) EXPECT_TRUE(n.starts_with("ActShowBar")) << n;
    // These three start disabled because they need a selected board; ActManagerUpdate enables them
    // once there is one.
    EXPECT_EQ(disabled, (std::set<std::string_view>{"ActBoardlistOpen", "ActBoardlistOpenEX", "ActBoardlistBrowser"}));
}

TEST(CommandCatalogue, CaptionsHintsAndPictures) {
    struct Row {
        std::string_view name, caption, hint;
        int image;
    };
    // A hint may hold a short and a long part with '|' between them; the registry makes the first
    // the tool tip and the second the status tip. The rows with image -1 are commands without a
    // picture.
    const std::vector<Row> rows{
        {"ActFileExit", "終了(&X)", "終了|終了させます", 2},
        {"ActCtrlNetworkStop", "中止(&T)", "中止|中止します", 26},
        {"ActCtrlOnline", "オンライン(&O)", "オンライン", 23},
        {"ActFileOutputDat", "アクティブなスレッドを2ch形式のdatファイルとして出力(&U)", "", -1},
        {"ActShowActiveB", "Bペイン(&B)", "Bペインをアクティブにする", -1},
        {"ActShowBarBFind", "スレッドタイトル検索バー(&G)", "スレッドタイトル検索バー", -1},
        {"ActBoardlistDeleteAll", "この板のログを全て削除(&X)", "この板のログを全て削除", -1},
        {"ActThreadListReZavel", "りあぼ～ん(&Z)...", "りあぼ～ん", -1},
        {"ActThreadPageClose", "アクティブなタブを閉じる(&W)", "アクティブなタブを閉じる", 19},
        {"ActBbmNoSmall", "小型化禁止モード(&N)", "小型化禁止モード", 35},
        {"ActRSSRefreshAll", "全てのRSSを更新チェック(&R)", "全てのRSSを更新チェック", 93},
        {"ActGearSkinview", "スキンビュワー(&S)...", "スキンビュワー", 1},
    };
    const auto list = mainCommandCatalogue();
    for (const Row& r : rows) {
        const int i = findCommandEntry(list, r.name);
        ASSERT_GE(i, 0) << r.name;
        const CommandEntry& e = list[static_cast<size_t>(i)];
        EXPECT_EQ(e.caption, r.caption) << r.name;
        EXPECT_EQ(e.hint, r.hint) << r.name;
        EXPECT_EQ(e.imageIndex, r.image) << r.name;
    }
    // Only two hints carry a long part.
    int longHints = 0;
    // The comparison is a bool, so each hint with a '|' adds one. The two are ActFileExit and
    // ActCtrlNetworkStop from the table above.
    for (const CommandEntry& e : list) longHints += e.hint.find('|') != std::string_view::npos;
    EXPECT_EQ(longHints, 2);
}

TEST(CommandCatalogue, CommandModuleListInOrder) {
    // Each row is name, category and caption, read below as elements 0, 1 and 2.
    const std::vector<std::array<std::string_view, 3>> rows{
        {"ActFileLogUtil", "ファイル(&F)", "ログファイルを整理(&L)..."},
        {"ActBoardlistAddBoardButton", "板一覧(&B)", "板ボタン登録(&A)"},
        {"ActBoardListUrlChange", "板一覧(&B)", "URL変更(&C)..."},
        {"ActGearConf", "ツール(&G)", "外部ツール登録(&C)..."},
        {"ActThreadAddBrocra", "スレッド(&T)", "ブラクラリスト(&O)..."},
        {"ActGearNtp", "ツール(&G)", "時刻合わせ(&T)"},
        {"ActFileKakikomi", "ファイル(&F)", "Kakikomi.txtを表示(&K)"},
        {"ActBoardlistRelease", "板一覧(&B)", "解除(&X)"},
        {"ActThreadListUrlCopy", "スレッド一覧(&L)", "URLをコピー(&C)"},
        {"ActThreadListTitleCopy", "スレッド一覧(&L)", "タイトルをコピー(&E)"},
        {"ActThreadListUrlCopyEX", "スレッド一覧(&L)", "タイトルとURLをコピー(&I)"},
        {"ActHelpTest", "ヘルプ(&H)", "テスト(&T)"},
    };
    const auto list = subCommandCatalogue();
    // Equal sizes are asserted first because the loop indexes both with the same i.
    ASSERT_EQ(list.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(list[i].name, rows[i][0]);
        EXPECT_EQ(list[i].category, rows[i][1]);
        EXPECT_EQ(list[i].caption, rows[i][2]);
        EXPECT_FALSE(list[i].isSeparator());
    }
}

// A key is written as the menus write it; a text with the modifiers in
// another order (as older key lists wrote them) still reads.
TEST(ShortCutCode, CodesTextsAndSequences) {
    struct Row {
        uint16_t code;
        const char* text;   // as the menus write it
        const char* other;  // the same key with its modifiers in another order
    };
    // Letters and digits use their upper-case ASCII value as the key: 0x8000 | 'X' is Alt+X.
    // 0xE000 is the sum of the three modifier bits, hence Ctrl+Alt+Shift+1.
    const std::vector<Row> rows{
        {24655, "Ctrl+Shift+O", "Shift+Ctrl+O"},
        {16430, "Ctrl+Del", "Ctrl+Del"},
        {8238, "Shift+Del", "Shift+Del"},
        {27, "Esc", "Esc"},
        {123, "F12", "F12"},
        {24692, "Ctrl+Shift+F5", "Shift+Ctrl+F5"},
        {0x8000 | 'X', "Alt+X", "Alt+X"},
        {0xE000 | '1', "Ctrl+Alt+Shift+1", "Shift+Ctrl+Alt+1"},
        {0x4000 | 0x21, "Ctrl+PgUp", "Ctrl+PgUp"},
        {0x4000 | 0xBC, "Ctrl+,", "Ctrl+,"},
        {0x0D, "Return", "Return"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The text is checked against a literal and then against Qt's own rendering, so a change
        // in either spelling is noticed.
        EXPECT_EQ(shortCutToText(r.code), r.text);
        EXPECT_EQ(shortCutToText(r.code), shortCutToKeySequence(r.code).toString(QKeySequence::NativeText).toStdString())
            << "the menus' spelling";
        EXPECT_EQ(textToShortCut(r.text), r.code);
        EXPECT_EQ(textToShortCut(r.other), r.code);
    }
    // Keypad keys keep their own codes both ways.
    EXPECT_EQ(keySequenceToShortCut(shortCutToKeySequence(0x60)), 0x60);
    // 0x6D is the keypad's minus and 0xBD the main one. Qt has a single Key_Minus for both, so the
    // keypad modifier has to survive the trip for the codes to stay apart.
    EXPECT_EQ(keySequenceToShortCut(shortCutToKeySequence(0x6D)), 0x6D);
    EXPECT_EQ(keySequenceToShortCut(shortCutToKeySequence(0xBD)), 0xBD);
}

TEST(ShortCutCode, NoKeyAndKeysWithoutACode) {
    // Zero is the code for "no key", and each conversion answers it with its own empty value.
    EXPECT_EQ(shortCutToText(0), "");
    EXPECT_TRUE(shortCutToKeySequence(0).isEmpty());
    EXPECT_TRUE(shortCutToKeySequence(0x4000).isEmpty()) << "modifiers alone name no key";
    EXPECT_TRUE(shortCutToKeySequence(0x07).isEmpty()) << "a virtual key Qt does not know";
    EXPECT_EQ(textToShortCut(""), 0);
    EXPECT_EQ(textToShortCut("nonsense+key"), 0);
    // The code has no bit for Meta. The result is 0 and not 0x41, since dropping the modifier
    // would bind plain A instead.
    EXPECT_EQ(keySequenceToShortCut(QKeySequence(Qt::META | Qt::Key_A)), 0);
}

// The settings key box takes a key with its modifiers as pressed, Shift
// alone and Alt alone among them; each reaches its stored code whole.
TEST(ShortCutCode, KeysTakenByTheSettingsKeyBoxAsStored) {
    struct Row {
        QKeyCombination pressed;
        uint16_t stored;
    };
    // Digits and letters keep their base key under Shift, so Shift+7 is 0x2000 | 0x37 and not the
    // symbol printed above the 7. In the last row the keypad modifier selects 0x65 where the
    // top-row 5 would be 0x35.
    const Row rows[] = {
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_A), 0x2000 | 0x41},
        {QKeyCombination(Qt::AltModifier, Qt::Key_F4), 0x8000 | 0x73},
        {QKeyCombination(Qt::AltModifier, Qt::Key_L), 0x8000 | 0x4C},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_7), 0x2000 | 0x37},
        {QKeyCombination(Qt::NoModifier, Qt::Key_F5), 0x74},
        {QKeyCombination(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_A), 0x2000 | 0x8000 | 0x41},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O), 0x4000 | 0x2000 | 0x4F},
        {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Delete), 0x4000 | 0x8000 | 0x2E},
        {QKeyCombination(Qt::AltModifier | Qt::KeypadModifier, Qt::Key_5), 0x8000 | 0x65},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QKeySequence(r.pressed).toString().toStdString());
        EXPECT_EQ(keySequenceToShortCut(QKeySequence(r.pressed)), r.stored);
    }
}

}  // namespace
