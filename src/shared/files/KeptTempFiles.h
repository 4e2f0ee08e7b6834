#pragma once
// Files of the temporary folder that the exit leaves where they are: one an
// outside program started from here still works on, or one the user was
// told is kept there for them. The rest of the folder is emptied at exit.
// Named by the file name within the folder. Main thread only.
#include <set>
#include <string>

// The exit leaves the file name in place (again and again: one entry).
void keepTempFile(const std::string& name);
// The exit may empty it again.
void releaseTempFile(const std::string& name);
bool isTempFileKept(const std::string& name);
// Every name kept now.
const std::set<std::string>& keptTempFiles();
