#pragma once
// Small text helpers shared by the model classes: strict number reading,
// whole-key matching in list lines, and file-name forms.
#include <string>
#include <string_view>

// A decimal integer with an optional sign and nothing else (no blanks, no
// junk, within the int range). False leaves out alone.
bool parseDecimal(std::string_view text, int& out);

// The name of a "name=value" line: the text before its first "=" (the whole
// line when it has none).
std::string lineName(std::string_view line);
// The value of such a line: the text after its first "=" (empty when none).
std::string lineValue(std::string_view line);

// True when key stands in name as a whole path segment or as the start of
// one followed by "." (its extension): preceded by the start of name or by
// "/", and followed by the end of name or by ".". "1.dat" or "1" never match
// inside "11.dat".
bool nameHasKey(std::string_view name, std::string_view key);

// The last path segment of a URL or path without its extension (the text
// from the segment's last "." on).
std::string keyOfUrl(std::string_view url);

// path with the extension of its file name (its last "." and what follows)
// replaced by ext (".idx"); ext is appended when the file name has none.
std::string replaceExtension(std::string_view path, std::string_view ext);

// ASCII lower case; Shift_JIS trail bytes are left alone.
std::string lowerAscii(std::string_view s);

// Blanks (and control bytes) trimmed from both ends.
std::string trimText(std::string_view s);

// True when hay contains needle (bytes, letter case counted); an empty
// needle is never found.
bool containsText(std::string_view hay, std::string_view needle);

// The size of lines counted with one byte per line end.
class StringList;
int logSizeOf(const StringList& lines);

// The folder name on disk of a network whose name is the Shift_JIS text
// name: its UTF-8 form, so file managers show it as the user reads it.
std::string netFolderName(const std::string& sjisName);

// ---------------------------------------------------------------------------
// Thread state lines (GetResList.txt: "DATURL=values"), found by one rule.

// The thread a dat URL names, as one text to compare: the server in the one
// reading of the address (NormalUrl: the host in lower case as the transfer
// library reads it, the port only when it is not the scheme's default, no
// user information) and the path below it, without the scheme, with "dat/"
// and the past-log folders between the board and the file left out (as the
// thread's log file is named), so every spelling of the server, its http
// and https forms, and a thread's live and past-log addresses, name one
// thread. The path keeps its letter case, as the server reads it:
// "/REALTEST/" is another thread than "/realtest/". Empty for an empty URL.
std::string stateLineThreadId(std::string_view datUrl);

// True when a and b are addresses of one thread (stateLineThreadId).
bool SameThreadUrl(std::string_view a, std::string_view b);

// True when the key of state line (its text before the first "=") names the
// thread whose stateLineThreadId is threadId. Whole keys: "1.dat" never
// matches the line of "11.dat", nor a board's folder another's.
bool stateLineNamesThread(std::string_view line, std::string_view threadId);

// Index of the first state line of lines that names the thread at datUrl;
// -1 when none.
int IndexOfStateLine(const StringList& lines, std::string_view datUrl);
