#pragma once
// The posting log: one record per finished attempt, appended to kakikomi.txt
// in the conf folder when the post counts as written, to kakiErr.txt when the
// attempt ended in an error; kakikomiCrypt.txt, the scrambled copy of
// kakikomi.txt, follows whenever a posting-log password is set. The records
// hold the name field as typed, tripcode key included, so every one of these
// files is readable by its owner only. MakeThread.log in the program folder
// is the transcript of the last new-thread attempt.
#include <string>

#include "platform/text/DateTime.h"

class StringList;

inline constexpr const char* kPostingErrorLogFile = "kakiErr.txt";
inline constexpr const char* kNewThreadTranscriptFile = "MakeThread.log";

// What one record shows (Shift_JIS).
struct PostLogRecord {
    std::string postTime;  // "yyyy/mm/dd hh:nn:ss"
    std::string subject;   // the thread's title, or the new thread's
    std::string url;       // the thread's last-50 read URL, or the board URL + "/"
    std::string name;
    std::string mail;
    std::string message;   // lines separated by CR LF
};

// The post time of an attempt: the local date and time "yyyy/mm/dd hh:nn:ss".
std::string PostTimeText(TDateTime localTime);

// The record's lines, each ended by CR LF.
std::string FormatPostLogRecord(const PostLogRecord& record);

// Appends the record to path (read whole, written back whole and atomically,
// owner-only). False when the file could not be read or written; the old
// file is then left as it was.
bool AppendPostLogRecord(const std::string& path, const PostLogRecord& record);

// With a password and an existing kakikomi.txt in confPath, writes its
// scrambled copy kakikomiCrypt.txt (atomically, owner-only). True when there
// was nothing to do or the copy was written.
bool RefreshScrambledPostLog(const std::string& confPath, const std::string& password);

// Saves the transcript items, one after the other, each ended by CR LF
// (atomically, owner-only).
bool SaveNewThreadTranscript(const std::string& path, const StringList& items);
