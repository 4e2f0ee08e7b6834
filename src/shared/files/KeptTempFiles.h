#pragma once
// Files of the temporary folder that the exit leaves where they are: one an
// outside program started from here still works on, or one the user was
// told is kept there for them. The rest of the folder is emptied at exit.
// Named by the file name within the folder. Main thread only.
//
// What is kept outlives the run: once a list file is opened, the names are
// written to it at every change, so a later run (after an exit, a crash or
// a kill) still keeps them, until this program takes the file back itself
// (releaseTempFile) or the file is gone.
#include <set>
#include <string>

// Start of a run: the names kept by earlier runs, read from listFile (one
// a line), take the place of those in memory, less those whose file is no
// longer in folder (which ends in "/"); from then on every change is
// written to listFile at once, atomically. A missing list keeps nothing.
// False when the list is there but cannot be read: what earlier runs kept
// is then unknown, the list is left as it is (never rewritten this run) and
// the names of this run live in memory only. An empty listFile: memory only.
bool openKeptTempFiles(const std::string& listFile, const std::string& folder);

// Whether the names kept before this run are known (no list that could not
// be read): only then may the temporary folder be emptied.
bool keptTempFilesKnown();

// The exit leaves the file name in place (again and again: one entry).
// False when the list could not be written: the name is kept in this run,
// but a later one may not know it.
bool keepTempFile(const std::string& name);
// The exit may empty it again.
void releaseTempFile(const std::string& name);
bool isTempFileKept(const std::string& name);
// Every name kept now.
const std::set<std::string>& keptTempFiles();

// Writes the list again when a change could not be written before. True
// unless that write failed: also when no list is open, and when the list
// could not be read at the start (it is left as it is, and the exit then
// empties nothing, so no name is lost).
bool saveKeptTempFiles();
