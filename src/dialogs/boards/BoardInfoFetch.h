#pragma once
// What the board information window needs from the board's server: its
// head.txt, its SETTING.TXT and the title and background pictures that
// names, kept in the board's log folder. Blocking; run off the main thread
// with a client that has the network time-out.
//
// Each answer is judged as what it stands for before it is taken, and what
// is kept stays until what replaces it has come whole and is that: head.txt
// and SETTING.TXT as every road to them judges them (BoardFileFetch); a
// picture must be an image of the kind its name says, as the image reader
// reads it by its content, and read whole. A redirect is followed, as a
// browser follows it, for SETTING.TXT and the pictures, whose content tells
// what they are; not for head.txt, whose text nothing tells from a notice at
// another address: that redirect is told.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/fetch/BoardFileFetch.h"

struct HttpSettings;

enum class BoardInfoPart { Head, Settings, TitlePicture, BackPicture };

// The part as the texts name it (Shift_JIS): "head.txt", "SETTING.TXT",
// "タイトル画像", "背景画像".
std::string BoardInfoPartName(BoardInfoPart part);

// Why an answer is not a picture whose file name ends in ext (".gif",
// ".jpg", ".jpeg", ".png", ".bmp"), for the status bar (Shift_JIS, one
// line); "" when it is. name is that file name, for the text. (head.txt and
// SETTING.TXT: BoardHeadRefusal, BoardSettingsRefusal.)
std::string BoardPictureRefusal(std::string_view contentType, const std::string& bytes, const std::string& ext,
                                const std::string& name);

// The address of a picture SETTING.TXT names (value, Shift_JIS) made whole
// as a browser makes an address whole against the page's: absolute,
// relative, root-relative ("/b/t.gif") and scheme-relative ("//h/t.gif")
// alike, against settingUrl, the address SETTING.TXT came from. "" when
// value is empty or the result is no http or https address.
std::string BoardPictureUrl(const std::string& settingUrl, const std::string& value);

// The part as taken: text parts as Shift_JIS, a picture as its bytes.
using BoardInfoAnswer = BoardFileAnswer;

// HEAD, then GET of url (a server that refuses HEAD, 405 or 501, is asked
// with the GET alone), redirects followed where the part allows, and the
// answer judged as that part; a text read as FetchBoardText reads it, known
// the charset the board is known to write in. cancelled, when given, stops
// the transfer.
BoardInfoAnswer FetchBoardInfoFile(const HttpSettings& settings, BoardInfoPart part, const std::string& url,
                                   const std::function<bool()>& cancelled = {},
                                   IncomingCharset known = IncomingCharset::Unknown);

struct BoardInfoFiles {
    bool ok = false;     // something can be shown: a part came or is kept
    std::string why;     // Shift_JIS, when !ok: why nothing came, part by part
    bool stale = false;  // a kept part is shown in place of one that did not come
    std::vector<std::string> fetched;   // the parts that came and were taken (names)
    std::vector<std::string> kept;      // the parts shown as kept, not asked for this time (names)
    std::vector<std::string> problems;  // for each part not taken: its name, ": ", why
    std::string head;       // the board's head.txt (Shift_JIS); "" when none, or empty
    bool headEmpty = false; // the server's head.txt came empty, and no rules were kept
    std::string titlePath;  // the cached title picture, "" when none
    std::string backPath;   // the cached background picture, "" when none
    // The charset the texts that came told by their bytes (the last that
    // told), for the board to learn; Unknown when none told.
    IncomingCharset charsetTold = IncomingCharset::Unknown;
};

// head.txt from folder (the board's log folder, ending in "/") or, missing
// there, from boardUrl (then kept in folder); SETTING.TXT and the title and
// background pictures it names likewise (a picture only of an allowed
// kind; SETTING.TXT is asked for only when a picture is missing, and kept
// for the window's page when it has come). A kept file that is not what it
// stands for (a page kept by an older run) counts as missing. fetchAgain
// asks the server for every part, kept or not. A part replaces the kept one
// only once it has come whole and is what it stands for; otherwise the kept
// one stays and is shown (stale), and the reason is among the problems. An
// empty head.txt is empty rules, but never replaces rules kept before: one
// empty answer does not tell a board that emptied its rules from a server
// that failed to send them. A SETTING.TXT taken that names no picture any
// more takes the kept one away. Whatever came or is kept is shown; ok is
// false only when nothing is. The texts are read as FetchBoardText reads
// them, known the charset the board is known to write in (and, once one
// text has told its charset, that).
BoardInfoFiles GatherBoardInfoFiles(const HttpSettings& settings, const std::string& boardUrl,
                                    const std::string& folder, const std::function<bool()>& cancelled = {},
                                    bool fetchAgain = false, IncomingCharset known = IncomingCharset::Unknown);

// What the status bar says once the board information is shown (Shift_JIS):
// what came, that everything shown was kept, or which parts did not come
// and why; and which parts shown are the kept copies, when some came.
std::string BoardInfoStatusText(const BoardInfoFiles& files);

// What the sign page says above the rules (Shift_JIS, a line each, "" when
// every part shown came now): which parts shown are kept copies, not asked
// for this time; of the parts that did not come, why, and that the kept copy
// is shown where it is; and that the rules came empty.
std::string BoardInfoSignNote(const BoardInfoFiles& files);
