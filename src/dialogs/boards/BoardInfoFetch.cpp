#include "dialogs/boards/BoardInfoFetch.h"

#include <QDir>
#include <QStringList>

#include <utility>
#include <vector>

#include "dialogs/boards/BoardInfoPages.h"
#include "model/objects/ModelHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/HttpClient.h"

namespace {

bool startsWithWeb(const std::string& v) { return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0; }

// The first file of folder whose name matches pattern ("title.*"); "" none.
std::string firstFileLike(const std::string& folder, const char* pattern)
{
    const QStringList found =
        QDir(QString::fromStdString(folder)).entryList({QLatin1String(pattern)}, QDir::Files, QDir::Name);
    return found.isEmpty() ? std::string() : found.front().toStdString();
}

std::vector<std::pair<std::string, std::string>> settingLines(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const size_t eq = line.find('='); eq != std::string::npos)
            out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        at = end + 1;
    }
    return out;
}

}  // namespace

bool FetchBoardInfoFile(const HttpSettings& settings, const std::string& url, std::string& body, std::string& why,
                        const std::function<bool()>& cancelled)
{
    const HttpClient client(settings);
    HttpRequest request;
    request.url = url;
    request.headers.push_back({"Accept", "text/html, */*"});
    request.cancelRequested = cancelled;
    const HttpResponse head = client.head(request);
    // Some servers refuse HEAD outright while they serve GET: go on with GET.
    const bool headRefused = isHeadRefused(head);
    if (!headRefused && !isGoodHttpAnswer(head)) {
        why = head.ok() ? httpStatusMessage(head.status, head.reason) : httpErrorMessage(head);
        return false;
    }
    const HttpResponse get = client.get(request);
    if (!isGoodHttpAnswer(get)) {
        why = get.ok() ? httpStatusMessage(get.status, get.reason) : httpErrorMessage(get);
        return false;
    }
    body = get.body;
    return true;
}

BoardInfoFiles GatherBoardInfoFiles(const HttpSettings& settings, const std::string& boardUrl,
                                    const std::string& dir, const std::function<bool()>& cancelled)
{
    BoardInfoFiles files;
    QDir().mkpath(QString::fromStdString(dir));
    if (!readWholeFile(dir + "head.txt", files.head)) {
        if (!FetchBoardInfoFile(settings, boardUrl + "head.txt", files.head, files.why, cancelled))
            return files;
        writeFileAtomic(dir + "head.txt", files.head);
    }

    // Only pictures of an allowed kind are kept, and only those are shown.
    if (const std::string f = firstFileLike(dir, "title.*"); !AllowedPictureExtension(f).empty())
        files.titlePath = dir + "title" + AllowedPictureExtension(f);
    if (const std::string f = firstFileLike(dir, "back.*"); !AllowedPictureExtension(f).empty())
        files.backPath = dir + "back" + AllowedPictureExtension(f);
    if (!files.titlePath.empty() && !files.backPath.empty()) {
        files.ok = true;
        return files;
    }

    std::string text;
    if (!FetchBoardInfoFile(settings, boardUrl + "SETTING.TXT", text, files.why, cancelled))
        return files;
    const auto settingsOfBoard = settingLines(text);
    auto setting = [&](const char* key) {
        for (const auto& [k, v] : settingsOfBoard)
            if (k == key)
                return v;
        return std::string();
    };
    // A relative picture name is taken from the board's own folder.
    auto complete = [&](const std::string& v) {
        const size_t slash = v.rfind('/');
        return boardUrl + "/" + (slash == std::string::npos ? v : v.substr(slash + 1));
    };
    // The picture named by the first of two SETTING.TXT keys, fetched into
    // the board's folder as name + its extension; "" when there is none.
    auto cachePicture = [&](const char* key, const char* other, const char* name) {
        std::string v = setting(key);
        if (v.empty())
            v = setting(other);
        v = trimText(v);
        if (v.empty())
            return std::string();
        if (!startsWithWeb(v))
            v = complete(v);
        const std::string ext = AllowedPictureExtension(v);
        if (ext.empty() || !startsWithWeb(v))
            return std::string();
        const std::string path = dir + name + ext;
        std::string bytes, ignored;
        if (FetchBoardInfoFile(settings, v, bytes, ignored, cancelled))
            writeFileAtomic(path, bytes);
        return path;
    };
    if (files.titlePath.empty())
        files.titlePath = cachePicture("BBS_TITLE_PICTURE", "BBS_FIGUREHEAD", "title");
    if (files.backPath.empty())
        files.backPath = cachePicture("BBS_BG_PICTURE", "BBS_BACKGROUND", "back");
    files.ok = true;
    return files;
}
