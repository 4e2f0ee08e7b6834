/*
 * Answers date calls with fixed values: conversions and clock reads give 0, formatting gives an
 * empty string, and the parsers return false and leave their output argument as it was.
 */
#include "platform/DateTime.h"

TDateTime encodeDateTime(int, int, int, int, int, int, int) { return 0; }
bool decodeDateTime(TDateTime, int& y, int& mo, int& d, int& h, int& mi, int& s, int& ms) {
    y = mo = d = h = mi = s = ms = 0;
    return false;
}
TDateTime nowLocal() { return 0; }
TDateTime nowUtc() { return 0; }
TDateTime unixToDateTime(int64_t, bool) { return 0; }
int64_t dateTimeToUnix(TDateTime, bool) { return 0; }
std::string formatDateTime(std::string_view, TDateTime) { return {}; }
bool parseDateTime(std::string_view, TDateTime&) { return false; }
bool parseHttpDate(std::string_view, TDateTime&) { return false; }
std::string formatHttpDate(TDateTime) { return {}; }
