#include "view/popup/LinkedThreadLog.h"

#include "shared/SafePath.h"
#include "shared/Settings.h"
#include "shared/UrlHelpers.h"

namespace {

bool safeParts(std::string_view a, std::string_view b, std::string_view c)
{
    return isSafePathSegment(a) && isSafePathSegment(b) && isSafePathSegment(c);
}

std::string joined(std::string_view host, std::string_view board, std::string_view file)
{
    std::string p = Cfg.LogPath;
    p += host;
    p += '/';
    p += board;
    p += '/';
    p += file;
    return p;
}

}  // namespace

std::vector<LinkedThreadLogCandidate> LinkedThreadLogCandidates(std::string_view host, std::string_view board,
                                                                 std::string_view datFile,
                                                                 std::string_view currentThreadDatUrl,
                                                                 std::string_view boardListUrl)
{
    std::vector<LinkedThreadLogCandidate> out;
    if (safeParts(host, board, datFile)) out.push_back({joined(host, board, datFile), std::string(host)});
    if (!currentThreadDatUrl.empty()) {
        const std::string currentHost = GetUrlHost(currentThreadDatUrl);
        if (safeParts(currentHost, board, datFile))
            out.push_back({joined(currentHost, board, datFile), currentHost});
    }
    if (!boardListUrl.empty()) {
        const size_t slashes = boardListUrl.find("//");
        const std::string_view folder =
            slashes == std::string_view::npos ? boardListUrl : boardListUrl.substr(slashes + 2);
        if (isSafeRelativePath(folder, true) && isSafePathSegment(datFile))
            out.push_back({Cfg.LogPath + std::string(folder) + std::string(datFile), GetUrlHost(boardListUrl)});
    }
    return out;
}

std::string LinkedBoardSubjectPath(std::string_view host, std::string_view board)
{
    if (!isSafePathSegment(host) || !isSafePathSegment(board)) return {};
    return joined(host, board, "subject.txt");
}
