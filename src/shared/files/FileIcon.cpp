/*
 * Both functions convert the Shift_JIS path to a QString and stop at an empty or missing one; the
 * first asks Qt for an icon, the second builds a key from the file's attributes.
 */
#include "shared/files/FileIcon.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>

#include "platform/text/Sjis.h"

void LoadFileIcon(const std::string& file, QIcon& icon)
{
    if (file.empty())
        return;
    const QFileInfo info(sjisToQString(file));
    if (!info.exists())
        return;
    const QFileIconProvider provider;
    const QIcon found = provider.icon(info);
    if (!found.isNull())
        icon = found;
}

std::string FileIconKind(const std::string& file)
{
    if (file.empty())
        return {};
    const QFileInfo info(sjisToQString(file));
    if (!info.exists())
        return {};
    // Tested before isExecutable, which is usually true for folders as well.
    if (info.isDir())
        return "/";
    return (info.isExecutable() ? "x:" : "f:") + info.suffix().toLower().toStdString();
}
