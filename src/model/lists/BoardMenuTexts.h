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
std::string LogMoveError(const std::string& from, const std::string& to);
std::string Summary(int unchanged, int moved, int renamed, int added);
// 板の数が大きく減っています。(old → found)\r\n板一覧は変更しません。
std::string TooFewBoards(int oldCount, int foundCount);
}  // namespace BoardMenuText
