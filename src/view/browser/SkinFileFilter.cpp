#include "view/browser/SkinFileFilter.h"

#include <QFileInfo>

bool skinFolderServes(const QString& skinFolder, const QUrl& url)
{
    if (skinFolder.isEmpty() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return false;
    if (url.path(QUrl::FullyEncoded).contains(QLatin1String("%2F"), Qt::CaseInsensitive))
        return false;
    const QString folder = QFileInfo(skinFolder).canonicalFilePath();
    const QFileInfo file(url.path(QUrl::FullyDecoded));
    const QString real = file.canonicalFilePath();
    if (folder.isEmpty() || real.isEmpty() || !QFileInfo(real).isFile())
        return false;
    const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return real.startsWith(inside);
}
