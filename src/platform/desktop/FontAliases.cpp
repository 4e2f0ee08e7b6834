/*
 * Points fontconfig at a configuration built from an embedded template. installFontAliases chooses
 * the configuration to build on and the folder to write to, has fontAliasConfig fill in the
 * template, stores the result and names it in FONTCONFIG_FILE. An empty string means failure, and
 * the variable is then left as it was.
 */
#include "platform/desktop/FontAliases.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/files/AtomicFile.h"

// Stands outside the namespace below because Q_INIT_RESOURCE declares a global function and does
// not work inside one.
static void registerFontResources() { Q_INIT_RESOURCE(fonts); }

namespace {

// The comment the configuration starts with: how a file of ours is known.
constexpr const char* kMarker = "zavel2 font aliases";
constexpr const char* kBasePlaceholder = "@BASE_CONFIG@";
constexpr const char* kSystemConfig = "/etc/fonts/fonts.conf";

// Makes a path fit to stand inside XML: "a&b" becomes "a&amp;b". Each input character is looked at
// once, so the "&" of an added entity is not escaped again.
std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A file that cannot be read counts as not ours.
bool isOurConfig(const std::string& path)
{
    std::string text;
    return readWholeFile(path, text) && text.find(kMarker) != std::string::npos;
}

}  // namespace

QString defaultGothicFamily() { return QStringLiteral("ＭＳ Ｐゴシック"); }

std::string fontAliasConfig(const std::string& baseConfig)
{
    registerFontResources();
    QFile file(QStringLiteral(":/fonts/fonts.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::string text = file.readAll().toStdString();
    const std::size_t at = text.find(kBasePlaceholder);
    // Only the first placeholder is filled in; a template without one is returned as it is.
    if (at != std::string::npos)
        text.replace(at, std::string(kBasePlaceholder).size(), xmlEscaped(baseConfig));
    return text;
}

std::string installFontAliases(const std::string& folder)
{
    const QByteArray current = qgetenv("FONTCONFIG_FILE");
    // A repeated call, or a process that inherited the variable, stops here. Going on would make
    // our own file the base of itself.
    if (!current.isEmpty() && isOurConfig(current.toStdString()))
        return current.toStdString();
    std::string base = current.toStdString();
    if (base.empty()) {
        const QByteArray configPath = qgetenv("FONTCONFIG_PATH");
        base = configPath.isEmpty() ? kSystemConfig : configPath.toStdString() + "/fonts.conf";
    }
    std::string dir = folder;
    if (dir.empty()) {
        // The user's runtime folder; without one (no session, as under a
        // service) the user's cache folder, rather than a shared one.
        QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (base.isEmpty() || !QDir(base).exists())
            base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            return {};
        dir = QDir(base).filePath(QStringLiteral("zavel2")).toStdString();
    }
    const std::string text = fontAliasConfig(base);
    if (text.empty() || !ensureFolder(dir))
        return {};
    const std::string path = dir + "/fonts.conf";
    std::string old;
    // A file that already holds this text is not written again; one that is missing, unreadable or
    // different is replaced.
    if (!(readWholeFile(path, old) && old == text) && !writeFileAtomic(path, text))
        return {};
    // The variable counts for the whole process and its later children, and fontconfig sees it
    // only if it has not yet loaded its configuration.
    qputenv("FONTCONFIG_FILE", QByteArray::fromStdString(path));
    return path;
}
