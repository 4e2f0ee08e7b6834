#include "dialogs/boards/BoardInfoPages.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "model/objects/ModelHelpers.h"

namespace {

void replaceFirstNoCase(std::string& text, const std::string& key, const std::string& value)
{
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
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string ext = lowerAscii(path.substr(dot));
    return IsAllowedPictureExtension(ext) ? ext : std::string();
}

std::string WithoutScripts(const std::string& html)
{
    const std::string low = lowerAscii(html);
    std::string out;
    size_t from = 0;
    while (true) {
        size_t open = low.find("<script", from);
        if (open == std::string::npos) {
            out.append(html, from, std::string::npos);
            break;
        }
        out.append(html, from, open - from);
        const size_t close = low.find("</script", open);
        if (close == std::string::npos)
            break;
        const size_t end = low.find('>', close);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return out;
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

std::string BoardLocalRulesHtml(const std::string& boardName, const std::string& headText)
{
    std::string page =
        "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">\n<TITLE></TITLE>\n"
        "</HEAD>\n<BODY>\n<TABLE border=\"1\" cellspacing=\"7\" cellpadding=\"3\" width=\"95%\" bgcolor=\"#CCFFCC\" "
        "align=\"center\">\n  <TBODY>\n    <TR>\n      <TD>";
    page += "<b>" + boardName + "</b>";
    page += WithoutScripts(headText);
    page += "      </TD>\n    </TR>\n  </TBODY>\n</TABLE>\n</BODY>\n</HTML>\n";
    return page;
}

std::string BoardSignHtml(const std::string& skin, const std::string& titleDataUri, const std::string& backDataUri,
                          const std::string& headText)
{
    std::string page = WithoutScripts(skin);
    replaceFirstNoCase(page, "&TitlePic", titleDataUri.empty() ? std::string()
                                                               : "<img src=\"" + titleDataUri + "\" border=0>");
    replaceFirstNoCase(page, "&BGPic", backDataUri);
    replaceFirstNoCase(page, "&LOCAL", WithoutScripts(headText));
    return page;
}
