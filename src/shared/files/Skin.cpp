#include "shared/files/Skin.h"

#include <QtGlobal>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/files/FileHelpers.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"

namespace fs = std::filesystem;

// The resources are compiled into a static library: they are registered only
// when someone asks for them by name.
static void registerSkinResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The built-in skin's template of a kind, as the start-up writes it into the
// skin folder; empty when the program carries none.
std::string builtinTemplate(const char* resource) {
    static const bool registered = (registerSkinResources(), true);
    (void)registered;
    return LoadTextResource(resource);
}

// The first regular file of the folder whose name begins with prefix.
std::string findTemplateFile(const std::vector<std::string>& names, const std::string& folder,
                             const char* prefix) {
    std::string lower = sjisToLowerAscii(prefix);
    for (const auto& n : names)
        if (startsWithNoCaseAt(n, 0, lower)) return folder + n;
    return {};
}

std::vector<std::string> regularFilesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (it->is_regular_file(fec)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string g_fallbackNotice;

}  // namespace

const std::string& skinFallbackNotice() { return g_fallbackNotice; }

SkinFileRead readSkinTemplate(const std::string& path, std::string& text) {
    std::string bytes;
    bool tooLarge = false;
    if (!readFileUpTo(path, kSkinFileMaxBytes, bytes, &tooLarge))
        return tooLarge ? SkinFileRead::TooLarge : SkinFileRead::Unreadable;
    StringList lines;
    lines.setText(bytes);
    text = lines.text();
    return SkinFileRead::Read;
}

std::string readBoardSignTemplate(const std::string& path, std::string& notice) {
    notice.clear();
    std::string bytes;
    bool tooLarge = false;
    if (readFileUpTo(path, kSkinFileMaxBytes, bytes, &tooLarge)) return bytes;
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    const int error = errno;
    std::string why;
    if (tooLarge)
        why = "が大きすぎるため (" + std::to_string(kSkinFileMaxBytes >> 20) + " MB まで) 読み込まず";
    else if (!there && (error == ENOENT || error == ENOTDIR))
        why = "が見つからないため";
    else if (there && !S_ISREG(st.st_mode))
        why = "が通常のファイルではないため読み込まず";
    else
        why = "を読み込めないため";
    notice = utf8ToSjis("看板のスキンファイル" + why + "、デフォルトのテンプレートで表示します: ") +
             diskNameToSjis(path);
    return builtinTemplate("SKIN_TITLE");
}

std::string withPostAnchor(const std::string& tmpl) {
    if (tmpl.find(" name=\"") != std::string::npos || tmpl.find("&LABEL") != std::string::npos ||
        tmpl.find("<LABEL") != std::string::npos)
        return tmpl;
    return "<a name=\"<PLAINNUMBER/>\"></a>" + tmpl;
}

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
        if (!isSafePathSegment(onDisk)) return false;
        folder = Cfg.SkinPath + onDisk + "/";
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            // name may be Cfg.Skin.SelSkin itself, which the built-in skin empties.
            const std::string notice = utf8ToSjis("スキン「") + name +
                                       utf8ToSjis("」が見つかりません。デフォルトのスキンで表示します。");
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
    // Files too long to read, named in the status bar.
    std::string tooLarge;
    // The template of a kind: the file's text, or the built-in one in place
    // of a file too long to read. Missing when there is no file, or no
    // built-in template for one too long; false when the file cannot be read.
    enum class Got { Text, Missing, Failed };
    const auto take = [&](const char* prefix, const char* resource) {
        const std::string f = findTemplateFile(names, folder, prefix);
        if (f.empty()) return Got::Missing;
        switch (readSkinTemplate(f, text)) {
        case SkinFileRead::Read: return Got::Text;
        case SkinFileRead::Unreadable: return Got::Failed;
        case SkinFileRead::TooLarge: break;
        }
        tooLarge += (tooLarge.empty() ? std::string() : utf8ToSjis("、")) + diskNameToSjis(f);
        text = builtinTemplate(resource);
        return text.empty() ? Got::Missing : Got::Text;
    };
    const auto noticeTooLarge = [&] {
        if (tooLarge.empty()) return;
        g_fallbackNotice = utf8ToSjis("スキンのファイルが大きすぎるため (" + std::to_string(kSkinFileMaxBytes >> 20) +
                                      " MB まで) 読み込まず、デフォルトのテンプレートで表示します: ") +
                           tooLarge;
        SetStatusText(g_fallbackNotice, StatusPaneMain, 0, false);
    };

    switch (take("Header.htm", "SKIN_HEAD")) {
    case Got::Text:
        Cfg.SkinHeader = text;
        Cfg.Std2chSkin = isStd2chSkinHeader(text);
        break;
    case Got::Missing: break;
    case Got::Failed: noticeTooLarge(); return false;
    }
    switch (take("Res.htm", "SKIN_RES")) {
    case Got::Text: Cfg.SkinRes = withPostAnchor(text); break;
    case Got::Missing: break;
    case Got::Failed: noticeTooLarge(); return false;
    }
    switch (take("NewRes.htm", "SKIN_NEWRES")) {
    case Got::Text: Cfg.SkinNewRes = withPostAnchor(text); break;
    case Got::Missing: break;
    case Got::Failed: noticeTooLarge(); return false;
    }
    switch (take("Footer.htm", "SKIN_FOOT")) {
    case Got::Text: Cfg.SkinFooter = text; break;
    case Got::Missing: Cfg.SkinFooter = std::string(); break;
    case Got::Failed: noticeTooLarge(); return false;
    }
    noticeTooLarge();
    return true;
}
