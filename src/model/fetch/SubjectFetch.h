#pragma once
// A board's thread list (subject.txt) as it arrives over HTTP: only a whole
// good answer counts (200; nothing asks for a part of the list); its body is
// unpacked when it is gzip (said so by Content-Encoding, or packed without
// saying so), cut into LF-ended lines (TThBoard::CleanText) and converted
// when it came in EUC-JP or UTF-8. The answer is then judged as a whole by
// its first line: servers answer a list's address with other things when
// they cannot give it (a maintenance page, a captive portal's sign-in page,
// a one-line notice, nothing at all), and such an answer taken line by line
// would replace the list and drop every thread it does not name. Only a
// first line with a list line's shape (a thread file name, "<>" or ","
// after it) makes a list; later lines are never judged. Anything else gives
// an error text that says why (a page's title, a text's first line) and no
// lines, so an error page or a broken body is never taken for a list.
#include <string>
#include <string_view>

#include "platform/net/HttpClient.h"
#include "shared/text/Jconvert.h"

struct SubjectBody {
    bool ok = false;
    std::string text;       // LF-ended Shift_JIS lines
    std::string error;      // listAnswerFailureText of a failed answer, listErrorText ("Error:gzip"...) or
                            // notAListReasonText; "" when ok
    int status = 0;         // the answer's status; 0 when none came
    bool fromEucJp = false; // the list came in EUC-JP
    IncomingCharset charset = IncomingCharset::Unknown;  // what it was read in
    bool charsetTold = false;  // its bytes told that charset (no guess, no name alone): the board may learn it
};

// What went wrong with a list, for the status bar (Shift_JIS): a Japanese
// sentence, then the short code ("Error:404", "Error:gzip",
// "Error:" + the file it was to be stored in) in brackets.
enum class ListError { Fetch, Unpack, Save, NotWhole, Redirected };
std::string listErrorText(ListError kind, const std::string& code);
// Why an answer that is no good HTTP answer (isGoodHttpAnswer false) gave no
// list: a redirect is told as one (the list is not where it was asked),
// anything else as httpAnswerMessage tells it.
std::string listAnswerFailureText(const HttpResponse& answer);
// The status text of a list that could not be stored in file (a path on
// disk, named in it as Shift_JIS text).
std::string listSaveErrorText(const std::string& file);
// Converts a thread list or a Mega BBS index page (LF-ended lines, fetched
// or stored) that came in EUC-JP or UTF-8 to Shift_JIS, its charset judged
// as every answer's is (IncomingCharsetJudge.h) by the Content-Type it came
// with, its bytes and, where they read whole in more than one, the charset
// known (a list kept here is kept in Shift_JIS); a title character Shift_JIS
// lacks becomes "?", and a byte-order mark before the first line goes
// (IncomingTextToSjis). Gives the charset the list was read in; told, when
// given, is true when its bytes told it (IncomingCharsetJudge::telling).
IncomingCharset convertIncomingList(std::string& text, std::string_view contentType = {},
                                    IncomingCharset known = IncomingCharset::Unknown, bool* told = nullptr);
// True when line has a list line's shape: a thread file name (the thread's
// key in digits, "." and an extension of letters or digits: "KEY.dat",
// "KEY.cgi", a Mega BBS board's "KEY.txt") and right after it "<>" or ","
// (blanks around the line allowed).
bool hasSubjectLineShape(std::string_view line);
// True when text (LF-ended lines) reads as a thread list: its first line has
// a list line's shape. Nothing at all is no list.
bool looksLikeSubjectText(const std::string& text);
// Why an answer that is no list was not taken, for the status bar
// (Shift_JIS, one line): nothing came; a page came (its title as a browser
// shows it, where it has one); or another text came (its first line). Each
// in Japanese, cut to a line's length, then "(Error:subject.txt)". body is
// the answer's body, unpacked.
std::string notAListReasonText(std::string_view contentType, std::string_view body);

// known: the charset the board is known to write in (Unknown when not).
SubjectBody unpackSubjectBody(const HttpResponse& answer, IncomingCharset known = IncomingCharset::Unknown);

// A Mega BBS board's index page as its list: the list lines built from the
// page's thread links (TThBoard::MegaBbsSubjectText), taken only when they
// pass the same judge (looksLikeSubjectText). A page that links no thread
// (a maintenance page, a sign-in page, part of the index) is no list.
SubjectBody unpackMegaBbsIndex(const HttpResponse& answer, IncomingCharset known = IncomingCharset::Unknown);

// The list of a board of scriptType (1 a Mega BBS board, its index page;
// else subject.txt) as it is judged wherever a list is taken.
SubjectBody unpackBoardList(const HttpResponse& answer, int scriptType,
                            IncomingCharset known = IncomingCharset::Unknown);

// Where a board's list is once the board has moved from boardUrl to newUrl:
// its list address moved with it, or newUrl + "subject.txt" where the list
// address does not lie below the board's.
std::string ListUrlAtNewPlace(const std::string& subjectUrl, const std::string& boardUrl, const std::string& newUrl);
