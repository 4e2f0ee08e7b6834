#include "view/browser/SkinFileFilter.h"

#include <QByteArray>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// The real path of a name on disk, as the system resolves it; empty when
// there is none (missing, or a part of it cannot be read).
std::string realPathOf(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

bool skinFolderServes(const std::string& skinFolder, const QUrl& url)
{
    if (skinFolder.empty() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return false;
    // The path's bytes as the engine reads them from the address: every
    // escape undone, a name that is not UTF-8 included.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    if (encoded.contains("%2F") || encoded.contains("%2f"))
        return false;
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    if (bytes.isEmpty() || bytes.contains('\0'))
        return false;
    const std::string folder = realPathOf(skinFolder);
    const std::string file = realPathOf(bytes.toStdString());
    struct stat st {};
    if (folder.empty() || file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::string inside = folder.back() == '/' ? folder : folder + "/";
    return file.rfind(inside, 0) == 0;
}
