#pragma once
// Hiding records: the hide kinds with their file tokens, the post rules of
// zavel.lst, the title rules of zavel_th.lst, and the hide lines that a
// thread's .idx and a board's Board.ini hold ("12=zavelSE",
// "1234567890.dat=zavel"). All four are Shift_JIS text files of CR LF lines,
// read and written whole; a missing file counts as empty, and every write is
// atomic.
//
// Which record decides a post's kind (ApplyFilters): the LAST post rule
// that counts, else the .idx lines (normal before weak before transparent),
// then chains and extraction. Title rules work first-match (the thread
// lists apply them).
#include <string>
#include <string_view>

class StringList;
class TCh2Board;

// Hide kinds; -1 is a post or title that nothing hides.
enum ZavelKind { ZavelShown = -1, ZavelNormal = 0, ZavelWeak = 1, ZavelTransparent = 2 };

// "zavel", "zavelSE", "zavelEX"; empty for any other kind.
std::string_view ZavelToken(int kind);
// "あぼ～ん", "弱あぼ～ん", "透明あぼ～ん" in Shift_JIS; empty for any other kind.
std::string_view ZavelCaption(int kind);

// "あぼ～ん": what a hidden post shows in place of its name, date and body.
inline constexpr std::string_view kAboneText = "\x82\xa0\x82\xda\x81\x60\x82\xf1";

// The kind of a hide line (it holds "=zavel"): "=zavelSE" weak, else
// "=zavelEX" transparent, else normal; -1 for any other line.
int HideLineKind(std::string_view line);
// Its key: the text before the first "=".
std::string HideLineKey(std::string_view line);

// Fields a post rule looks in.
enum PostRuleField { RuleFieldName = 0, RuleFieldMail = 1, RuleFieldId = 2, RuleFieldMessage = 3 };

// One line of zavel.lst: word, TAB, field ("0"-"3"), TAB, kind ("0"-"2").
struct PostRule {
    std::string word;  // as typed, not trimmed
    int field = -1;
    int kind = -1;
};
// False for a line that can hide nothing: an empty word, a field other than
// "0" to "3", a kind that is not 0, 1 or 2 (blanks around it allowed), a
// missing field. Such lines are passed over, never fatal.
bool ParsePostRule(std::string_view line, PostRule& rule);
std::string FormatPostRule(std::string_view word, int field, int kind);

// One line of zavel_th.lst: word, TAB, kind. Only "0" and "2" decide.
struct TitleRule {
    std::string word;
    int kind = -1;
};
bool ParseTitleRule(std::string_view line, TitleRule& rule);
std::string FormatTitleRule(std::string_view word, int kind);

// Files.
std::string PostRulesPath();   // Cfg.ConfPath + "zavel.lst"
std::string TitleRulesPath();  // Cfg.ConfPath + "zavel_th.lst"
// The board's Board.ini in its log folder; empty when the board has no safe folder.
std::string BoardIniPath(const TCh2Board& board);

// Appends a post rule to rules and saves the whole list to path. A word
// that is empty or holds a TAB or a line break (which would make another
// rule) is refused; false then, or when the save failed.
bool AppendPostRule(StringList& rules, const std::string& path, std::string_view word, int field, int kind);

// Sets key's hide line in the file at path: the line whose name (text
// before its first "=") equals key is replaced by key "=" token, else that
// line is added at the end. A missing file starts as the single line
// "Mark=0" when startWithMark is set (a thread's .idx), else empty. A key
// that is empty or holds "=" or a line break is refused. False when refused
// or not saved.
bool SetHideLine(const std::string& path, std::string_view key, int kind, bool startWithMark);

// Removes the first line that begins with key followed by "=zavel" and
// saves; "1" never takes the line of "10". False when no such line was
// there or the save failed.
bool RemoveHideLine(const std::string& path, std::string_view key);
