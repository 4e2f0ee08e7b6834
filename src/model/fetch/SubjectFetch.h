#pragma once
// A board's thread list (subject.txt) as it arrives over HTTP: only a good
// answer counts; its body is unpacked when it is gzip (said so by
// Content-Encoding, or packed without saying so), cut into LF-ended lines
// (TThBoard::CleanText) and converted when it came in EUC-JP or UTF-8. Anything else
// gives an error text and no lines, so an error page or a broken body is
// never taken for a list.
#include <string>

#include "platform/HttpClient.h"
#include "shared/text/Jconvert.h"

struct SubjectBody {
    bool ok = false;
    std::string text;       // LF-ended Shift_JIS lines
    std::string error;      // httpAnswerMessage of a failed answer, or listErrorText ("Error:gzip"...); "" when ok
    int status = 0;         // the answer's status; 0 when none came
    bool fromEucJp = false; // the list came in EUC-JP
};

// What went wrong with a list, for the status bar (Shift_JIS): a Japanese
// sentence, then the short code ("Error:404", "Error:gzip",
// "Error:" + the file it was to be stored in) in brackets.
enum class ListError { Fetch, Unpack, NotAList, Save };
std::string listErrorText(ListError kind, const std::string& code);
// The status text of a list that could not be stored in file (a path on
// disk, named in it as Shift_JIS text).
std::string listSaveErrorText(const std::string& file);
// Converts a thread list (LF-ended lines, fetched or stored) that came in
// EUC-JP or UTF-8 to Shift_JIS, judged by DetectIncomingCharset: EUC-JP only
// when its lines after the first read so too; a title character Shift_JIS
// lacks becomes "?". Gives the charset the list was read in.
IncomingCharset convertIncomingList(std::string& text);
// True when text reads as a thread list: empty, or its first line is a
// subject line (its dat file name can be found).
bool looksLikeSubjectText(const std::string& text);

SubjectBody unpackSubjectBody(const HttpResponse& answer);
