#pragma once
// The small pages of the hover popups. A popup does not use the thread's
// skin: it gets a page of its own, styled from the popup font and colours
// (Cfg.HintFont, Cfg.HintFontHtmlColor, Cfg.HintBackHtmlColor), holding the
// asked-for posts in a fixed layout. Short messages for a popup (an apology,
// a board line, a line for a thread without a local log) are "marked
// fragments": they hold "-1<<" or "-1[", and the popup window wraps them in
// the same page style.
//
// Toolkit-free. Main thread only (reads Cfg and a thread's stored posts).
#include <string>
#include <string_view>

class StringList;
class TCh2Thread;

// The page's head and the start of its body, from the current popup font and
// colours. Font face and colours are reduced to what a CSS value may hold.
std::string PopupPageHeader();
inline constexpr char kPopupPageFooter[] = "</BODY>\n</HTML>\n";

// The popup page of the listed posts of thread. numbers is a list of decimal
// post numbers (1 = first post), each followed by ","; posts appear in its
// order, and the list ends at the first piece that is not a number. Numbers
// beyond the stored posts are left out.
std::string MakePopupHtml(const TCh2Thread& thread, std::string_view numbers);
// The same from post lines read elsewhere (another thread's log), in the
// layout format / separators (format -1: read from the first line), with
// anchors linked below anchorBase (anchorLinkBase of the thread).
std::string MakePopupHtml(const StringList& lines, int format, int separators, std::string_view anchorBase,
                          std::string_view numbers);

// True for content that holds "-1<<" or "-1[" (a marked fragment).
bool IsPopupFragment(std::string_view content);
// A marked fragment as a styled page; any other content unchanged.
std::string WrapPopupFragment(std::string_view content);
// New content for a popup that stays open: content holding "-1<<" gets its
// marks as "&lt;&lt;" and the page style; any other content unchanged.
std::string RewrapPopupText(std::string_view content);

// "すみません。予知機能はありません。\n　　　　　　　　　　　Zavel2.": shown
// where posts are asked for that do not exist yet (Shift_JIS).
const std::string& PopupNotYetMessage();
