#pragma once
// What an exit keeps of the compose windows still open, for the next start
// to tell the reader: the text of a reply as a draft of the drafts list, the
// text of a new thread as a file in the conf folder (the drafts list takes
// replies only), and the file an outside editor was still working on (kept
// in the temporary folder).
//
// A note in the conf folder names them, one a line: a kind, a tab, the file
// name within its folder. It is written atomically; the next start reads it
// bounded and without waiting (a pipe or a device in its place is no note),
// takes only plain file names of its own folders, tells what is still
// there and removes the note.
#include <string>
#include <vector>

#include "platform/DateTime.h"

// The note's name in the conf folder.
inline constexpr const char* kKeptComposeNote = "KeptComposeText.txt";

enum class KeptComposeKind { Draft, NewThread, EditorFile };

struct KeptComposeFile {
    KeptComposeKind kind = KeptComposeKind::Draft;
    std::string name;  // within its folder, no "/"
};

// Where each kind lives; each ends in "/".
struct KeptComposeFolders {
    std::string stock;  // drafts
    std::string conf;   // new threads' texts, and the note
    std::string temp;   // outside editors' files
};

// "NewThread-yyyymmddhhnnss.txt": the file a new thread's text is kept in.
std::string NewThreadTextFileName(TDateTime localTime);

// Adds files to the note (what it names already stays). False when it
// could not be written; a note that cannot be read is replaced.
bool AddToKeptComposeNote(const std::string& notePath, const std::vector<KeptComposeFile>& files);

// The files the note names, in its order, each once; lines of another kind
// or with a name that is no plain file name are left out. Empty when there
// is no note or it cannot be read.
std::vector<KeptComposeFile> ReadKeptComposeNote(const std::string& notePath);

// The text (Shift_JIS) that tells the reader where each file still there
// is, with the thread's title or the board's name a kept text names;
// anyDraft says whether a draft of the drafts list is among them. Empty
// when none of the files is there any more.
std::string KeptComposeMessage(const std::vector<KeptComposeFile>& files, const KeptComposeFolders& folders,
                               bool* anyDraft = nullptr);
