/*
 * Works out which local files may hold a linked thread, or the subject list of its board. Up to
 * three addresses for the thread are turned into log paths, in the order they are to be tried; the
 * caller finds out which file exists and loads. Parts taken from the link are checked as path
 * segments before an address is built from them.
 */
#include "view/popup/LinkedThreadLog.h"

#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/UrlHelpers.h"

namespace {

bool safeParts(std::string_view a, std::string_view b, std::string_view c)
{
    return isSafePathSegment(a) && isSafePathSegment(b) && isSafePathSegment(c);
}

// The candidate for the thread at datUrl, whose server is host on site;
// false when the address gives no safe log path.
bool candidateOf(const std::string& datUrl, const std::string& host, const std::string& site,
                 std::vector<LinkedThreadLogCandidate>& out)
{
    // What StoredThreadLog finds goes before the path derived from the address. When both are
    // empty nothing is added, and the caller simply carries on with its next address.
    std::string relative = StoredThreadLog(datUrl);
    if (relative.empty())
        relative = DatUrlToLogPath(datUrl);
    if (relative.empty())
        return false;
    out.push_back({Cfg.LogPath + relative, host, site});
    return true;
}

}  // namespace

std::vector<LinkedThreadLogCandidate> LinkedThreadLogCandidates(std::string_view host, std::string_view board,
                                                                 std::string_view datFile,
                                                                 std::string_view currentThreadDatUrl,
                                                                 std::string_view boardListUrl)
{
    std::vector<LinkedThreadLogCandidate> out;
    const std::string file(datFile);
    if (safeParts(host, board, datFile)) {
        const std::string boardUrl = BoardUrlOnHost(host, board);
        candidateOf(boardUrl + "dat/" + file, std::string(host), SchemeOfHostText(host) + std::string(host) + "/",
                    out);
    }
    // Only scheme and host come from the current thread; board and file are still the link's.
    if (!currentThreadDatUrl.empty()) {
        const std::string currentHost = GetUrlHost(currentThreadDatUrl);
        if (safeParts(currentHost, board, datFile)) {
            const std::string site = HttpSchemeOf(currentThreadDatUrl) + currentHost + "/";
            candidateOf(site + std::string(board) + "/dat/" + file, currentHost, site, out);
        }
    }
    // Host and folder come from the listed address here, so of the link's parts only the file name
    // is used and checked.
    if (!boardListUrl.empty() && IsHttpUrl(boardListUrl) && isSafePathSegment(datFile)) {
        const std::string listHost = GetUrlHost(boardListUrl);
        candidateOf(GetUrlDir(boardListUrl, false) + "dat/" + file, listHost,
                    HttpSchemeOf(boardListUrl) + listHost + "/", out);
    }
    return out;
}

std::string LinkedBoardSubjectPath(std::string_view host, std::string_view board)
{
    if (!isSafePathSegment(host) || !isSafePathSegment(board)) return {};
    const std::string boardUrl = BoardUrlOnHost(host, board);
    const std::string folder = BoardLogFolderOf(boardUrl);
    // The parts are joined without a separator, so LogPath and folder must each bring their own.
    return folder.empty() ? std::string() : Cfg.LogPath + folder + "subject.txt";
}
