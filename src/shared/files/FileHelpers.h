#pragma once
// File jobs at the edge of the system: moving a folder, listing a folder
// tree with times and sizes, and the text resources compiled into the
// program. Toolkit-free apart from the resource reader's use of QtCore.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Moves the file or folder from to the path to (trailing "/" dropped from
// both), making the missing parent folders of to. When to is an existing
// folder, the contents of from are merged into it, files of the same name
// being replaced. Returns 0 when done, otherwise an errno value; a failure
// part way leaves what was moved in place.
int MoveFileShell(const std::string& from, const std::string& to);
// Moves the file (or link) from onto to, replacing a file there: a rename,
// or across file systems a copy and then the removal of from (a link is
// made again as the link it is; its target is never copied in its place).
// Either way what stands at to is replaced, never written through: a link
// there goes, and what it leads to stays as it was.
// Returns 0 when done, otherwise an errno value; from stays until to holds
// its copy.
int MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends one line per file below folder (which ends in "/"), depth first,
// entries in byte order of their names:
//   "yyyy/mm/dd hh:nn:ss" (last write, local time) TAB size TAB folder+name LF
// A subfolder gives no line of its own; its files carry the path
// folder + subfolder + "/" + name. Each size is added to total. A folder
// that cannot be listed adds nothing; links to folders are not followed.
void ListFilesRecursive(const std::string& folder, std::string& out, int64_t& total);

// The text resource of the given name (":/text/" + name in the program's
// resources) as lines each ended by CR LF; empty when there is none.
std::string LoadTextResource(std::string_view name);
