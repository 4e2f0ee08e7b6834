/*
 * Keeps a tab-separated note of kept files and turns it into the message shown at the next start.
 * Adding and removing both read the whole note into a list, change the list and write it back, so
 * the reader's checks also clean what gets rewritten. Marks of an unfinished send are separate
 * files beside the drafts and are handled without the note. The message is built from the list the
 * caller passes in, but looks at the disk again, so files gone since then drop out.
 */
#include "posting/KeptComposeText.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/files/SafePath.h"

namespace {

// The note names a few files; a longer one is none of ours.
constexpr size_t kNoteMaxBytes = size_t(64) << 10;
// A kept text is what one window held; the message reads its first lines.
constexpr size_t kKeptTextMaxBytes = size_t(16) << 20;

// These words are the note's on-disk format, and kindOfWord reads them back through this same
// function. Changing one makes lines already written with the old word unreadable, and they are
// skipped.
const char* kindWord(KeptComposeKind kind)
{
    switch (kind) {
    case KeptComposeKind::Draft: return "draft";
    case KeptComposeKind::NewThread: return "newthread";
    case KeptComposeKind::EditorFile: return "editor";
    }
    return "";
}

bool kindOfWord(const std::string& word, KeptComposeKind& kind)
{
    // A new kind must be added to this list as well as to kindWord, or its lines are written but
    // dropped on reading.
    for (KeptComposeKind k : {KeptComposeKind::Draft, KeptComposeKind::NewThread, KeptComposeKind::EditorFile})
        if (word == kindWord(k)) {
            kind = k;
            return true;
        }
    return false;
}

// The third field of a line whose text was being sent.
constexpr const char* kSendingWord = "sending";

// The send mark is left out of the comparison, so the same file with and without the mark counts
// as one entry and addOnce can merge the two.
bool sameFile(const KeptComposeFile& a, const KeptComposeFile& b) { return a.kind == b.kind && a.name == b.name; }

// Adds f to files, or marks the one of its name that is there already.
void addOnce(std::vector<KeptComposeFile>& files, const KeptComposeFile& f)
{
    const auto there = std::find_if(files.begin(), files.end(), [&](const KeptComposeFile& g) { return sameFile(f, g); });
    if (there == files.end())
        files.push_back(f);
    else
        there->sendUnderWay = there->sendUnderWay || f.sendUnderWay;
}

bool writeNote(const std::string& notePath, const std::vector<KeptComposeFile>& files)
{
    std::vector<std::string> lines;
    // A draft caught while sending becomes "draft", tab, "20240102030405.txt", tab, "sending";
    // without the mark the line ends after the name.
    for (const KeptComposeFile& f : files)
        lines.push_back(std::string(kindWord(f.kind)) + "\t" + f.name +
                        (f.sendUnderWay ? std::string("\t") + kSendingWord : std::string()));
    return writeFileAtomicLines(notePath, lines, "\r\n");
}

// Returns a reference into folders, which must outlive its use. Callers append the file name
// directly, relying on the closing "/".
const std::string& folderOf(KeptComposeKind kind, const KeptComposeFolders& folders)
{
    switch (kind) {
    case KeptComposeKind::Draft: return folders.stock;
    case KeptComposeKind::NewThread: return folders.conf;
    case KeptComposeKind::EditorFile: break;
    }
    return folders.temp;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link counts as no regular file even when it
    // points to one.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Line n (from 0) of a kept text, "" when it has none or cannot be read.
std::string keptTextLine(const std::string& path, int n)
{
    std::string bytes;
    if (!readFileUpTo(path, kKeptTextMaxBytes, bytes))
        return {};
    StringList lines;
    lines.setText(bytes);
    // A text with fewer lines than asked for gives "", which KeptComposeMessage takes as nothing
    // to show.
    return n < lines.count() ? lines[n] : std::string();
}

}  // namespace

std::string NewThreadTextFileName(TDateTime localTime)
{
    return "NewThread-" + formatDateTime("yyyymmddhhnnss", localTime) + ".txt";
}

bool AddToKeptComposeNote(const std::string& notePath, const std::vector<KeptComposeFile>& files)
{
    std::vector<KeptComposeFile> all = ReadKeptComposeNote(notePath);
    // A name that is no plain segment is passed over without making the result false; the result
    // tells only whether the note was written.
    for (const KeptComposeFile& f : files)
        if (isSafePathSegment(f.name))
            addOnce(all, f);
    return writeNote(notePath, all);
}

void RemoveFromKeptComposeNote(const std::string& notePath, KeptComposeKind kind, const std::string& name)
{
    if (!isRegularFile(notePath))
        return;
    std::vector<KeptComposeFile> all = ReadKeptComposeNote(notePath);
    const KeptComposeFile gone{kind, name};
    const auto end = std::remove_if(all.begin(), all.end(), [&](const KeptComposeFile& f) { return sameFile(f, gone); });
    // Nothing matched, so the note stays untouched. An unreadable or oversized note also ends
    // here, since it reads as an empty list; without this return it would be unlinked below.
    if (end == all.end())
        return;
    all.erase(end, all.end());
    if (all.empty())
        ::unlink(notePath.c_str());
    else
        writeNote(notePath, all);
}

std::vector<KeptComposeFile> ReadKeptComposeNote(const std::string& notePath)
{
    std::vector<KeptComposeFile> out;
    std::string bytes;
    if (!readFileUpTo(notePath, kNoteMaxBytes, bytes))
        return out;
    StringList lines;
    lines.setText(bytes);
    for (const std::string& line : lines.lines()) {
        const size_t tab = line.find('\t');
        KeptComposeFile f;
        if (tab == std::string::npos || !kindOfWord(line.substr(0, tab), f.kind))
            continue;
        f.name = line.substr(tab + 1);
        // A field after the name says the text was being sent; any other
        // word there (a hand's edit) says nothing, and the name still counts.
        if (const size_t second = f.name.find('\t'); second != std::string::npos) {
            // For "a.txt", tab, "sending" the second tab is at 5: the mark is read from position 6
            // on, then the name is cut to 5 characters. The mark must be read before the cut.
            f.sendUnderWay = f.name.substr(second + 1) == kSendingWord;
            f.name.resize(second);
        }
        // Checked after the cut, on the bare name, because that name is later joined to a folder
        // path.
        if (!isSafePathSegment(f.name))
            continue;
        addOnce(out, f);
    }
    return out;
}

std::string SendUnderWayMarkName(const std::string& draftName)
{
    std::string base = draftName;
    // "20240102030405.txt" gives "20240102030405.sending". A name that is just ".txt" is not cut,
    // so the base never becomes empty.
    if (base.size() > 4 && base.ends_with(".txt"))
        base.resize(base.size() - 4);
    return base + ".sending";
}

bool MarkDraftSendUnderWay(const std::string& stockFolder, const std::string& draftName)
{
    if (!isSafePathSegment(draftName))
        return false;
    // What it says, for a reader who finds it in the folder.
    return writeFileAtomicWithMode(stockFolder + SendUnderWayMarkName(draftName),
                                   draftName + utf8ToSjis(": 送信中に終了した書き込みの草稿です。") + "\r\n",
                                   0600);
}

bool DraftSendWasUnderWay(const std::string& stockFolder, const std::string& draftName)
{
    // The name is tested first, so an unsuitable one never becomes part of a path.
    return isSafePathSegment(draftName) && isRegularFile(stockFolder + SendUnderWayMarkName(draftName));
}

void ClearDraftSendUnderWay(const std::string& stockFolder, const std::string& draftName)
{
    if (DraftSendWasUnderWay(stockFolder, draftName))
        ::unlink((stockFolder + SendUnderWayMarkName(draftName)).c_str());
}

std::string KeptComposeMessage(const std::vector<KeptComposeFile>& files, const KeptComposeFolders& folders,
                               bool* anyDraft)
{
    // Set before anything else, so the caller gets a defined answer even when the message is
    // empty.
    if (anyDraft)
        *anyDraft = false;
    struct Group {
        KeptComposeKind kind;
        const char* heading;  // UTF-8
        int labelLine;        // the kept text's line shown beside its path, -1 none
        const char* sending;  // said under a text whose send was under way (UTF-8)
        int addressLine;      // the kept text's line said after it with addressLabel, -1 none
        const char* addressLabel;
    };
    // Line numbers count from 0: a draft's label is its third line, the title; a new thread's
    // label is its second line and its address the first. The order here is the order of the
    // sections in the message.
    const Group groups[] = {
        {KeptComposeKind::Draft,
         "草稿 (スレッド一覧の「草稿」タブで選んで「編集」を選ぶと、書き込みウィンドで続きを書けます):", 2,
         "※送信中に終了したため、書き込みが済んでいる可能性があります。"
         "「草稿」タブでこの草稿を選んで「スレッドを開き編集」を選び、スレッドを確かめてから送信して下さい。",
         -1, ""},
        {KeptComposeKind::NewThread, "新規スレッドの本文 (テキストファイル。3行目がスレッド名、10行目からが本文です):",
         1, "※送信中に終了したため、スレッドが立っている可能性があります。板を確かめてから立てて下さい。", 0,
         "　板: "},
        {KeptComposeKind::EditorFile, "外部エディタで編集中だったファイル:", -1, "", -1, ""},
    };
    std::string text;
    for (const Group& g : groups) {
        std::string items;
        for (const KeptComposeFile& f : files) {
            const std::string path = folderOf(f.kind, folders) + f.name;
            if (f.kind != g.kind || !isRegularFile(path))
                continue;
            // Literals are UTF-8 and the path is a disk name, so each is converted; lines from a
            // kept text are already Shift_JIS and are appended as they are.
            items += utf8ToSjis("　") + diskNameToSjis(path);
            if (g.labelLine >= 0) {
                const std::string label = keptTextLine(path, g.labelLine);
                if (!label.empty())
                    items += utf8ToSjis("　「") + label + utf8ToSjis("」");
            }
            items += "\n";
            // The empty warning of the editor group keeps this line out even if such a file
            // carries the mark.
            if (f.sendUnderWay && *g.sending) {
                items += utf8ToSjis(std::string("　　") + g.sending);
                if (g.addressLine >= 0)
                    if (const std::string address = keptTextLine(path, g.addressLine); !address.empty())
                        items += utf8ToSjis(g.addressLabel) + address;
                items += "\n";
            }
            if (g.kind == KeptComposeKind::Draft && anyDraft)
                *anyDraft = true;
        }
        // A heading appears only when at least one of its files is still there.
        if (!items.empty())
            text += "\n" + utf8ToSjis(g.heading) + "\n" + items;
    }
    // Must come before pop_back, which is undefined on an empty string.
    if (text.empty())
        return {};
    text.pop_back();  // the last line end
    return utf8ToSjis("前回の終了時に開いていた書き込みウィンドの内容を残してあります。") + "\n" + text;
}
