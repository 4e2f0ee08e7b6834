#include "shared/settings/AppEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "platform/files/IniFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/files/FileHelpers.h"
#include "shared/settings/GestureFile.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

// The resources are compiled into a static library: they are registered only
// when someone asks for them by name.
static void registerProgramResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Folders that an older installation left in the conf folder: one named after
// the host of the main network's top page, and "OtherBBS".
constexpr const char* kOldInstallFolders[] = {"www.2ch.net", "OtherBBS"};


// The main network's folder in the conf folder (network folders are named in
// UTF-8 on disk) and its posting cookies.
constexpr const char* kMainNetCookieFile = "2ちゃんねる/cookie.txt";

// The default skin: resource name and file, rewritten at every start.
struct SkinResource {
    const char* resource;
    const char* file;
};
constexpr SkinResource kDefaultSkin[] = {
    {"SKIN_HEAD", "Header.html"}, {"SKIN_RES", "Res.html"},     {"SKIN_NEWRES", "NewRes.html"},
    {"SKIN_FOOT", "Footer.html"}, {"SKIN_TITLE", "Title.html"},
};

HttpClient* g_mainHttpClient = nullptr;

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int systemCaptionHeight() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        if (QStyle* style = app->style()) return style->pixelMetric(QStyle::PM_TitleBarHeight);
    return 19;
}

void writeDefaultSkin() {
    static const bool registered = (registerProgramResources(), true);
    (void)registered;
    for (const auto& s : kDefaultSkin) {
        std::string text = LoadTextResource(s.resource);
        // A resource that is missing never empties a skin file.
        if (!text.empty()) writeFileAtomic(Cfg.SkinPath + s.file, text);
    }
}

}  // namespace

std::string FormatLoginLayerVersion(uint32_t version) {
    std::string minor = std::to_string(version & 0xFFFFu);
    if (minor.size() < 2) minor.insert(0, 2 - minor.size(), '0');
    return IntToText(static_cast<int>(version >> 16)) + "." + minor;
}

std::string BuildDefaultUserAgent(const std::string& loginLayerVersion) {
    return "Monazilla/" + loginLayerVersion + " (Zavel/" + kProgramVersionText + ")";
}

void setMainHttpClient(HttpClient* client) { g_mainHttpClient = client; }

void ApplyProxySettings() {
    if (!g_mainHttpClient) return;
    const auto& p = Cfg.Proxy;
    if (p.ProxyRead.get())
        g_mainHttpClient->setProxy(p.ProxyServ.get(), p.ProxyPort.get(), p.ProxyUser.get(), p.ProxyPass.get());
    else
        g_mainHttpClient->setProxy("", 0, "", "");
}

bool InitAppEnvironment(const std::string& dataRoot, StringList* urlHistory) {
    Cfg.ExePath = dataRoot;
    if (Cfg.ExePath.empty() || Cfg.ExePath.back() != '/') Cfg.ExePath += '/';

    Cfg.ConfPath = Cfg.ExePath + "conf/";
    if (!exists(Cfg.ConfPath)) ensureFolder(Cfg.ConfPath);
    SecretStore::setFallbackFolder(Cfg.ConfPath);

    for (const char* old : kOldInstallFolders) {
        if (isFolder(Cfg.ConfPath + old)) {
            ShowMessageBox("", utf8ToSjis("旧Zavelに上書きインストールしていませんか？\n"
                                          "このフォルダではZavel2は稼動出来ません。"));
            return false;
        }
    }

    // A folder that cannot be made is not reported here: the file
    // operations in it fail later, where they happen.
    Cfg.LogPath = Cfg.ExePath + "log/";
    ensureFolder(Cfg.LogPath);
    // A run killed in the middle of a write leaves its temporary file
    // beside the log or list it was writing; the file itself is whole. Only
    // this instance writes here (the single-instance lock is held).
    Cfg.SkinPath = Cfg.ExePath + "skin/";
    ensureFolder(Cfg.SkinPath);
    Cfg.StockPath = Cfg.ExePath + "stock/";
    ensureFolder(Cfg.StockPath);
    Cfg.ThemePath = Cfg.ExePath + "theme/";
    ensureFolder(Cfg.ThemePath);
    // Every folder written the same way, and the files of the data root
    // itself (not its other folders again).
    for (const std::string* folder : {&Cfg.LogPath, &Cfg.ConfPath, &Cfg.SkinPath, &Cfg.StockPath, &Cfg.ThemePath})
        removeAtomicTempFiles(*folder);
    removeAtomicTempFiles(Cfg.ExePath, false);
    ensureFolder(Cfg.SkinPath + "module/");
    Cfg.TempPath = Cfg.ExePath + "temp/";
    ensureFolder(Cfg.TempPath);

    Cfg.CaptionHeight = systemCaptionHeight() - 19;

    ::unlink((Cfg.ConfPath + "Toolbar.ini").c_str());

    // The information page is the program's own; only a tester's own
    // setting names another one. The program has no web site, so there is
    // no update page either: the update check reads its own setting.
    const std::string testerIni = Cfg.ConfPath + "tester.ini";
    if (exists(testerIni)) {
        IniFile tester(testerIni);
        Cfg.InfoPageUrl = tester.readString("Main", "InfoTime", kInformationPageUrl);
    } else {
        Cfg.InfoPageUrl = kInformationPageUrl;
    }
    Cfg.UpdatePageUrl.clear();

    Cfg.ConfPageIndex = 0;
    Cfg.ExtractMode = -1;

    // The address box keeps its twenty latest addresses.
    if (urlHistory) urlHistory->loadFirstLinesFromFile(Cfg.ConfPath + "UrlList.txt", kUrlHistoryMax);

    // The login layer is part of the program, so it is always present.
    static int builtinLoginLayer = 0;
    Cfg.DolibModule = &builtinLoginLayer;
    Cfg.DolibSession = 0;
    Cfg.DolibVersion = FormatLoginLayerVersion(kLoginLayerVersion);
    Cfg.DefaultUserAgent = BuildDefaultUserAgent(Cfg.DolibVersion);
    Cfg.UserAgent = Cfg.DefaultUserAgent.get();

    Cfg.ThreadListFont = FontSpec();
    Cfg.EditorFont = FontSpec();

    writeDefaultSkin();

    Cfg.CookieList.loadFromFile(Cfg.ConfPath + kMainNetCookieFile);

    Cfg.GestureList = gesture::loadGestures(Cfg.ConfPath);

    return true;
}
