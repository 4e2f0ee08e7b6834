#pragma once
// An SNTP query (RFC 4330) over UDP: how far this machine's clock is from a
// time server's. The clock itself is never set: that needs rights the
// program does not ask for. Blocking; run it off the main thread.
#include <cstdint>
#include <string>

#include "platform/net/HttpClient.h"

struct SntpResult {
    bool ok = false;
    double offsetSeconds = 0;   // server time minus local time
    double delaySeconds = 0;    // round trip
    std::string error;          // UTF-8, Japanese, when not ok
    HttpError kind = HttpError::Other;  // what went wrong, when not ok
};

SntpResult querySntp(const std::string& host, uint16_t port = 123, int timeoutMs = 5000);

// The text the dialog shows for a result (Shift_JIS).
std::string sntpResultText(const std::string& server, const SntpResult& r);

// The sound played once the time server has answered: the setting's file
// (blanks trimmed) when it exists, else the file of that name in the
// program folder, else "" (nothing to play).
std::string sntpSoundFile(const std::string& setting, const std::string& programFolder);
