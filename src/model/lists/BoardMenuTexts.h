#pragma once
// The Japanese texts of the board tree, the fetched-threads list and the
// board-menu refresh report, as the Shift_JIS bytes that board.txt, the trees
// and the refresh dialog hold. Converted once, here, from their UTF-8 spelling.
#include <string>

namespace BoardMenuText {
const std::string& OpenBracket();      // 【
const std::string& MainCategory();     // 【2ちゃんねる】
const std::string& MyBoardCategory();  // 【MyBoard】
const std::string& UnknownGroup();     // 不明
const std::string& DownloadFailed();   // ダウンロード出来ませんでした。
// 板一覧に板が見つかりませんでした。\r\n板一覧は変更しません。
const std::string& NoBoardsFound();

// The refresh report's lines; every argument is Shift_JIS.
// The line after DownloadFailed: "　" and why it failed.
std::string FailureReason(const std::string& why);
std::string MovedMessage(const std::string& name, const std::string& oldUrl, const std::string& newUrl);
std::string RenamedMessage(const std::string& name, const std::string& oldName);
std::string NewBoardMessage(const std::string& name, const std::string& url);
// A board's log folder that could not be moved: the first line and the
// folders, then a line of why where one of these says it.
std::string LogMoveError(const std::string& from, const std::string& to);
// Some logs moved, the others are still in the old folder.
std::string LogsPartlyMoved(const std::string& from, const std::string& to);
// The board's folder is reached through a symbolic link: nothing moved, and
// the lists keep the board's old address.
std::string LogFolderIsLink(const std::string& from, const std::string& to);
// The logs could not be moved and stayed where they were, and so did the
// board's address in the lists.
std::string LogsStayed(const std::string& from, const std::string& to);
// The move could not begin (an earlier one is not over, or its record
// could not be written): nothing changed.
std::string LogMoveNotBegun(const std::string& from, const std::string& to);
// The move stopped on the way: the next start finishes it.
std::string LogMoveUnfinished(const std::string& from, const std::string& to);
// A line after one of the above: files still set aside are moved at the
// next start.
const std::string& LogsLeftAside();
std::string Summary(int unchanged, int moved, int renamed, int added);
// 板の数が大きく減っています。(old → found)\r\n板一覧は変更しません。
std::string TooFewBoards(int oldCount, int foundCount);
}  // namespace BoardMenuText
