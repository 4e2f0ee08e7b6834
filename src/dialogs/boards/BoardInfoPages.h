#pragma once
// The pages of the board information window, built from what the board's
// server sent (head.txt, SETTING.TXT, its pictures). Server text is shown
// as HTML in the program's own window with scripts off; nothing of it ever
// carries a script element, and pictures go into the page as data, never
// as local file addresses.
#include <string>

// ".gif", ".jpg", ".jpeg", ".png" and ".bmp" (any case).
bool IsAllowedPictureExtension(const std::string& ext);

// The extension of url's last segment when it is an allowed picture one
// (lower case), else "".
std::string AllowedPictureExtension(const std::string& url);

// html with every script element (and an unclosed one to the end) removed.
std::string WithoutScripts(const std::string& html);

// The largest title or background picture shown, and so fetched.
constexpr long long kBoardPictureMaxBytes = 2 * 1024 * 1024;

// "data:image/...;base64,..." for the picture file, or "" when the file is
// missing, over maxBytes or not of an allowed extension.
std::string PictureDataUri(const std::string& path, long long maxBytes = kBoardPictureMaxBytes);

// The local-rules page: the board's name in bold above the header text, in
// a green table (Shift_JIS in and out).
std::string BoardLocalRulesHtml(const std::string& boardName, const std::string& headText);

// The sign page from the title skin: &TitlePic becomes an <img> of the title
// picture (a data address, or nothing), &BGPic the background picture's data
// address, &LOCAL the header text without scripts.
std::string BoardSignHtml(const std::string& skin, const std::string& titleDataUri, const std::string& backDataUri,
                          const std::string& headText);
