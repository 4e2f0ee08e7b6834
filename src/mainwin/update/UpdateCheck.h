#pragma once
// The update check: an information file of text lines is fetched from the
// address the user set (Main.UpdateInfoUrl) and compared with the time stamp
// of the installed files (Update.ini). The check only tells the user what is
// new; it downloads, moves and starts nothing.
//
// Each line of the information file starts with the 12-digit time stamp
// ("yyyymmddhhnn") of one published file, then a TAB and the rest of the
// line. A line may start with "--" before its stamp.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"

namespace update {

// Update.ini's stamp when it has none.
inline constexpr char kDefaultLastUpdate[] = "200812222100";
// The information file is small; anything larger is no information file.
inline constexpr int64_t kInfoBodyCap = int64_t(256) << 10;

// The lines of body whose stamp is exactly 12 digits and, unless all is
// set, greater than lastUpdate (byte-wise), in the body's order, each with
// its first "--" removed.
std::vector<std::string> selectInfoLines(const std::string& body, const std::string& lastUpdate, bool all);

// The installed files' stamp of conf/Update.ini, or the default.
std::string readLastUpdate(const std::string& confPath);

// True for an address the check may fetch: https, or http to this machine
// (a local mirror); anything else would hand the answer to whoever sits on
// the way.
bool isAllowedInfoUrl(const std::string& url);

struct CheckResult {
    bool fetched = false;         // a whole 2xx answer came
    std::string error;            // why not (Shift_JIS: Japanese, then the library's detail), when not
    std::vector<std::string> lines;  // the newer lines
};

// Fetches url with client (blocking: run it on a worker) and selects the
// newer lines. timeoutMs bounds the connect, every wait for data and the
// whole fetch.
// cancel, when given, is polled during the transfer and stops it.
CheckResult fetchUpdateInfo(const HttpSettings& settings, const std::string& url, const std::string& lastUpdate,
                            int timeoutMs, std::function<bool()> cancel = {});

}  // namespace update
