/*
 * Turns cached pictures and server text into one sign page that carries its pictures inside
 * itself. A picture file passes the extension and size checks and becomes a data address, and
 * BoardSignHtml then sets the finished strings into the skin. A picture that cannot be used comes
 * out as an empty string, not an error, and the page is built without it.
 */
#include "dialogs/boards/BoardInfoPages.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "model/objects/ModelHelpers.h"
#include "view/render/HtmlText.h"

namespace {

void replaceFirstNoCase(std::string& text, const std::string& key, const std::string& value)
{
    // The offset is found in the lowered copy but used on the original, so lowering must keep the
    // byte length.
    const size_t at = lowerAscii(text).find(lowerAscii(key));
    if (at != std::string::npos)
        text.replace(at, key.size(), value);
}

}  // namespace

bool IsAllowedPictureExtension(const std::string& ext)
{
    const std::string e = lowerAscii(ext);
    return e == ".gif" || e == ".jpg" || e == ".jpeg" || e == ".png" || e == ".bmp";
}

std::string AllowedPictureExtension(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    // With the query already cut, "a.gif?f=b.png" gives ".gif"; a last dot before the last slash
    // belongs to a host or folder name, so the result is "".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string ext = lowerAscii(path.substr(dot));
    return IsAllowedPictureExtension(ext) ? ext : std::string();
}

std::string PictureDataUri(const std::string& path, long long maxBytes)
{
    const std::string ext = AllowedPictureExtension(path);
    if (ext.empty())
        return {};
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile() || info.size() > maxBytes || info.size() == 0)
        return {};
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::string type = ext == ".jpg" ? "jpeg" : ext.substr(1);
    return "data:image/" + type + ";base64," + file.readAll().toBase64().toStdString();
}

std::string BoardSignHtml(const std::string& skin, const std::string& titleDataUri, const std::string& backDataUri,
                          const std::string& headText, const std::string& note)
{
    std::string page = skin;
    std::string local = htmlEscapedLines(note);
    if (!local.empty() && !headText.empty())
        local += "<hr>";
    local += headText;
    // The head text goes in last, so a marker word inside it, such as &BGPic, stays plain text.
    replaceFirstNoCase(page, "&TitlePic", titleDataUri.empty() ? std::string()
                                                               : "<img src=\"" + titleDataUri + "\" border=0>");
    replaceFirstNoCase(page, "&BGPic", backDataUri);
    replaceFirstNoCase(page, "&LOCAL", local);
    return page;
}
