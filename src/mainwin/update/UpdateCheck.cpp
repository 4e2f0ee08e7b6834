#include "mainwin/update/UpdateCheck.h"

#include <memory>
#include <chrono>

#include "platform/files/IniFile.h"
#include "platform/net/UrlAddress.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace update {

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
    // The host as the transfer library reads it, so that the check and the
    // request can never disagree on it.
    UrlAddress address;
    if (!ParseUrlAddress(url, address))
        return false;
    if (address.scheme == "https")
        return true;
    // Plain http only to this machine: the host the request would really go to.
    return address.scheme == "http" && IsLoopbackHost(address.host);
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
        result.error =
            networkErrorMessage(HttpError::ReadTimeout, "Timed out after " + std::to_string(timeoutMs / 1000) + " s");
        return result;
    }
    if (!answer.ok()) {
        result.error = httpErrorMessage(answer);
        return result;
    }
    if (answer.status < 200 || answer.status >= 300) {
        result.error = httpStatusMessage(answer.status, answer.reason);
        return result;
    }
    result.fetched = true;
    result.lines = selectInfoLines(answer.body, lastUpdate, false);
    return result;
}

}  // namespace update
