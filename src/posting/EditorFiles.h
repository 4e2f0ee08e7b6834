#pragma once
// What the compose window keeps on disk and the texts it builds, without any
// widget: the name and mail histories, the last body, drafts, the per-thread
// name and mail in the thread's .idx, the preview pages and the counters.
// Text is Shift_JIS; bodies carry CR LF between lines.
//
// The files that can hold a tripcode key (a name written "name#key") are
// made readable by their owner only, and every file here is written
// atomically, so a failed write never loses what was stored before.
#include <string>
#include <string_view>
#include <vector>

#include "model/fetch/BoardFileFetch.h"
#include "platform/text/DateTime.h"

class StringList;

// Entries a name or mail history keeps.
inline constexpr int kEditorHistoryMax = 30;
// Permission bits of the files that may hold the tripcode key.
inline constexpr unsigned kEditorPrivateFileMode = 0600;

// The history after a window closed with text in its box: a listed entry
// (compared ignoring ASCII case) moves to the top keeping its own case; a new,
// non-empty text goes on top; then the list is cut to kEditorHistoryMax.
void PushEditorHistory(std::vector<std::string>& history, const std::string& text);

// Reads a history file (missing file: empty list).
std::vector<std::string> LoadEditorLines(const std::string& path);
// Writes lines, each followed by CR LF, owner-only and atomically.
bool SaveEditorLines(const std::string& path, const std::vector<std::string>& lines);

// Splits a body at CR LF, LF or CR; a final line end adds no line.
std::vector<std::string> BodyLines(std::string_view body);
// Lines joined with CR LF, no line end after the last.
std::string JoinBodyLines(const std::vector<std::string>& lines);

// Saves a non-empty body to Lastedit.txt (owner-only). True when it was
// written or there was nothing to write.
bool SaveLastEdit(const std::string& path, const std::string& body);
// The body Lastedit.txt holds; false when the file is missing.
bool LoadLastEdit(const std::string& path, std::string& body);

// True for a body that holds something besides blanks and control bytes (a
// full-width blank counts as something).
bool BodyHasText(std::string_view body);

// A draft of a reply, the ten lines the drafts list reads.
struct EditorDraft {
    std::string threadUrl;   // line 1
    std::string boardName;   // line 2
    std::string title;       // line 3
    std::string name;        // line 4
    std::string mail;        // line 5
    std::string boardFolder; // line 6
    std::string logFolder;   // line 7
    std::string key;         // line 8
    std::string postUrl;     // line 9
    std::string body;        // lines 10 on
};
// "yyyymmddhhnnss.txt" of a local time.
std::string DraftFileName(TDateTime localTime);
// The file's bytes: nine lines, the body's lines and one empty line, each
// followed by CR LF.
std::string DraftText(const EditorDraft& draft);
// Reads a draft back; the body is lines 10 on without the closing empty line.
// False when the file is missing or has fewer than ten lines.
bool ReadDraft(const std::string& path, EditorDraft& draft);

// The "Name" and "Mail" lines of a thread's .idx.
struct IndexNameMail {
    bool hasName = false, hasMail = false;
    std::string name, mail;
};
IndexNameMail ReadIndexNameMail(const std::string& idxPath);
// Replaces the lines "Name=..." and "Mail=..." in place, or appends them;
// other lines stay as they are and in their order. Owner-only, atomic.
bool WriteIndexNameMail(const std::string& idxPath, const std::string& name, const std::string& mail);

// Count of the bytes of a body with every line break counted as one byte.
int BodyByteCount(std::string_view body);

// The "sage" button: a mail beginning with "sage" loses every "sage" in any
// case; any other mail gets "sage" in front.
std::string ToggleSage(std::string_view mail);

// The preview pages. Everything inserted (name, tripcode, body) is escaped
// for HTML, so what the user typed never acts as markup.
// noName is the board's name for posts without one ("" for "名無しさん"). A
// name's key begins after its first "#" or full-width "＃".
std::string PreviewPlaceholderPage(TDateTime localNow, const std::string& noName = {});
std::string PreviewPage(const std::string& name, const std::string& body, int tripFigure, TDateTime localNow,
                        const std::string& noName = {});
// The board's name for posts without one: the value of BBS_NONAME_NAME in
// its SETTING.TXT (Shift_JIS); "" when the text names none.
std::string NoNameOfSettingTxt(std::string_view settingTxt);

// The local-rules page: the board name (escaped) in bold above the fetched
// head.txt, which is the board's own HTML and goes in as it came.
std::string LocalRulePage(const std::string& boardName, const std::string& headText);
// The same for head.txt as a window shows it once fetched (ShownBoardText):
// the note first, escaped, on lines of its own, then the rules shown, below
// a line when both are there.
std::string LocalRulePage(const std::string& boardName, const BoardTextShown& shown);

// The defect-report template, CR LF after each line.
std::string DefectReportTemplate();
