/*
 * Loads one network's settings and lists when it is built, keeps them in memory, and writes the
 * settings and the board list back when it is destroyed. Name picks the folder and Kind the
 * secret-store key, so the settings are read before a list path is formed. Thread state lines are
 * found by key, split into a ResEntry and replaced by index; such changes stay in memory until a
 * save such as SaveList(0). Requests are built by NewHttpRequest, run by fetchKeepingWindowLive,
 * and report to the status bar on the main thread.
 */
#include "model/objects/TCh2Net.h"

#include <algorithm>

#include "model/lists/BoardMove.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

const char* const kMainBoardMenuUrl = "http://menu.2ch.net/bbsmenu.html";

namespace {

constexpr const char* kMainSection = "Main";

// "】=0" style category flags and "=http://" (or "=https://") board
// separators of old files.
std::string convertOldBoardText(const std::string& text)
{
    const std::string& close = ModelText::CloseBracket();
    // The closing bracket is part of the pattern, so a "=0" elsewhere in a name or address stays.
    // "【News】=0" becomes "【News】", a TAB and "0".
    std::string t = sjisReplaceAll(text, close + "=0", close + "\t0");
    t = sjisReplaceAll(t, close + "=1", close + "\t1");
    t = sjisReplaceAll(t, close + "=-1", close + "\t-1");
    t = sjisReplaceAll(t, "=https://", "\thttps://", true);
    return sjisReplaceAll(t, "=http://", "\thttp://", true);
}

}  // namespace

// Each of the three characters becomes one blank, so the length stays and CR LF gives two blanks.
// Going byte by byte is sound for Shift_JIS, whose second bytes start at 0x40, above these
// controls.
std::string cleanListField(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return out;
}

TCh2Net::TCh2Net(const std::string& name, int kind)
{
    Name = name;
    Kind = kind;
    ensureFolder(Cfg.ConfPath + netFolderName(name));
    LoadNetIni();
    setUpHttpClient();

    // Taken only after LoadNetIni, which may replace Name with the stored caption; a path formed
    // earlier could point to the folder of the old name.
    const std::string folder = Folder();
    if (BoardLines.loadFromFile(folder + "board.txt")) {
        BoardLines.setText(convertOldBoardText(BoardLines.text()));
    }
    // Writes the converted separators back at once. An empty list, as after a failed load, is not
    // written at this point.
    if (BoardLines.count() > 0)
        SaveList(-1);
    ResLines.loadFromFile(folder + "GetResList.txt");
    RssLines.loadFromFile(folder + "GetRssList.txt");
    BoardUrlLines.loadFromFile(folder + "boardUrlList.txt");
}

TCh2Net::~TCh2Net()
{
    SaveNetIni();
    // The local shared_ptr keeps the board alive through Free, which may itself take the board out
    // of Boards. The entry is popped only if it is still the last one, so no second board is
    // dropped and the loop still ends.
    while (!Boards.empty()) {
        std::shared_ptr<TCh2Board> board = Boards.back();
        board->Free();
        if (!Boards.empty() && Boards.back() == board)
            Boards.pop_back();
    }
    CurrentBoard = nullptr;
    HttpClient.reset();
    SaveList(-1);
}

std::string TCh2Net::Folder() const
{
    return Cfg.ConfPath + netFolderName(Name) + "/";
}

// Built from Kind alone, for example "net99/Password", so a caption that changes Name does not
// lose the stored password.
std::string TCh2Net::SecretKey() const
{
    return "net" + IntToText(Kind) + "/Password";
}

void TCh2Net::LoadNetIni()
{
    // The path uses the name given to the constructor; a caption read below changes Name only
    // after this file is open.
    IniFile ini(Cfg.ConfPath + netFolderName(Name) + "/Net.ini");
    bool account = false;
    if (Name == ModelText::MainNetName()) {
        BoardListURL = ini.readString(kMainSection, "BoardListURL", kMainBoardMenuUrl);
        account = true;
    } else if (Kind == 99 || Kind == 50) {
        const std::string& def = Kind == 99 ? ModelText::OtherNetName() : ModelText::RssNetName();
        const std::string caption = ini.readString(kMainSection, "Caption", def);
        // The caption becomes a folder name: only a plain name is taken.
        if (isSafePathSegment(netFolderName(caption)))
            Name = caption;
        BoardListURL = ini.readString(kMainSection, "BoardListURL", "");
        account = true;
    }
    if (account) {
        Login = ini.readBool(kMainSection, "Login", false);
        UserID = ini.readString(kMainSection, "UserID", "");
        Password.clear();
        SecretStore::load(SecretKey(), Password);
        // An older Net.ini kept the password in the clear: move it into the
        // secret store once and take it out of the file.
        const std::string stored = ini.readString(kMainSection, "Password", "");
        // Tested apart from the value, so that an empty entry is removed too. A non-empty one wins
        // over the password just loaded, and is deleted here only once the secret store has taken
        // it.
        if (ini.valueExists(kMainSection, "Password")) {
            if (!stored.empty())
                Password = stored;
            if (stored.empty() || SecretStore::store(SecretKey(), stored)) {
                ini.deleteKey(kMainSection, "Password");
                ini.updateFile();
            }
        }
    }
    // Name may have changed since the constructor made its folder, so the folder of the final name
    // is ensured as well.
    ensureFolder(Cfg.ConfPath + netFolderName(Name));
}

bool TCh2Net::SaveNetIni()
{
    IniFile ini(Folder() + "Net.ini");
    ini.writeString(kMainSection, "BoardListURL", cleanListField(BoardListURL));
    ini.writeBool(kMainSection, "Login", Login);
    ini.writeString(kMainSection, "UserID", cleanListField(UserID));
    ini.deleteKey(kMainSection, "Password");
    // An empty password erases the stored secret rather than storing an empty one.
    bool ok = Password.empty() ? SecretStore::erase(SecretKey()) : SecretStore::store(SecretKey(), Password);
    // updateFile stands first in the condition so that the settings are written even when the
    // secret store failed; the result is true only if both worked.
    ok = ini.updateFile() && ok;
    return ok;
}

bool TCh2Net::SaveList(int which)
{
    const std::string folder = Folder();
    switch (which) {
    case -1:
        return BoardLines.saveToFile(folder + "board.txt");
    case 0: {
        // Sorts the list in memory, not a copy, so an index from IndexOfResEntry taken before this
        // save may name another line afterwards.
        sortStateLines(ResLines);
        return ResLines.saveToFile(folder + "GetResList.txt");
    }
    case 1:
        return BoardUrlLines.saveToFile(folder + "boardUrlList.txt");
    case 2:
        if (Kind != 50)
            return true;
        return RssLines.saveToFile(folder + "GetRssList.txt");
    default:
        return true;
    }
}

void TCh2Net::Activate()
{
    ModelUiHost* host = modelUiHost();
    if (!host)
        return;
    host->checkNetworkMenus(Name);
    host->setTrayHint("Zavel2 - " + Name);
    host->setLoginChecked(Login);
    host->showNetworkKind(Kind);
    MenuUi* menu = host->networkMenu();
    ShowBoardTree(host->boardTree(), menu);
    if (menu)
        menu->setCaption(Name);
    // Comes after ShowBoardTree because category buttons take their drop-down items from the nodes
    // of the tree.
    ShowBoardButtons();
    host->loadBoardBookmarks();
}

// Splits at the first "=" and counts fields from 0. With "u=5", n = 9 and value "X", the one field
// grows to ten: "5", eight empty ones and "X". A line without "=" or a negative n gives the line
// back unchanged.
std::string WithStateLineField(const std::string& line, int n, const std::string& value)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos || n < 0)
        return line;
    std::vector<std::string> fields;
    const std::string_view rest = std::string_view(line).substr(eq + 1);
    for (size_t start = 0;;) {
        const size_t tab = rest.find('\t', start);
        fields.emplace_back(rest.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (fields.size() <= static_cast<size_t>(n))
        fields.resize(static_cast<size_t>(n) + 1);
    fields[static_cast<size_t>(n)] = value;
    // Stops at nine fields even if the last of them are empty, so the fixed part keeps its length.
    // An emptied field with a filled one after it stays as a gap, which keeps the later field at
    // its number.
    while (fields.size() > static_cast<size_t>(kStateLineServerModifiedField) && fields.back().empty())
        fields.pop_back();
    std::string out = line.substr(0, eq + 1);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += '\t';
        out += fields[i];
    }
    return out;
}

int TCh2Net::IndexOfResEntry(const std::string& key) const
{
    return IndexOfStateLine(ResLines, key);
}

// A bad index clears only datUrl, count and size. An unreadable count or size clears the three
// later texts and returns, leaving title, scroll, degree and fetchedBytes as the caller passed
// them; if only the size is unreadable, count is already set.
void TCh2Net::ParseResEntry(int index, std::string& datUrl, int& count, int& size, std::string& title,
                            std::string& lastFetch, std::string& lastModified, std::string& subCaption,
                            int& scroll, int& degree, int& fetchedBytes) const
{
    if (index < 0 || index >= ResLines.count()) {
        datUrl.clear();
        count = 0;
        size = 0;
        return;
    }
    const std::string& line = ResLines[index];
    datUrl = lineName(line);
    const std::string rest = lineValue(line);
    auto field = [&](int n) { return ExtractField(rest, "\t", n); };

    int value = 0;
    if (!parseDecimal(field(0), value)) {
        lastFetch.clear();
        lastModified.clear();
        subCaption.clear();
        return;
    }
    count = value;
    if (!parseDecimal(field(1), value)) {
        lastFetch.clear();
        lastModified.clear();
        subCaption.clear();
        return;
    }
    size = value;
    title = DecodeHtmlEntities(field(2));
    if (!title.empty() && title.back() == ' ')
        title.pop_back();
    lastFetch = field(3);
    lastModified = field(4);
    subCaption = DecodeHtmlEntities(field(5));
    if (!parseDecimal(field(6), scroll))
        scroll = 0;
    if (!parseDecimal(field(7), degree))
        degree = 0;
    // A line whose ninth field does not parse is taken as having fetched as many bytes as its
    // size.
    if (!parseDecimal(field(8), fetchedBytes))
        fetchedBytes = size;
}

// Starts from the defaults of ResEntry, so whatever the parser leaves untouched has a defined
// value; a bad index gives an empty entry with degree 6.
ResEntry TCh2Net::ParseResEntry(int index) const
{
    ResEntry e;
    ParseResEntry(index, e.datUrl, e.count, e.size, e.title, e.lastFetch, e.lastModified, e.subCaption, e.scroll,
                  e.degree, e.fetchedBytes);
    return e;
}

void TCh2Net::PutResEntry(int index, const std::string& datUrl, int count, int size, const std::string& title,
                          const std::string& lastFetch, const std::string& lastModified,
                          const std::string& subCaption, int scroll, int degree, int fetchedBytes,
                          bool keepLaterFields)
{
    const std::string tab = "\t";
    // A degree of 0, which the parser also gives for an unreadable one, is written as 6.
    std::string line = cleanListField(datUrl) + "=" + IntToText(count) + tab + IntToText(size) + tab +
                       cleanListField(title) + tab + cleanListField(lastFetch) + tab +
                       cleanListField(lastModified) + tab + cleanListField(subCaption) + tab + IntToText(scroll) +
                       tab + IntToText(degree == 0 ? 6 : degree) + tab + IntToText(fetchedBytes);
    if (index < 0 || index >= ResLines.count()) {
        ResLines.add(std::move(line));
        return;
    }
    if (keepLaterFields) {
        // What the line held after its ninth field, its TAB before it.
        const std::string& old = ResLines[index];
        // The search starts at "=" and steps over nine TABs, the ninth being the one before field
        // 9. A line of nine fields holds only eight, so the search ends at npos and nothing is
        // appended.
        size_t at = old.find('=');
        for (int tabs = 0; tabs < 9 && at != std::string::npos; ++tabs)
            at = old.find('\t', at + 1);
        if (at != std::string::npos)
            line += old.substr(at);
    }
    ResLines[index] = std::move(line);
}

void TCh2Net::PutResEntry(int index, const ResEntry& e)
{
    PutResEntry(index, e.datUrl, e.count, e.size, e.title, e.lastFetch, e.lastModified, e.subCaption, e.scroll,
                e.degree, e.fetchedBytes);
}

void TCh2Net::setUpHttpClient()
{
    HttpSettings settings;
    settings.userAgent = Cfg.UserAgent.get();
    // The setting is in seconds: 30 gives 30000 ms, used for both connecting and reading.
    const int timeoutMs = Cfg.Main.TimeOut.get() * 1000;
    settings.connectTimeoutMs = timeoutMs;
    settings.readTimeoutMs = timeoutMs;
    // The "::" is needed because the member HttpClient hides the class of the same name inside
    // TCh2Net.
    HttpClient = std::make_unique<::HttpClient>(settings);
}

// The handlers capture this, so the network must outlive the transfer and any report still queued.
// CancelRequested is copied into the request, so setting it later does not affect a request
// already made.
HttpRequest TCh2Net::NewHttpRequest(const std::string& url)
{
    // The transfer may run off the main thread (see fetchKeepingWindowLive):
    // the reports then go to the main thread in the order they came.
    auto onMain = [](std::function<void()> report) {
        if (isMainThread())
            report();
        else
            runOnMainThread(std::move(report));
    };
    HttpRequest request;
    request.url = url;
    request.headers.push_back({"Accept-Encoding", "gzip"});
    request.onConnected = [this, onMain] { onMain([this] { OnHttpConnected(); }); };
    request.onResponseBegin = [this, onMain](const HttpResponse& response) {
        // The encoding is copied out because the queued report may run after the response
        // reference has ended.
        onMain([this, encoding = response.header("Content-Encoding")] { OnHttpWorkBegin(encoding); });
    };
    request.onProgress = [this, onMain](int64_t received, int64_t total, const HttpResponse&) {
        onMain([this, received, total] { OnHttpWork(received, total); });
        return true;
    };
    // Stopped by the window's own stop, or by the end of the run, which
    // does not wait for a slow server.
    request.cancelRequested = [cancel = CancelRequested] { return runEnding() || (cancel && cancel()); };
    return request;
}

HttpResponse TCh2Net::fetchKeepingWindowLive(const std::string& url, int64_t maxBodyBytes)
{
    HttpRequest request = NewHttpRequest(url);
    request.maxBodyBytes = maxBodyBytes;
    HttpResponse response;
    // The lambda holds request and response by reference, which relies on this call not returning
    // before the transfer is over.
    runKeepingWindowLive([&] { response = HttpClient->get(request); }, static_cast<bool>(CancelRequested));
    return response;
}

void TCh2Net::OnHttpConnected()
{
    std::string text = Name + ModelText::Connected();
    // When the list address is itself a board's subject.txt, the status names that board's address
    // instead of the network.
    if (BoardListURL.find("subject.txt") != std::string::npos)
        text = GetUrlDir(BoardListURL, false) + ModelText::Connected();
    SetStatusText(text, 0, 0, true);
}

void TCh2Net::OnHttpStatus(const std::string& text)
{
    SetStatusText(text, 2, 0, true);
}

void TCh2Net::OnHttpWorkBegin(const std::string& contentEncoding)
{
    setGaugeColorFor(contentEncoding);
    SetStatusText((fetching_.empty() ? BoardListURL : fetching_) + ModelText::Fetching(), 0, 0, true);
}

void TCh2Net::OnHttpWork(int64_t received, int64_t contentLength)
{
    // Without a Content-Length the count is no fraction of the body: the
    // panes stay as they are.
    if (contentLength <= 0)
        return;
    // Computed in double, so large byte counts do not overflow, and cut down rather than rounded:
    // 999 of 1000 gives 99.
    const int n = static_cast<int>(static_cast<double>(received) / static_cast<double>(contentLength) * 100.0);
    SetStatusText(IntToText(n) + "%", 2, n, true);
}

void TCh2Net::OnHttpWorkEnd()
{
    // Still needs fetching_, so a caller clears that only after this report; otherwise the text
    // would name the board menu.
    SetStatusText((fetching_.empty() ? BoardListURL : fetching_) + ModelText::Fetched(), 0, 0, true);
}

void TCh2Net::OnHttpDisconnected()
{
    // Empties the pane that OnHttpWork filled with the percentage and sets its gauge back to 0.
    SetStatusText("", 2, 0, true);
}
