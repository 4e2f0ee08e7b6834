/*
 * Builds the Shift_JIS texts for the board menu and its refresh report. Fixed wording is written
 * here as UTF-8 literals and goes through utf8ToSjis; the message builders then join those
 * converted pieces with their arguments byte for byte. Arguments are not converted, so a UTF-8
 * name or path passed in would leave two encodings in one string. Line ends are CR LF throughout.
 */
#include "model/lists/BoardMenuTexts.h"

#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"

// Each expansion defines one accessor with its own function-local static, so the conversion runs
// on the first call, whatever order other statics are initialised in. The returned reference stays
// valid until static destruction.
#define BOARD_TEXT(fn, utf8)                              \
    const std::string& BoardMenuText::fn()                \
    {                                                     \
        static const std::string text = utf8ToSjis(utf8); \
        return text;                                      \
    }

BOARD_TEXT(OpenBracket, "【")
BOARD_TEXT(MainCategory, "【2ちゃんねる】")
BOARD_TEXT(MyBoardCategory, "【MyBoard】")
BOARD_TEXT(UnknownGroup, "不明")
BOARD_TEXT(DownloadFailed, "ダウンロード出来ませんでした。")
BOARD_TEXT(NoBoardsFound, "板一覧に板が見つかりませんでした。\r\n板一覧は変更しません。")
BOARD_TEXT(LogsLeftAside, "　移動しきれなかったログは、次の起動時にもう一度移動します。\r\n")

namespace {
// Pieces of the report, each converted once.
struct ReportTexts {
    std::string open = utf8ToSjis("【");
    std::string close = utf8ToSjis("】");
    std::string moved = utf8ToSjis(" (板移動)");
    std::string renamed = utf8ToSjis(" (名称変更)");
    std::string added = utf8ToSjis(" (新規板)");
    std::string blank = utf8ToSjis("　");
    std::string arrow = utf8ToSjis(" → ");
    // Carries its own leading full-width space, so RenamedMessage adds no blank before it.
    std::string back = utf8ToSjis("　← ");
    std::string logMove = utf8ToSjis("Error:ログ移動");
    // This and the reasons below bring their own indent and line end, because they are appended
    // whole after LogMoveError's text.
    std::string partly = utf8ToSjis("　移動できなかったログは元のフォルダに残っています。\r\n");
    std::string link = utf8ToSjis(
        "　板のフォルダがシンボリックリンクのため、ログを移動しませんでした。一覧の板のURLは元のままです。\r\n");
    std::string stayed =
        utf8ToSjis("　ログを移動できなかったため、元のフォルダに戻しました。一覧の板のURLは元のままです。\r\n");
    std::string notBegun = utf8ToSjis(
        "　前回の板移動が終わっていないか、その記録を書き込めないため、ログを移動しませんでした。"
        "一覧の板のURLは元のままです。\r\n");
    std::string unfinished =
        utf8ToSjis("　ログの移動を最後まで行えませんでした。次の起動時に続きを行います。\r\n");
    std::string done = utf8ToSjis("処理完了");
    std::string unchanged = utf8ToSjis("　無変更数 - ");
    std::string movedCount = utf8ToSjis("　板移動数 - ");
    std::string renamedCount = utf8ToSjis("　名前変更数 - ");
    std::string addedCount = utf8ToSjis("　新規板数 - ");
    std::string tooFew = utf8ToSjis("板の数が大きく減っています。(");
    // Opens with the bracket that closes the one at the end of tooFew; change the two together.
    std::string kept = utf8ToSjis(")\r\n板一覧は変更しません。");
};
const ReportTexts& report()
{
    static const ReportTexts texts;
    return texts;
}
}  // namespace

std::string BoardMenuText::FailureReason(const std::string& why)
{
    // Adds no line end, and DownloadFailed has none either, so the break between them must come
    // from the code that joins them.
    return report().blank + why;
}

std::string BoardMenuText::MovedMessage(const std::string& name, const std::string& oldUrl,
                                        const std::string& newUrl)
{
    const ReportTexts& t = report();
    return t.open + name + t.close + t.moved + "\r\n" + t.blank + oldUrl + t.arrow + newUrl + "\r\n";
}

std::string BoardMenuText::RenamedMessage(const std::string& name, const std::string& oldName)
{
    const ReportTexts& t = report();
    return t.open + name + t.close + t.renamed + "\r\n" + t.back + oldName + "\r\n";
}

std::string BoardMenuText::NewBoardMessage(const std::string& name, const std::string& url)
{
    const ReportTexts& t = report();
    return t.open + name + t.close + t.added + "\r\n" + t.blank + url + "\r\n";
}

std::string BoardMenuText::LogMoveError(const std::string& from, const std::string& to)
{
    const ReportTexts& t = report();
    // Ends with a line break, which lets the functions below add their reason as a third line.
    return t.logMove + "\r\n" + from + t.arrow + to + "\r\n";
}

std::string BoardMenuText::LogsPartlyMoved(const std::string& from, const std::string& to)
{
    return LogMoveError(from, to) + report().partly;
}

std::string BoardMenuText::LogFolderIsLink(const std::string& from, const std::string& to)
{
    return LogMoveError(from, to) + report().link;
}

std::string BoardMenuText::LogsStayed(const std::string& from, const std::string& to)
{
    return LogMoveError(from, to) + report().stayed;
}

std::string BoardMenuText::LogMoveNotBegun(const std::string& from, const std::string& to)
{
    return LogMoveError(from, to) + report().notBegun;
}

std::string BoardMenuText::LogMoveUnfinished(const std::string& from, const std::string& to)
{
    return LogMoveError(from, to) + report().unfinished;
}

std::string BoardMenuText::Summary(int unchanged, int moved, int renamed, int added)
{
    const ReportTexts& t = report();
    // The last count has no line end after it, unlike the per-board messages.
    return "------------------------------\r\n" + t.done + "\r\n" + t.unchanged + IntToText(unchanged) + "\r\n" +
           t.movedCount + IntToText(moved) + "\r\n" + t.renamedCount + IntToText(renamed) + "\r\n" +
           t.addedCount + IntToText(added);
}

std::string BoardMenuText::TooFewBoards(int oldCount, int foundCount)
{
    const ReportTexts& t = report();
    // With 800 and 20 the bracket reads (800 → 20), followed on the next line by the notice that
    // the list is kept.
    return t.tooFew + IntToText(oldCount) + t.arrow + IntToText(foundCount) + t.kept;
}
