#pragma once
// Emptying the temporary folder at exit.
#include <set>
#include <string>

// Deletes the files directly in folder (which ends in "/") that the program
// may have put there: regular files of this user. Folders, links (never
// followed: a link's target is not touched, nor the link) and other users'
// files stay, and a folder that is itself a link is left alone. So do the
// files named in keep (file names in the folder) and those a running
// process of this user names on its command line (an outside editor still
// at work on one, started by this run or an earlier one). Returns the
// number of files deleted; -1 when the folder cannot be opened.
int emptyTempFolder(const std::string& folder, const std::set<std::string>& keep = {});

// The same, but only when folder lies inside root (the data root) once every
// link in either path is resolved, and is not root itself; -1 otherwise,
// with nothing deleted. A temporary folder setting that points elsewhere
// (or a link swapped in for it) never has its files deleted.
int emptyTempFolder(const std::string& folder, const std::string& root, const std::set<std::string>& keep = {});
