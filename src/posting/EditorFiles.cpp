/*
 * Turns a post being written into files and pages and back: histories, drafts, the name and mail
 * of an index file, and HTML for previews and board rules. Saving functions build their text with
 * linesText and hand it to an atomic write with a private file mode; loading functions fill a
 * StringList and pick lines by position or by key. Nothing is kept between calls, so the caller
 * holds the history, the body and the time. Texts are Shift_JIS bytes, which is why Japanese
 * literals pass through utf8ToSjis before they are joined to them.
 */
#include "posting/EditorFiles.h"

#include <algorithm>

#include "model/fetch/BoardFileFetch.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "posting/Tripcode.h"
#include "shared/text/TextHelpers.h"
#include "view/render/HtmlText.h"

namespace {

const std::string kCrLf = "\r\n";

// The last line gets its line end too, unlike in JoinBodyLines: "a" and "b" give "a\r\nb\r\n". An
// empty list gives an empty text.
std::string linesText(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + kCrLf;
    return out;
}

// The preview's fixed head: a Shift_JIS page on a light grey ground.
std::string previewHead()
{
    // The whole literal is converted, so the font name's bytes agree with the charset declared.
    // The page functions continue inside the elements opened here.
    return utf8ToSjis("<html lang=ja><body bgcolor=#efefef><head><meta http-equiv=\"Content-Type\" "
                      "content=\"text/html; charset=Shift_JIS\"></head><font face=\"ＭＳ Ｐゴシック\"><dl>");
}

// mm is the month because it does not follow hh; the minutes need nn. The day name already comes
// in Shift_JIS.
std::string previewDate(TDateTime localNow)
{
    return formatDateTime("yyyy/mm/dd(aaa) hh:nn", localNow);
}

}  // namespace

// Newest first. A match that differs only in ASCII case moves to the front in its stored spelling:
// with "Sage" held, pushing "sage" brings "Sage" forward and adds nothing.
void PushEditorHistory(std::vector<std::string>& history, const std::string& text)
{
    auto it = std::find_if(history.begin(), history.end(),
                           [&](const std::string& entry) { return sjisEqualNoCase(entry, text); });
    if (it != history.end()) {
        // Copied first, since erase ends the life of the element the iterator points to.
        std::string entry = *it;
        history.erase(it);
        history.insert(history.begin(), entry);
    } else if (!text.empty()) {
        history.insert(history.begin(), text);
    }
    // Cuts from the tail, where the entries unused for longest are.
    if (history.size() > static_cast<size_t>(kEditorHistoryMax))
        history.resize(static_cast<size_t>(kEditorHistoryMax));
}

std::vector<std::string> LoadEditorLines(const std::string& path)
{
    StringList list;
    list.loadFromFile(path);
    return list.lines();
}

bool SaveEditorLines(const std::string& path, const std::vector<std::string>& lines)
{
    return writeFileAtomicWithMode(path, linesText(lines), kEditorPrivateFileMode);
}

std::vector<std::string> BodyLines(std::string_view body)
{
    StringList list;
    list.setText(body);
    return list.lines();
}

// Line ends go between lines only, so "a", "" and "b" give "a\r\n\r\nb" and a single line comes
// back unchanged.
std::string JoinBodyLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += kCrLf;
        out += lines[i];
    }
    return out;
}

// An empty body counts as success and leaves a file saved earlier as it was.
bool SaveLastEdit(const std::string& path, const std::string& body)
{
    if (body.empty())
        return true;
    return SaveEditorLines(path, BodyLines(body));
}

bool LoadLastEdit(const std::string& path, std::string& body)
{
    StringList list;
    // body is assigned only after a successful load, so on failure the caller's text stays.
    if (!list.loadFromFile(path))
        return false;
    body = JoinBodyLines(list.lines());
    return true;
}

bool BodyHasText(std::string_view body)
{
    return !trimView(body).empty();
}

// 2024-03-05 07:08:09 gives "20240305070809.txt", so names sort by time. Two calls within the same
// second give the same name.
std::string DraftFileName(TDateTime localTime)
{
    return formatDateTime("yyyymmddhhnnss", localTime) + ".txt";
}

// The order of the nine header lines is the file format: ReadDraft takes them by position, so both
// must change together.
std::string DraftText(const EditorDraft& d)
{
    std::vector<std::string> lines = {d.threadUrl, d.boardName, d.title,  d.name,   d.mail,
                                      d.boardFolder, d.logFolder, d.key, d.postUrl};
    // Each body line, then one more line end: a draft ends with an empty line.
    for (const std::string& line : BodyLines(d.body))
        lines.push_back(line);
    // Even a body without lines makes 9 + 1 = 10 lines, the fewest ReadDraft accepts.
    lines.emplace_back();
    // No line may break the nine header lines apart.
    for (size_t i = 0; i < 9; ++i) {
        // A title "a\r\nb" is stored as "ab"; otherwise every later field would be read one line
        // off.
        std::string& l = lines[i];
        l.erase(std::remove_if(l.begin(), l.end(), [](char c) { return c == '\r' || c == '\n'; }), l.end());
    }
    return linesText(lines);
}

bool ReadDraft(const std::string& path, EditorDraft& d)
{
    StringList list;
    // Checked before any field is set, so d is untouched when this returns false, and the fixed
    // indexes below stay in range.
    if (!list.loadFromFile(path) || list.count() < 10)
        return false;
    d.threadUrl = list[0];
    d.boardName = list[1];
    d.title = list[2];
    d.name = list[3];
    d.mail = list[4];
    d.boardFolder = list[5];
    d.logFolder = list[6];
    d.key = list[7];
    d.postUrl = list[8];
    std::vector<std::string> body(list.lines().begin() + 9, list.lines().end());
    // The closing empty line (and any trailing blank lines the user did not
    // mean) go, as the list trims the joined body.
    d.body = std::string(trimView(JoinBodyLines(body)));
    return true;
}

// The flags tell an entry that is present but empty from one that is absent.
IndexNameMail ReadIndexNameMail(const std::string& idxPath)
{
    IndexNameMail out;
    StringList idx;
    if (!idx.loadFromFile(idxPath))
        return out;
    if (int i = idx.indexOfName("Name"); i >= 0) {
        out.hasName = true;
        out.name = idx.valueFromIndex(i);
    }
    if (int i = idx.indexOfName("Mail"); i >= 0) {
        out.hasMail = true;
        out.mail = idx.valueFromIndex(i);
    }
    return out;
}

// Reads the whole index and writes it back, so lines other than Name and Mail are kept.
bool WriteIndexNameMail(const std::string& idxPath, const std::string& name, const std::string& mail)
{
    StringList idx;
    idx.loadFromFile(idxPath);
    auto put = [&](const char* key, const std::string& value) {
        // A line end inside the value would start another index line: "a\nX=1" is stored as
        // "aX=1".
        std::string clean = value;
        clean.erase(std::remove_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }),
                    clean.end());
        const std::string line = std::string(key) + "=" + clean;
        // An existing entry is replaced where it stands; a new one goes to the end.
        if (int i = idx.indexOfName(key); i >= 0)
            idx[i] = line;
        else
            idx.add(line);
    };
    put("Name", name);
    put("Mail", mail);
    return writeFileAtomicWithMode(idxPath, linesText(idx.lines()), kEditorPrivateFileMode);
}

// A CRLF counts as one byte: "a\r\nb" is 4 bytes less one "\n", giving 3.
int BodyByteCount(std::string_view body)
{
    return static_cast<int>(body.size()) - static_cast<int>(std::count(body.begin(), body.end(), '\n'));
}

// The test looks for small letters at the very start, while removal takes out each "sage" in
// either case. "age" becomes "sageage" and then "age" again; "Sage" becomes "sageSage".
std::string ToggleSage(std::string_view mail)
{
    if (mail.substr(0, 4) == "sage")
        return sjisReplaceAll(mail, "sage", "", true);
    return "sage" + std::string(mail);
}

std::string PreviewPlaceholderPage(TDateTime localNow, const std::string& noName)
{
    const std::string shownName = noName.empty() ? utf8ToSjis("名無しさん") : noName;
    return previewHead() + utf8ToSjis("<font size=\"-1\"><dt>1000 名前：<font color=\"forestgreen\"><b>") +
           htmlEscape(shownName) + utf8ToSjis("</b></font> 投稿日：") + previewDate(localNow) + "<dd><br></font>" +
           "</font></body></html>";
}

std::string PreviewPage(const std::string& name, const std::string& body, int tripFigure, TDateTime localNow,
                        const std::string& noName)
{
    std::string shownName = name.empty() ? (noName.empty() ? utf8ToSjis("名無しさん") : noName) : name;
    std::string trip;
    // For "abc#key" the mark is at 3, so the name shown is "abc" and "key" goes only into the trip
    // computation. The key is copied before resize cuts it off.
    if (const size_t mark = FindTripMark(shownName); mark != std::string::npos) {
        const size_t markBytes = shownName[mark] == '#' ? 1 : 2;
        const std::string key = shownName.substr(mark + markBytes);
        shownName.resize(mark);
        trip = utf8ToSjis(" ◆") + get_2ch_trip(key.c_str(), tripFigure);
    }
    // Escaping comes first, or the <br> tags added next would be escaped as well.
    std::string escapedBody = htmlEscape(body);
    // CRLF goes before the lone "\n"; the other way round a stray "\r" would stay in front of each
    // <br>.
    escapedBody = sjisReplaceAll(escapedBody, "\r\n", "<br>");
    escapedBody = sjisReplaceAll(escapedBody, "\n", "<br>");
    return previewHead() + utf8ToSjis("<dt>1000 名前：<font color=\"forestgreen\"><b>") + htmlEscape(shownName) +
           "</b>" + htmlEscape(trip) + utf8ToSjis("</font> 投稿日：") + previewDate(localNow) + "<dd>" +
           escapedBody + "<br></font></body></html>";
}

// The board's name for posts without one: BBS_NONAME_NAME of its
// SETTING.TXT (Shift_JIS); "" when the text names none.
std::string NoNameOfSettingTxt(std::string_view settingTxt)
{
    return BoardSettingValue(settingTxt, "BBS_NONAME_NAME");
}

// boardName is escaped, but headText is inserted as markup just as it comes.
std::string LocalRulePage(const std::string& boardName, const std::string& headText)
{
    std::string page =
        "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">\n"
        "<TITLE></TITLE>\n</HEAD>\n<BODY>\n"
        "<TABLE border=\"1\" cellspacing=\"7\" cellpadding=\"3\" width=\"95%\" bgcolor=\"#CCFFCC\" align=\"center\">\n"
        "  <TBODY>\n    <TR>\n      <TD>\n";
    page += "<b>" + htmlEscape(boardName) + "</b>";
    page += headText;
    page += "      </TD>\n    </TR>\n  </TBODY>\n</TABLE>\n</BODY>\n</HTML>\n";
    return page;
}

std::string LocalRulePage(const std::string& boardName, const BoardTextShown& shown)
{
    // The note on lines of its own below the board's name.
    std::string body = shown.note.empty() ? std::string() : "<br>" + htmlEscapedLines(shown.note);
    // The rule is drawn only between two parts, so a note or a text alone gets none.
    if (!body.empty() && !shown.text.empty())
        body += "<hr>";
    body += shown.text;
    return LocalRulePage(boardName, body);
}

std::string DefectReportTemplate()
{
    static const char* const kLines[] = {
        "【OS・IEのバージョン】",
        "【Zavelのバージョン】",
        "【スキンの種類】",
        "【設定】",
        "・描画形式 (再描画する/追記する)",
        "・常に新しいタブで開く にチェックを入れている(Y/N)",
        "・既得レス表示上限数",
        "・マウスのモード (シングルクリックで開く/ダブルクリックで開く)",
        "・その他",
        "【回線・プロキシ(FW・Proxomitronなど含む)】",
        "【問題が発生するURL】",
        "【障害内容】",
        "【再現手順】",
    };
    std::string out;
    // Converted line by line; the last line ends with CRLF too.
    for (const char* line : kLines)
        out += utf8ToSjis(line) + kCrLf;
    return out;
}
