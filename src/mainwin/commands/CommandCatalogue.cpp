/*
 * Holds the program's commands as two constant tables, a main list and a smaller second one, and
 * gives read access to them. Each row carries a command's name, category, caption, hint, image
 * number, default key as text and flag bits. A caller takes one of the two spans, finds a row by
 * name with findCommandEntry and may turn its key text into a shortcut code with defaultShortCut.
 * Nothing here changes at run time, and what a command does when chosen is not part of the tables.
 */
#include "mainwin/commands/CommandCatalogue.h"

#include <array>

#include "mainwin/commands/ShortCutCode.h"

namespace {

// The category texts, named once so that the rows of one group carry the same string in both
// tables. The ampersand marks the access key, and the ten letters F, C, S, H, B, L, T, M, G and R
// all differ; a new category needs a free letter to keep that. In the main table each of the first
// eight groups opens with a separator row whose caption is "|".
constexpr std::string_view kFile = "ファイル(&F)";
constexpr std::string_view kCtrl = "コントロール(&C)";
constexpr std::string_view kShow = "表示(&S)";
constexpr std::string_view kHelp = "ヘルプ(&H)";
constexpr std::string_view kBoardList = "板一覧(&B)";
constexpr std::string_view kThreadList = "スレッド一覧(&L)";
constexpr std::string_view kThread = "スレッド(&T)";
constexpr std::string_view kBoardBookmark = "お気に入り板(&M)";
// This group and kRss have no separator row, so the main table has eight, Action1 to Action8.
// Their numbers do not follow the table's order, which is 1, 4, 3, 2, 5, 6, 7, 8.
constexpr std::string_view kGear = "ツール(&G)";
constexpr std::string_view kRss = "RSSリーダー(&R)";

// Short names for the flag bits, to keep the table rows compact. Rows join them with |, as in Auto
// | On, so the constants behind them must be separate bits. No row has both Auto and Mark.
constexpr unsigned Auto = CmdAutoCheck;
constexpr unsigned Mark = CmdCheckable;
// Carried by just three rows, the board-list commands that open a board: plainly, in a new tab and
// in the browser. ActBoardlistThreadOpen, right after them, lacks it.
constexpr unsigned Off = CmdStartDisabled;
// Set only together with Auto, on the ten ActShowBar commands; the design layout shows all of its
// bars. It is a starting value: loading the tool-bar layout sets these marks again from what
// shows.
constexpr unsigned On = CmdStartChecked;
// The six rows with this flag have an empty key text. defaultShortCut does not test the flag, so
// code that needs it has to read it from the row.
constexpr unsigned NoDef = CmdNotInDefaultKeys;

// name, category, caption, hint, image, default key, flags
constexpr std::array<CommandEntry, 139> kMain{{
    {"Action1", kFile, "|", "", -1, "", 0},
    {"ActFileImport", kFile, "Zavelデータをインポート(&I)...", "Zavelデータをインポート", -1, "", 0},
    {"ActFileSaveToHTML", kFile, "HTMLファイルとして保存(&H)...", "HTMLファイルとして保存", 89, "", 0},
    {"ActFileOpenDat", kFile, "アクティブなスレッドのdatファイルを開く(&D)", "アクティブなスレッドのdatファイルを開く", -1, "", 0},
    {"ActFileOutputDat", kFile, "アクティブなスレッドを2ch形式のdatファイルとして出力(&U)", "", -1, "", 0},
    {"ActFileInputDat", kFile, "2ch形式のdatファイルをアクティブな掲示板に取り込む(&N)", "", -1, "", 0},
    {"ActFileExit", kFile, "終了(&X)", "終了|終了させます", 2, "", 0},

    {"Action4", kCtrl, "|", "", -1, "", 0},
    {"ActCtrlOnline", kCtrl, "オンライン(&O)", "オンライン", 23, "Ctrl+Shift+O", Auto},
    {"ActCtrlLogsave", kCtrl, "ログ保存モード(&S)", "ログ保存モード", 24, "Ctrl+Shift+S", Auto},
    {"ActCtrlLogin", kCtrl, "ログイン(&L)", "ログイン", 63, "Ctrl+Shift+L", Mark},
    {"ActCtrlMouseGestureMode", kCtrl, "マウスジェスチャ(&M)", "マウスジェスチャ", 106, "", Auto},
    {"ActCtrlZavelBrowser", kCtrl, "Zavelで通常サイトを表示する(&B)", "Zavelで通常サイトを表示する", 68, "", Auto},
    {"ActCtrlConf", kCtrl, "設定(&C)...", "設定", 10, "Ctrl+Shift+C", 0},
    {"ActCtrlRoundStore", kCtrl, "お気に入り/スレッド倉庫の整理(&E)...", "お気に入り/スレッド倉庫の整理", 97, "", 0},
    {"ActCtrlNetworkStop", kCtrl, "中止(&T)", "中止|中止します", 26, "Esc", 0},
    {"ActCtrlRound", kCtrl, "更新チェック(&R)", "更新チェック", 58, "", 0},
    {"ActCtrlRoundAll", kCtrl, "全てのお気に入りを更新チェック(&R)", "全てのお気に入りを更新チェック", 58, "F12", 0},
    {"ActCtrlFind", kCtrl, "検索(&F)...", "検索", 56, "Ctrl+Shift+F", 0},

    {"Action3", kShow, "|", "", -1, "", 0},
    {"ActShowApain", kShow, "Aペイン(&A)", "Aペイン", 3, "F5", Auto},
    {"ActShowBpain", kShow, "Bペイン(&B)", "Bペイン", 4, "F6", Auto},
    {"ActShowCpain", kShow, "Cペイン(&C)", "Cペイン", 5, "F7", Auto},
    {"ActShowDpain", kShow, "お気に入り板(&D)", "お気に入り板", 85, "F8", Auto},
    {"ActShowActiveA", kShow, "Aペイン(&A)", "Aペインをアクティブにする", -1, "Shift+F5", 0},
    {"ActShowActiveB", kShow, "Bペイン(&B)", "Bペインをアクティブにする", -1, "Shift+F6", 0},
    {"ActShowActiveC", kShow, "Cペイン(&C)", "Cペインをアクティブにする", -1, "Shift+F7", 0},
    {"ActShowActiveD", kShow, "お気に入り板(&D)", "お気に入り板をアクティブにする", -1, "Shift+F8", 0},
    {"ActShowDockFixed", kShow, "各ペインの移動を禁止(&J)", "各ペインの移動を禁止", -1, "", Auto | NoDef},
    {"ActShowBarM", kShow, "メインツールバー(&M)", "メインツールバー", -1, "", Auto | On},
    {"ActShowBarURL", kShow, "URLバー(&U)", "URLバー", -1, "", Auto | On},
    {"ActShowBarBut", kShow, "板ボタンバー(&E)", "板ボタンバー", -1, "", Auto | On},
    {"ActShowBarA", kShow, "板一覧ツールバー(&W)", "板一覧ツールバー", -1, "", Auto | On},
    {"ActShowBarBBS", kShow, "BBSバー(&S)", "BBSバー", -1, "", Auto | On},
    {"ActShowBarB", kShow, "スレッド一覧ツールバー(&L)", "スレッド一覧ツールバー", -1, "", Auto | On},
    {"ActShowBarBFind", kShow, "スレッドタイトル検索バー(&G)", "スレッドタイトル検索バー", -1, "", Auto | On},
    {"ActShowBarC", kShow, "スレッドツールバー(&T)", "スレッドツールバー", -1, "", Auto | On},
    {"ActShowBarThTitle", kShow, "スレッドタイトルバー(&N)", "スレッドタイトルバー", -1, "", Auto | On},
    {"ActShowBarFind", kShow, "スレッド内検索バー(&F)", "スレッド内検索バー", -1, "", Auto | On},
    {"ActShowTabStockList", kShow, "草稿タブ(&V)", "草稿タブ", 50, "", Auto},
    {"ActShowTabFindList", kShow, "検索タブ(&H)", "検索タブ", 61, "", Auto},
    {"ActShowIEHint", kShow, "IE型レスポップアップモード(&I)", "IE型レスポップアップモード", -1, "", Auto | NoDef},
    {"ActShowCustomize", kShow, "カスタマイズ(&Z)...", "カスタマイズ", -1, "", 0},
    {"ActShowKeylist", kShow, "ショートカットキー一覧の表示(&K)...", "ショートカットキー一覧の表示", -1, "", 0},
    {"ActShowReset", kShow, "ツールバーを初期状態に戻す(&R)...", "ツールバーを初期状態に戻す", -1, "", 0},

    {"Action2", kHelp, "|", "", -1, "", 0},
    {"ActHelpHelp", kHelp, "ヘルプ(&H)", "ヘルプ", 7, "F1", 0},
    {"ActHelpZavel", kHelp, "Zavelサイトへ(&S)", "Zavelサイトへ", 0, "", 0},
    {"ActHelpMonazilla", kHelp, "monazilla.org(w(&M)", "monazilla.org(w", 8, "", 0},
    {"ActHelpInfo", kHelp, "インフォメーション(&I)", "インフォメーション", -1, "", 0},
    {"ActHelpAutoUpdate", kHelp, "自動アップデート(&U)...", "自動アップデート", -1, "", 0},
    {"ActHelpAbout", kHelp, "Zavelについて(&A)...", "Zavelについて", 0, "", 0},

    {"Action5", kBoardList, "|", "", -1, "", 0},
    {"ActBoardlistOpen", kBoardList, "掲示板を開く(&O)", "掲示板を開く", 12, "", Off},
    {"ActBoardlistOpenEX", kBoardList, "掲示板を新しいタブで開く(&T)", "掲示板を新しいタブで開く", -1, "", Off},
    {"ActBoardlistBrowser", kBoardList, "ブラウザで開く(&B)", "ブラウザで開く", 14, "", Off},
    {"ActBoardlistThreadOpen", kBoardList, "スレッドを開く(&P)", "スレッドを開く", -1, "", 0},
    {"ActBoardlistThreadOpenEX", kBoardList, "スレッドを新しいタブで開く(&Q)", "スレッドを新しいタブで開く", -1, "", NoDef},
    {"ActBoardlistAllFolderOpen", kBoardList, "全てのフォルダを開く(&F)", "全てのフォルダを開く", -1, "", 0},
    {"ActBoardlistAllFolderClose", kBoardList, "全てのフォルダを閉じる(&G)", "全てのフォルダを閉じる", -1, "", 0},
    {"ActBoardlistAddBBM", kBoardList, "お気に入り板に登録(&L)", "お気に入り板に登録", -1, "", 0},
    {"ActBoardlistFolder", kBoardList, "フォルダ作成(&N)", "フォルダ作成", 6, "", 0},
    {"ActBoardlistRefresh", kBoardList, "板一覧の更新(&R)", "板一覧の更新", 11, "", 0},
    {"ActBoardlistAdd", kBoardList, "板の追加(&M)...", "板の追加", -1, "", 0},
    {"ActBoardlistDelete", kBoardList, "削除(&D)", "削除", 27, "Ctrl+Del", 0},
    {"ActBoardlistDeleteAll", kBoardList, "この板のログを全て削除(&X)", "この板のログを全て削除", -1, "Shift+Del", 0},

    {"Action6", kThreadList, "|", "", -1, "", 0},
    {"ActThreadListOpen", kThreadList, "スレッドを開く(&O)", "スレッドを開く", 13, "", 0},
    {"ActThreadListOpenEX", kThreadList, "スレッドを新しいタブで開く(&T)", "スレッドを新しいタブで開く", -1, "", 0},
    {"ActThreadListALittle", kThreadList, "スレッド閲覧(&L)", "スレッド閲覧", -1, "", 0},
    {"ActThreadListOpenNext", kThreadList, "次の新着ありスレッドを開く(&N)", "次の新着ありスレッドを開く", -1, "Ctrl+Shift+N", 0},
    {"ActThreadListOpenAll", kThreadList, "全ての新着ありスレッドを開く(&F)", "全ての新着ありスレッドを開く", -1, "", NoDef},
    {"ActThreadListBrowserEX", kThreadList, "スレッドをブラウザで開く(&S)", "スレッドをブラウザで開く", -1, "", 0},
    {"ActThreadListBrowser", kThreadList, "ブラウザで開く(&B)", "ブラウザで開く", 14, "", 0},
    {"ActThreadListMakeThread", kThreadList, "新規スレッドの作成(&M)...", "新規スレッドの作成", 43, "", 0},
    {"ActThreadListReShow", kThreadList, "スレッド一覧の再表示(&H)", "スレッド一覧の再表示", 25, "Ctrl+Shift+F5", 0},
    {"ActThreadListRefresh", kThreadList, "スレッド一覧を更新(&R)", "スレッド一覧を更新", 12, "Ctrl+Shift+R", 0},
    {"ActThreadListDelete", kThreadList, "選択したスレッドのログ削除(&D)", "選択したスレッドのログ削除", -1, "", 0},
    {"ActThreadListPageClose", kThreadList, "アクティブなタブを閉じる(&W)", "アクティブなタブを閉じる", 19, "Ctrl+Shift+W", 0},
    {"ActThreadListUrlCopy", kThreadList, "URLをコピー(&C)", "URLをコピー", -1, "", 0},
    {"ActThreadListTitleCopy", kThreadList, "タイトルをコピー(&E)", "タイトルをコピー", -1, "", 0},
    {"ActThreadListUrlCopyEX", kThreadList, "タイトルとURLをコピー(&I)", "タイトルとURLをコピー", -1, "", 0},
    {"ActThreadListZavelAuto", kThreadList, "自動あぼ～ん(&A)", "自動あぼ～ん", -1, "", 0},
    {"ActThreadListReZavel", kThreadList, "りあぼ～ん(&Z)...", "りあぼ～ん", -1, "", 0},
    {"ActThreadListPageCloseAll", kThreadList, "全てのタブを閉じる(&Q)", "全てのタブを閉じる", 20, "", 0},
    {"ActThreadListInfo", kThreadList, "現在の板の看板を表示(&P)", "現在の板の看板を表示", 70, "", 0},

    {"Action7", kThread, "|", "", -1, "", 0},
    {"ActThreadBrowser", kThread, "ブラウザで開く(&V)", "ブラウザで開く", 14, "", 0},
    {"ActThreadBack", kThread, "戻る(&1)", "戻る", 32, "", 0},
    {"ActThreadForward", kThread, "進む(&2)", "進む", 33, "", 0},
    {"ActThreadUp", kThread, "上の階層へ(&3)", "上の階層へ", 30, "", 0},
    {"ActThreadEdit", kThread, "書き込み(&E)...", "書き込み", 43, "Ctrl+E", 0},
    {"ActThreadReShow", kThread, "スレッドを再表示(&H)", "スレッドを再表示", 48, "Ctrl+F5", 0},
    {"ActThreadRenew", kThread, "スレッドを更新(&R)", "スレッドを更新", 13, "Ctrl+R", 0},
    {"ActThreadReget", kThread, "スレッドを再取得(&G)", "スレッドを再取得", 16, "", 0},
    {"ActThreadUrlCopy", kThread, "URLをコピー(&C)", "URLをコピー", -1, "", 0},
    {"ActThreadTitleCopy", kThread, "タイトルをコピー(&E)", "タイトルをコピー", -1, "", 0},
    {"ActThreadUrlCopyEX", kThread, "タイトルとURLをコピー(&I)", "タイトルとURLをコピー", -1, "", 0},
    {"ActThreadExtract", kThread, "抽出(&X)...", "抽出", 87, "Ctrl+Shift+X", 0},
    {"ActThreadSave", kThread, "ログを保存(&S)", "ログを保存", 24, "", NoDef},
    {"ActThreadFrontpage", kThread, "前のタブ(&B)", "前のタブ", -1, "F3", 0},
    {"ActThreadNextpage", kThread, "次のタブ(&N)", "次のタブ", -1, "F4", 0},
    {"ActThreadPageClose", kThread, "アクティブなタブを閉じる(&W)", "アクティブなタブを閉じる", 19, "Ctrl+W", 0},
    {"ActThreadPageDeleteClose", kThread, "ログを削除して閉じる(&L)", "ログを削除して閉じる", -1, "", 0},
    {"ActThreadPageCloseOther", kThread, "このタブ以外を閉じる(&B)", "このタブ以外を閉じる", -1, "", 0},
    {"ActThreadPageCloseAll", kThread, "全てのタブを閉じる(&Q)", "全てのタブを閉じる", 20, "", 0},
    {"ActThreadLogDalete", kThread, "ログを削除(&L)", "ログを削除", 27, "Ctrl+D", 0},
    {"ActThreadScroll", kThread, "保存したスクロール位置へ(&P)", "保存したスクロール位置へ", 36, "", 0},
    {"ActThreadGoNo", kThread, "レス番号へ移動(&J)...", "レス番号へ移動", -1, "Ctrl+G", 0},
    {"ActThreadReZavel", kThread, "りあぼ～ん(&Z)...", "りあぼ～ん", -1, "", 0},
    {"ActThreadZavelAuto", kThread, "自動あぼ～ん(&A)...", "自動あぼ～ん", -1, "", 0},
    {"ActThreadZavelQuery", kThread, "あぼ～ん問い合わせ(&Q)...", "あぼ～ん問い合わせ", -1, "", 0},
    {"ActThreadZavelConfig", kThread, "あぼ～ん設定(&G)...", "あぼ～ん設定", -1, "", 0},
    {"ActThreadSetBookmark", kThread, "お気に入りに登録(&A)", "お気に入りに登録", 52, "", Mark},
    {"ActThreadSetStore", kThread, "スレッド倉庫に入れる(&S)", "スレッド倉庫に入れる", 54, "", Mark},
    {"ActThreadMemo", kThread, "スレッドメモ(&M)", "スレッドメモ", 72, "Ctrl+M", Mark},
    {"ActThreadAutoRenewMode", kThread, "自動更新モード(&L)", "自動更新モード", 51, "", Mark},
    {"ActThreadAutoRenewConf", kThread, "自動更新の設定(&K)...", "自動更新の設定", -1, "", 0},
    {"ActThreadMobile", kThread, "URLを携帯に送信(&T)", "URLを携帯に送信", -1, "", 0},
    {"ActThreadRock", kThread, "タブをロック(&Y)", "タブをロック", -1, "", 0},
    {"ActThreadKeyword", kThread, "関連キーワード(&U)", "関連キーワード", 108, "", Mark},
    {"ActThreadImageThumbnailList", kThread, "画像サムネイル一覧(&G)", "画像サムネイル一覧", 70, "", Mark},
    {"ActThreadImageThumbnail", kThread, "画像のサムネイル表示(&N)", "画像のサムネイル表示", 96, "", Auto},

    {"Action8", kBoardBookmark, "|", "", -1, "", 0},
    {"ActBbmOpenBoard", kBoardBookmark, "板を開く(&O)", "板を開く", 29, "F11", 0},
    {"ActBbmRound", kBoardBookmark, "お気に入り板巡回(&R)", "お気に入り板巡回", -1, "Ctrl+Shift+F11", 0},
    {"ActBbmUp", kBoardBookmark, "リスト順位を上へ(&U)", "リスト順位を上へ", 30, "", 0},
    {"ActBbmDown", kBoardBookmark, "リスト順位を下へ(&D)", "リスト順位を下へ", 31, "", 0},
    {"ActBbmDelete", kBoardBookmark, "リストから削除(&S)", "リストから削除", 27, "", 0},
    {"ActBbmMulti", kBoardBookmark, "マルチモード(&M)", "マルチモード", 15, "", Auto},
    {"ActBbmAuto", kBoardBookmark, "スレッド巡回モード(&A)", "スレッド巡回モード", 13, "", Auto},
    {"ActBbmNoSmall", kBoardBookmark, "小型化禁止モード(&N)", "小型化禁止モード", 35, "", Auto},

    {"ActGearSkinview", kGear, "スキンビュワー(&S)...", "スキンビュワー", 1, "", 0},

    {"ActRssOpen", kRss, "RSSを開く(&O)", "RSSを開く", -1, "", 0},
    {"ActRssPageOpen", kRss, "ページを開く(&P)", "ページを開く", -1, "", 0},
    {"ActRSSEntry", kRss, "RSS登録(&M)...", "RSS登録", 91, "", 0},
    {"ActRSSEdit", kRss, "RSSプロパティ(&E)...", "RSSプロパティ", -1, "", 0},
    {"ActRSSRefreshAll", kRss, "全てのRSSを更新チェック(&R)", "全てのRSSを更新チェック", 93, "", 0},
    // Never part of the key settings: they cover every entry but the last.
    {"ActRSSRefresh", kRss, "RSS更新チェック(&R)", "RSS更新チェック", 93, "", NoDef},
}};

// Three names here are also in the main table, so a name tells a command only together with its
// list: ActThreadListUrlCopy is row 79 of the main table and row 8 of this one, counted from 0.
// Appending these rows to the main table would hide the three from findCommandEntry, which stops
// at the first match. No row here has a default key, a flag or an image number other than -1.
constexpr std::array<CommandEntry, 12> kSub{{
    {"ActFileLogUtil", kFile, "ログファイルを整理(&L)...", "ログファイルを整理", -1, "", 0},
    {"ActBoardlistAddBoardButton", kBoardList, "板ボタン登録(&A)", "板ボタン登録", -1, "", 0},
    {"ActBoardListUrlChange", kBoardList, "URL変更(&C)...", "URL変更", -1, "", 0},
    {"ActGearConf", kGear, "外部ツール登録(&C)...", "外部ツール登録", -1, "", 0},
    {"ActThreadAddBrocra", kThread, "ブラクラリスト(&O)...", "ブラクラリスト", -1, "", 0},
    {"ActGearNtp", kGear, "時刻合わせ(&T)", "時刻合わせ", -1, "", 0},
    {"ActFileKakikomi", kFile, "Kakikomi.txtを表示(&K)", "Kakikomi.txtを表示", -1, "", 0},
    {"ActBoardlistRelease", kBoardList, "解除(&X)", "解除", -1, "", 0},
    // These three copy the board of the active thread-list tab; the main
    // list's commands of the same names copy the selected thread.
    {"ActThreadListUrlCopy", kThreadList, "URLをコピー(&C)", "URLをコピー", -1, "", 0},
    {"ActThreadListTitleCopy", kThreadList, "タイトルをコピー(&E)", "タイトルをコピー", -1, "", 0},
    {"ActThreadListUrlCopyEX", kThreadList, "タイトルとURLをコピー(&I)", "タイトルとURLをコピー", -1, "", 0},
    // A developer's test command; hidden from the start and without effect.
    {"ActHelpTest", kHelp, "テスト(&T)", "テスト", -1, "", 0},
}};

}  // namespace

// The span points at a constant array that lasts as long as the program, so callers may keep it.
// The array's size is written out: one row more than 139 does not compile, and one fewer leaves a
// blank row at the end, so the number changes with each row added or removed. A new row belongs
// before ActRSSRefresh, since the key settings leave out the last entry; it also shifts the index
// of the rows after it.
std::span<const CommandEntry> mainCommandCatalogue() { return kMain; }
// Both lists count from 0, so an index found in one means nothing in the other.
std::span<const CommandEntry> subCommandCatalogue() { return kSub; }

// Compares names exactly, including case, and returns the position in the span it was given. In
// the main list "ActFileExit" gives 6 and "Action4", the next row, 7. Case matters in practice:
// the tables have ActBoardListUrlChange with a capital L but ActBoardlistRelease without, and
// ActRssOpen beside ActRSSEntry. Separator rows are found like the others.
int findCommandEntry(std::span<const CommandEntry> list, std::string_view name) {
    // Names are unique within each table, so the first hit is the only one.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    // Also the answer for an empty list, and for an empty name, as no row has one. Test for it
    // before indexing: converted to size_t it becomes a huge number.
    return -1;
}

// The key is kept as text and parsed anew at each call, so for a table row the result is the
// built-in key, not one the user has set. No two rows of the main table share a key text, and a
// new default key has to keep that: Ctrl+Shift+R refreshes the thread list, Ctrl+R the thread.
uint16_t defaultShortCut(const CommandEntry& entry) { return textToShortCut(entry.keyText); }
