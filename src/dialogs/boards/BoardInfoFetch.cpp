#include "dialogs/boards/BoardInfoFetch.h"

#include <QDir>
#include <QFile>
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
                                    const std::string& dir, const std::function<bool()>& cancelled, bool fetchAgain)
{
    BoardInfoFiles files;
    QDir().mkpath(QString::fromStdString(dir));
    std::string keptHead;
    const bool headKept = readWholeFile(dir + "head.txt", keptHead);
    // A fetch that failed while something is kept: that is shown, and said.
    auto keepOld = [&files](const std::string& why) {
        if (!files.stale)
            files.why = why;
        files.stale = true;
    };
    if (headKept && !fetchAgain) {
        files.head = std::move(keptHead);
    } else {
        std::string why;
        if (FetchBoardInfoFile(settings, boardUrl + "head.txt", files.head, why, cancelled)) {
            writeFileAtomic(dir + "head.txt", files.head);
        } else if (headKept) {
            files.head = std::move(keptHead);
            keepOld(why);
        } else {
            files.why = why;
            return files;
        }
    }

    // Only pictures of an allowed kind are kept, and only those are shown.
    auto keptPicture = [&dir](const char* pattern, const char* name) {
        const std::string ext = AllowedPictureExtension(firstFileLike(dir, pattern));
        return ext.empty() ? std::string() : dir + name + ext;
    };
    files.titlePath = keptPicture("title.*", "title");
    files.backPath = keptPicture("back.*", "back");
    if (!fetchAgain && !files.titlePath.empty() && !files.backPath.empty()) {
        files.ok = true;
        return files;
    }

    std::string text;
    std::string why;
    if (!FetchBoardInfoFile(settings, boardUrl + "SETTING.TXT", text, why, cancelled)) {
        if (!fetchAgain) {
            files.why = why;
            return files;
        }
        keepOld(why);
        files.ok = true;
        return files;
    }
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
    // The kept pictures of a name other than keep (all when keep is "").
    auto dropKept = [&dir](const char* pattern, const std::string& keep) {
        const QStringList found =
            QDir(QString::fromStdString(dir)).entryList({QLatin1String(pattern)}, QDir::Files, QDir::Name);
        for (const QString& f : found) {
            const std::string path = dir + f.toStdString();
            if (path != keep && !AllowedPictureExtension(path).empty())
                QFile::remove(QString::fromStdString(path));
        }
    };
    // The picture named by the first of two SETTING.TXT keys, fetched into
    // the board's folder as name + its extension; kept is the one kept, which
    // stays when the new one does not come.
    auto cachePicture = [&](const char* key, const char* other, const char* name, const char* pattern,
                            const std::string& kept) {
        std::string v = setting(key);
        if (v.empty())
            v = setting(other);
        v = trimText(v);
        if (!v.empty() && !startsWithWeb(v))
            v = complete(v);
        const std::string ext = AllowedPictureExtension(v);
        if (v.empty() || ext.empty() || !startsWithWeb(v)) {
            // The board names no picture of its own any more.
            if (!kept.empty())
                dropKept(pattern, "");
            return std::string();
        }
        const std::string path = dir + name + ext;
        std::string bytes, failed;
        if (FetchBoardInfoFile(settings, v, bytes, failed, cancelled) && writeFileAtomic(path, bytes)) {
            dropKept(pattern, path);
            return path;
        }
        if (!kept.empty())
            keepOld(failed);
        return kept;
    };
    if (fetchAgain || files.titlePath.empty())
        files.titlePath = cachePicture("BBS_TITLE_PICTURE", "BBS_FIGUREHEAD", "title", "title.*", files.titlePath);
    if (fetchAgain || files.backPath.empty())
        files.backPath = cachePicture("BBS_BG_PICTURE", "BBS_BACKGROUND", "back", "back.*", files.backPath);
    files.ok = true;
    return files;
}
