#include "mainwin/update/UpdateCheck.h"

#include <chrono>

#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "shared/TextHelpers.h"
#include "shared/UrlHelpers.h"

namespace update {

namespace {

bool startsWithNoCase(const std::string& s, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> selectInfoLines(const std::string& body, const std::string& lastUpdate, bool all)
{
    StringList lines;
    lines.setText(body);
    std::vector<std::string> kept;
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines[i];
        if (const size_t dash = line.find("--"); dash != std::string::npos)
            line.erase(dash, 2);
        const std::string stamp = ExtractField(line, "\t", 0);
        if (stamp.size() != 12 || stamp.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (!all && !(stamp > lastUpdate))
            continue;
        kept.push_back(line);
    }
    return kept;
}

std::string readLastUpdate(const std::string& confPath)
{
    IniFile ini(confPath + "Update.ini");
    return ini.readString("Main", "LastUpdate", kDefaultLastUpdate);
}

bool isAllowedInfoUrl(const std::string& url)
{
    if (startsWithNoCase(url, "https://"))
        return url.size() > 8;
    if (!startsWithNoCase(url, "http://"))
        return false;
    const std::string rest = url.substr(7);
    const std::string host = rest.substr(0, rest.find_first_of("/?#"));
    for (const char* local : {"127.0.0.1", "localhost", "[::1]"}) {
        const std::string l = local;
        if (host == l || (host.size() > l.size() && host.compare(0, l.size(), l) == 0 && host[l.size()] == ':'))
            return true;
    }
    return false;
}

CheckResult fetchUpdateInfo(const HttpSettings& settings, const std::string& url, const std::string& lastUpdate,
                            int timeoutMs, std::function<bool()> cancel)
{
    CheckResult result;
    HttpClient local(settings);
    local.setTimeouts(timeoutMs, timeoutMs);
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = kInfoBodyCap;
    // The waits for data each have their time-out, but a server that sends a
    // byte now and then never lets one run out: the whole fetch has a
    // deadline too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    request.cancelRequested = [&timedOut, deadline, cancel = std::move(cancel)] {
        if (cancel && cancel())
            return true;
        if (std::chrono::steady_clock::now() < deadline)
            return false;
        timedOut = true;
        return true;
    };
    const HttpResponse answer = local.get(request);
    if (timedOut) {
        result.error = "Timed out after " + std::to_string(timeoutMs / 1000) + " s";
        return result;
    }
    if (!answer.ok()) {
        result.error = answer.errorText.empty() ? std::string("Connection failed") : answer.errorText;
        return result;
    }
    if (answer.status < 200 || answer.status >= 300) {
        result.error = "HTTP " + std::to_string(answer.status) + (answer.reason.empty() ? "" : " " + answer.reason);
        return result;
    }
    result.fetched = true;
    result.lines = selectInfoLines(answer.body, lastUpdate, false);
    return result;
}

}  // namespace update
