#pragma once
// What an exit keeps of the compose windows still open, for the next start
// to tell the reader: the text of a reply as a draft of the drafts list, the
// text of a new thread as a file in the conf folder (the drafts list takes
// replies only), and the file an outside editor was still working on (kept
// in the temporary folder).
//
// A note in the conf folder names them, one a line: a kind, a tab, the file
// name within its folder, and for a text whose send was under way a tab and
// "sending" (the server may have the post already). It is written
// atomically; the next start reads it bounded and without waiting (a pipe
// or a device in its place is no note), takes only plain file names of its
// own folders, tells what is still there and removes the note.
//
// A draft kept while its send was under way also carries a mark beside it
// in the drafts folder, which outlives that one telling: the drafts list
// shows it on the draft's row, and the compose window that reopens the
// draft carries it on (to a draft saved again) until the text is sent.
#include <string>
#include <vector>

#include "platform/text/DateTime.h"

// The note's name in the conf folder.
inline constexpr const char* kKeptComposeNote = "KeptComposeText.txt";

enum class KeptComposeKind { Draft, NewThread, EditorFile };

struct KeptComposeFile {
    KeptComposeKind kind = KeptComposeKind::Draft;
    std::string name;  // within its folder, no "/"
    // The text was being sent when the run ended: the post may be written.
    bool sendUnderWay = false;
};

// Where each kind lives; each ends in "/".
struct KeptComposeFolders {
    std::string stock;  // drafts
    std::string conf;   // new threads' texts, and the note
    std::string temp;   // outside editors' files
};

// "NewThread-yyyymmddhhnnss.txt": the file a new thread's text is kept in.
std::string NewThreadTextFileName(TDateTime localTime);

// Adds files to the note (what it names already stays; a file named again
// keeps its mark of a send under way). False when it could not be written;
// a note that cannot be read is replaced.
bool AddToKeptComposeNote(const std::string& notePath, const std::vector<KeptComposeFile>& files);
// Takes one file out of the note (its text was sent after all); the note
// goes once it names nothing. A note that cannot be read is left as it is.
void RemoveFromKeptComposeNote(const std::string& notePath, KeptComposeKind kind, const std::string& name);

// The files the note names, in its order, each once; lines of another kind
// or with a name that is no plain file name are left out. Empty when there
// is no note or it cannot be read.
std::vector<KeptComposeFile> ReadKeptComposeNote(const std::string& notePath);

// The mark of a draft kept while its send was under way: a file of its own
// beside the draft (named after it, "<draft>.sending", which the drafts
// list's pattern never takes for a draft). Only a regular file counts; its
// bytes are never read. Mark writes it atomically (false when it could not
// be written); Clear removes it where it is a regular file.
std::string SendUnderWayMarkName(const std::string& draftName);
bool MarkDraftSendUnderWay(const std::string& stockFolder, const std::string& draftName);
bool DraftSendWasUnderWay(const std::string& stockFolder, const std::string& draftName);
void ClearDraftSendUnderWay(const std::string& stockFolder, const std::string& draftName);

// What the drafts list's row of such a draft says before the thread's
// title (UTF-8).
inline constexpr const char* kSendUnderWayRowMark = "【送信中に終了・書き込み済みかも】";

// The text (Shift_JIS) that tells the reader where each file still there
// is, with the thread's title or the board's name a kept text names, and
// for a text whose send was under way that the post may be written already
// and how to look (a draft: the drafts list's command that opens its
// thread; a new thread: its board's address); anyDraft says whether a draft of the drafts list is among them. Empty
// when none of the files is there any more.
std::string KeptComposeMessage(const std::vector<KeptComposeFile>& files, const KeptComposeFolders& folders,
                               bool* anyDraft = nullptr);
