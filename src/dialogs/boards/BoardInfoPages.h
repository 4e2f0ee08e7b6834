#pragma once
// The pages of the board information window, built from what the board's
// server sent (head.txt, SETTING.TXT, its pictures). Server text goes into
// them as the board wrote it, as HTML: it is shown only in views of server
// text, which run no page script, fetch nothing and navigate nowhere
// (ServerTextView), so what it holds, scripts included, stays inert there;
// no copy of the markup's rules here second-guesses the engine's. Pictures
// go into the page as data, never as local file addresses.
#include <string>

// ".gif", ".jpg", ".jpeg", ".png" and ".bmp" (any case).
bool IsAllowedPictureExtension(const std::string& ext);

// The extension of url's last segment when it is an allowed picture one
// (lower case), else "".
std::string AllowedPictureExtension(const std::string& url);

// The largest title or background picture shown, and so fetched.
constexpr long long kBoardPictureMaxBytes = 2 * 1024 * 1024;

// "data:image/...;base64,..." for the picture file, or "" when the file is
// missing, over maxBytes or not of an allowed extension.
std::string PictureDataUri(const std::string& path, long long maxBytes = kBoardPictureMaxBytes);

// The sign page from the title skin: &TitlePic becomes an <img> of the title
// picture (a data address, or nothing), &BGPic the background picture's data
// address, &LOCAL the header text, after note (plain Shift_JIS lines, what
// BoardInfoSignNote says) when there is one.
std::string BoardSignHtml(const std::string& skin, const std::string& titleDataUri, const std::string& backDataUri,
                          const std::string& headText, const std::string& note = {});
