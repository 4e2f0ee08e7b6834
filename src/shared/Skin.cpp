/*
 * Loads a skin's HTML templates from its folder into Cfg. LoadSkin checks the name, picks the
 * folder, lists its files once and finds each template in that list by the start of its name. A
 * named skin whose folder is missing is replaced by the built-in one, and a notice of that is kept
 * until a later load gets past the folder check.
 */
#include "shared/Skin.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Sjis.h"
#include "platform/StringList.h"
#include "shared/SafePath.h"
#include "shared/Settings.h"
#include "shared/StatusText.h"

namespace fs = std::filesystem;

namespace {

// The first regular file of the folder whose name begins with prefix.
std::string findTemplateFile(const std::vector<std::string>& names, const std::string& folder,
                             const char* prefix) {
    // The match is on the beginning and ignores case: "Header.htm" also finds "header.html", while
    // "Res.htm" does not find "NewRes.htm".
    std::string lower = sjisToLowerAscii(prefix);
    for (const auto& n : names)
        if (startsWithNoCaseAt(n, 0, lower)) return folder + n;
    return {};
}

std::vector<std::string> regularFilesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // An error while opening or stepping ends the listing with the names found so far; a folder
    // that cannot be read gives an empty list rather than an exception.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (it->is_regular_file(fec)) names.push_back(it->path().filename().string());
    }
    // Directory order is arbitrary; sorting makes the choice repeatable when several names fit, so
    // "Header.htm" wins over "Header.html".
    std::sort(names.begin(), names.end());
    return names;
}

std::string g_fallbackNotice;

}  // namespace

const std::string& skinFallbackNotice() { return g_fallbackNotice; }

bool readSkinTemplate(const std::string& path, std::string& text) {
    std::string bytes;
    // On a failed read text keeps its former value, since it is assigned only at the end.
    if (!readWholeFile(path, bytes)) return false;
    StringList lines;
    lines.setText(bytes);
    text = lines.text();
    return true;
}

// Gives a post template an anchor carrying the post's number, unless it has a name attribute or a
// LABEL mark already. The search is case-sensitive, and an empty template gets the anchor too.
std::string withPostAnchor(const std::string& tmpl) {
    if (tmpl.find(" name=\"") != std::string::npos || tmpl.find("&LABEL") != std::string::npos ||
        tmpl.find("<LABEL") != std::string::npos)
        return tmpl;
    return "<a name=\"<PLAINNUMBER/>\"></a>" + tmpl;
}

// The word alone is not enough: the header must also contain the start of a processing instruction
// or of an HTML comment, though not necessarily around the word.
bool isStd2chSkinHeader(const std::string& header) {
    std::string lower = sjisToLowerAscii(header);
    return lower.find("std2chskin") != std::string::npos &&
           (lower.find("<?") != std::string::npos || lower.find("<!--") != std::string::npos);
}

bool LoadSkin(const std::string& name) {
    std::string folder;
    if (name == kBuiltinSkinName || name.empty()) {
        Cfg.Skin.SelSkin.clear();
        folder = Cfg.SkinPath;
    } else {
        // Folder names on disk are UTF-8, as the file manager shows them; the
        // name is one of them and never a path.
        const std::string onDisk = sjisToDiskName(name);
        // Checked before any setting changes, so a refused name leaves the current skin selected.
        if (!isSafePathSegment(onDisk)) return false;
        folder = Cfg.SkinPath + onDisk + "/";
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            // name may be Cfg.Skin.SelSkin itself, which the built-in skin empties.
            const std::string notice = utf8ToSjis("スキン「") + name +
                                       utf8ToSjis("」が見つかりません。デフォルトのスキンで表示します。");
            // The empty name takes the first branch, so this call goes no deeper. It also clears
            // the notice, which is why the notice is stored only after it returns.
            const bool loaded = LoadSkin(std::string());
            g_fallbackNotice = notice;
            SetStatusText(g_fallbackNotice, StatusPaneMain, 0, false);
            return loaded;
        }
        Cfg.Skin.SelSkin = name;
    }
    g_fallbackNotice.clear();
    const std::vector<std::string> names = regularFilesOf(folder);
    std::string text;

    // Without this file the header and the Std2chSkin flag keep their values. A file that is found
    // but cannot be read ends the load, with the templates read before it already stored.
    if (std::string f = findTemplateFile(names, folder, "Header.htm"); !f.empty()) {
        if (!readSkinTemplate(f, text)) return false;
        Cfg.SkinHeader = text;
        Cfg.Std2chSkin = isStd2chSkinHeader(text);
    }
    if (std::string f = findTemplateFile(names, folder, "Res.htm"); !f.empty()) {
        if (!readSkinTemplate(f, text)) return false;
        Cfg.SkinRes = withPostAnchor(text);
    }
    if (std::string f = findTemplateFile(names, folder, "NewRes.htm"); !f.empty()) {
        if (!readSkinTemplate(f, text)) return false;
        Cfg.SkinNewRes = withPostAnchor(text);
    }
    if (std::string f = findTemplateFile(names, folder, "Footer.htm"); !f.empty()) {
        if (!readSkinTemplate(f, text)) return false;
        Cfg.SkinFooter = text;
    } else {
        // Unlike the other templates, a missing footer is emptied, so the footer of the skin
        // before does not stay.
        Cfg.SkinFooter = std::string();
    }
    return true;
}
