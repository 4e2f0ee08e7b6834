/*
 * Picks the data folder from the command line, the environment or the home folder, in that order,
 * and turns it into an absolute path in the file system's encoding.
 */
#include "shared/settings/DataRoot.h"

#include <QDir>
#include <QFile>

std::string ResolveDataRoot(const QStringList& arguments) {
    QString root;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--root") && i + 1 < arguments.size()) {
            root = arguments[i + 1];
            break;
        }
        if (a.startsWith(QLatin1String("--root="))) {
            root = a.mid(7);
            break;
        }
    }
    if (root.isEmpty()) root = qEnvironmentVariable("ZAVEL2_HOME");
    if (root.isEmpty()) root = QDir::homePath() + QLatin1String("/.local/share/zavel2");
    QString abs = QDir::cleanPath(QDir(root).absolutePath());
    std::string path = QFile::encodeName(abs).toStdString();
    // cleanPath leaves a slash at the end only for "/" itself, which must not get a second one.
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}
