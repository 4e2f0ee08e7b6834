#pragma once
// The day-count date: days since 1899-12-30 with the time of day as the
// fraction; 0 means "no date". Before the origin the whole part is the
// (negative) day and the fraction, taken as absolute, is still the time of
// day: 1899-12-29 06:00 is -1.25.
#include <cstdint>
#include <string>
#include <string_view>

using TDateTime = double;

// 0 when the date or time is not valid.
TDateTime encodeDateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0);
// Components rounded to the millisecond. False for a value out of range.
bool decodeDateTime(TDateTime dt, int& y, int& mo, int& d, int& h, int& mi, int& s, int& ms);

TDateTime nowLocal();
TDateTime nowUtc();
// secs since 1970-01-01 UTC; toLocal gives local wall time, else UTC.
TDateTime unixToDateTime(int64_t secs, bool toLocal);
// fromLocal reads dt as local wall time, else as UTC. Rounded to the second.
int64_t dateTimeToUnix(TDateTime dt, bool fromLocal);

// VCL-style patterns: yy yyyy, m mm (minutes right after h or hh) mmm mmmm,
// d dd ddd dddd ddddd dddddd, aaa aaaa (day names), h hh, n nn, s ss, z zzz,
// t tt c, am/pm a/p ampm (12-hour clock); "/" and ":" are copied; text in
// double or single quotes is copied as it stands, as are two-byte
// characters and everything else. Names and the long forms are those of a
// Japanese system, in Shift_JIS. An empty pattern means "c".
std::string formatDateTime(std::string_view fmt, TDateTime dt);
// Same; false (out empty) when dt is not a date that can be shown.
bool formatDateTime(std::string_view fmt, TDateTime dt, std::string& out);
// Reads year/month/day ("/" or "-" between them; a two-digit year falls
// within fifty years before the current year), optionally followed by blanks
// and hours:minutes with optional ":seconds" and ".fraction". False when it
// does not read.
bool parseDateTime(std::string_view text, TDateTime& out);

// RFC 1123, RFC 850 and asctime forms. False when it does not read.
bool parseHttpDate(std::string_view text, TDateTime& utc);
// The same forms, plus RFC 822 zone names, with the date and time as
// written: the zone is read past, not applied.
bool parseHttpDateAsWritten(std::string_view text, TDateTime& wall);
// "Sun, 06 Nov 1994 08:49:37 GMT"
std::string formatHttpDate(TDateTime utc);
