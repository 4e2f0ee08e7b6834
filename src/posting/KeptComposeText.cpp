#include "posting/KeptComposeText.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Sjis.h"
#include "platform/StringList.h"
#include "shared/files/SafePath.h"

namespace {

// The note names a few files; a longer one is none of ours.
constexpr size_t kNoteMaxBytes = size_t(64) << 10;
// A kept text is what one window held; the message reads its first lines.
constexpr size_t kKeptTextMaxBytes = size_t(16) << 20;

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
    for (KeptComposeKind k : {KeptComposeKind::Draft, KeptComposeKind::NewThread, KeptComposeKind::EditorFile})
        if (word == kindWord(k)) {
            kind = k;
            return true;
        }
    return false;
}

bool sameFile(const KeptComposeFile& a, const KeptComposeFile& b) { return a.kind == b.kind && a.name == b.name; }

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
    for (const KeptComposeFile& f : files)
        if (isSafePathSegment(f.name) &&
            std::none_of(all.begin(), all.end(), [&](const KeptComposeFile& g) { return sameFile(f, g); }))
            all.push_back(f);
    std::vector<std::string> lines;
    for (const KeptComposeFile& f : all)
        lines.push_back(std::string(kindWord(f.kind)) + "\t" + f.name);
    return writeFileAtomicLines(notePath, lines, "\r\n");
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
        if (!isSafePathSegment(f.name) ||
            std::any_of(out.begin(), out.end(), [&](const KeptComposeFile& g) { return sameFile(f, g); }))
            continue;
        out.push_back(std::move(f));
    }
    return out;
}

std::string KeptComposeMessage(const std::vector<KeptComposeFile>& files, const KeptComposeFolders& folders,
                               bool* anyDraft)
{
    if (anyDraft)
        *anyDraft = false;
    struct Group {
        KeptComposeKind kind;
        const char* heading;  // UTF-8
        int labelLine;        // the kept text's line shown beside its path, -1 none
    };
    const Group groups[] = {
        {KeptComposeKind::Draft,
         "草稿 (スレッド一覧の「草稿」タブで選んで「編集」を選ぶと、書き込みウィンドで続きを書けます):", 2},
        {KeptComposeKind::NewThread, "新規スレッドの本文 (テキストファイル。3行目がスレッド名、10行目からが本文です):",
         1},
        {KeptComposeKind::EditorFile, "外部エディタで編集中だったファイル:", -1},
    };
    std::string text;
    for (const Group& g : groups) {
        std::string items;
        for (const KeptComposeFile& f : files) {
            const std::string path = folderOf(f.kind, folders) + f.name;
            if (f.kind != g.kind || !isRegularFile(path))
                continue;
            items += utf8ToSjis("　") + diskNameToSjis(path);
            if (g.labelLine >= 0) {
                const std::string label = keptTextLine(path, g.labelLine);
                if (!label.empty())
                    items += utf8ToSjis("　「") + label + utf8ToSjis("」");
            }
            items += "\n";
            if (g.kind == KeptComposeKind::Draft && anyDraft)
                *anyDraft = true;
        }
        if (!items.empty())
            text += "\n" + utf8ToSjis(g.heading) + "\n" + items;
    }
    if (text.empty())
        return {};
    text.pop_back();  // the last line end
    return utf8ToSjis("前回の終了時に開いていた書き込みウィンドの内容を残してあります。") + "\n" + text;
}
