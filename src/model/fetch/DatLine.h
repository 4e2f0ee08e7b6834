#pragma once
// One post of a thread log (.dat): the line layouts and the two readers of a
// line, ParseDatLine for the fields and DatLineToText for the copy commands.
//
// Layouts. Format 0 separates fields by "<>"; the usual line has 4 separators
// (name, mail, date field, message, title), and boards that write 7, 8 or 10
// separators use other field orders. Format 1 is the older "," layout. A
// thread keeps its format and the separator count of its first line and
// passes both here.
//
// Both readers are free of shared state; they run on the main thread and on
// the display worker at the same time. Neither ever throws on a bad line: a
// line that cannot be split yields the broken-line marker as date and message.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/DateTime.h"

// "[ここ壊れています]": date and message of a line that cannot be split.
inline constexpr std::string_view kBrokenDatLineMarker =
    "[\x82\xb1\x82\xb1\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7]";

// The fields of one post. A caller that parses many lines keeps one of these
// and passes it again: ParseDatLine empties it first (keeping the buffers).
struct DatFields {
    std::string name;
    std::string mail;
    std::string date;      // for display: reformatted by the date format, or the field as stored
    std::string rawDate;   // the date field as stored
    std::string idText;    // "ID:" and what follows it in the date field (BE part shortened)
    std::string hostText;  // "HOST:" and what follows it in the date field
    std::string message;
    std::string title;     // the thread's title on line 1, empty on the others
    std::string extra;     // the fields after the title, where the layout has them
    TDateTime dateTime = 0;  // the post's date and time; 0 when it does not read

    void clear();
};

// Splits line into out. format 0 is the "<>" layout, 1 the "," layout; any
// other format leaves out empty. separatorCount is the thread's count of
// separators on line 1 (it picks the 7, 8 and 10 arrangements). dateFormat is
// a FormatDateTime pattern; empty keeps the server's date text, ID included.
// An empty line leaves out empty.
void ParseDatLine(std::string_view line, int format, int separatorCount,
                  std::string_view dateFormat, DatFields& out);
// The same with the date format of the settings block (Cfg.DateFormat), read
// once under the settings lock. Loops over many lines should read the format
// once and call the overload above.
void ParseDatLine(std::string_view line, int format, int separatorCount, DatFields& out);

// The two layouts, for ParseDatLine. They fill the fields that their layout
// has and leave the others as they are; the BE shortening is ParseDatLine's.
void ParseDatLineAngle(std::string_view line, int separatorCount, std::string_view dateFormat,
                       DatFields& out);
void ParseDatLineComma(std::string_view line, std::string_view dateFormat, DatFields& out);

// The layout of a thread's log, from the first of its lines that reads in
// one: a line with at least 4 "<>" gives format 0 and its count of "<>";
// else a line with at least 3 "," that holds "/" and ":" gives format 1 and
// its count of ",". Line 1 decides in a sound log; a broken or empty line
// before the first that reads does not (it would make every post look
// broken). False when no line reads; format and separatorCount are then
// left as they were.
bool DetectDatFormat(const std::vector<std::string>& lines, int& format, int& separatorCount);

// The post as plain text: "N 名前：NAME [MAIL] 投稿日：DATE\nMESSAGE\n\n", the
// name without its bold and font tags, the message with "<br>" as line feeds,
// links removed and entities decoded. The layout is taken from the line itself;
// the date field is given as stored.
std::string DatLineToText(int number, std::string_view line);

// Reads a post's date text: year/month/day, optionally followed by a blank and
// hours:minutes[:seconds[.fraction]]. A two-digit year falls within the
// 100 years that begin 50 years before the current one (05 is 2005, 99 is
// 1999). False when it does not read; out is then left alone.
bool readDatDateTime(std::string_view text, TDateTime& out);
