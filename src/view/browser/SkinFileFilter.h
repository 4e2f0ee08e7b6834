#pragma once
// Which "file:" addresses a page may read: files of the skin folder, where a
// skin's <SKINURL/> and <MODULEURL/> point, and nothing else on the disk.
#include <QUrl>

#include <string>

// True when url names a file that really lies inside skinFolder (a name on
// disk, whatever bytes it holds): both are resolved to their real paths
// (links followed, "." and ".." gone) and the file must be below the
// folder, past a "/" of its own, so a link in the folder that points
// elsewhere, or a sibling whose name merely begins with the folder's
// ("skin2/"), is refused. A missing file, a folder, an address with a host,
// and an encoded "/" (which the engine refuses to read) are refused as well.
bool skinFolderServes(const std::string& skinFolder, const QUrl& url);
