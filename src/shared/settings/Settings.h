#pragma once
// The settings block: every user setting of Config.ini, the data folders, the
// values derived from them and the few pieces of process-wide state that the
// whole program reads by name (Cfg.Main.TimeOut is key TimeOut of [Main]).
//
// Most cells are plain fields read and written on the main thread. The cells
// that worker threads read or write while the main thread may change them are
// SharedCell<T>: every read and write of one of them takes the one settings
// lock, and a worker that needs several at once takes a snapshot
// (netSettingsSnapshot, renderSettingsSnapshot) under that lock.
//
// Text is Shift_JIS bytes; colours are 0x00BBGGRR, or 0x80000000 + index for a
// system colour. Folder cells end in "/".
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/StringList.h"

class TCh2Object;

// The one lock of the shared cells.
std::mutex& settingsMutex();

// A cell that workers share with the main thread; reads return a copy.
template <class T>
class SharedCell {
public:
    SharedCell() = default;
    SharedCell(T v) : v_(std::move(v)) {}  // NOLINT: implicit, so defaults read naturally
    SharedCell(const SharedCell& o) : v_(o.get()) {}
    SharedCell& operator=(const SharedCell& o) {
        if (this != &o) set(o.get());
        return *this;
    }
    SharedCell& operator=(T v) {
        set(std::move(v));
        return *this;
    }

    T get() const {
        std::lock_guard<std::mutex> g(settingsMutex());
        return v_;
    }
    void set(T v) {
        std::lock_guard<std::mutex> g(settingsMutex());
        v_ = std::move(v);
    }
    operator T() const { return get(); }  // NOLINT: cells read like plain fields

    friend bool operator==(const SharedCell& a, const T& b) { return a.get() == b; }

    // For code that already holds settingsMutex() (snapshots).
    const T& lockedRef() const { return v_; }
    T& lockedRef() { return v_; }

private:
    T v_{};
};

// Well-known colours of the platform encoding.
namespace SysColor {
constexpr int BtnFace = static_cast<int>(0x8000000F);     // -2147483633
constexpr int Window = static_cast<int>(0x80000005);      // -2147483643
constexpr int WindowText = static_cast<int>(0x80000008);  // -2147483640
constexpr int MenuText = static_cast<int>(0x80000007);    // -2147483641
constexpr int InfoBk = static_cast<int>(0x80000018);
}  // namespace SysColor

// "ＭＳ Ｐゴシック" in Shift_JIS, the default name of every font cell.
inline constexpr const char* kDefaultFontName = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// A font as the settings keep it; the windows turn it into a real font.
struct FontSpec {
    std::string Name = kDefaultFontName;
    int Size = 9;      // points
    int Height = -12;  // negative: character height in pixels; set after Size, so it wins
    int Pitch = 0;     // 0 default, 1 variable, 2 fixed
    int Charset = 128; // 128 = the Shift_JIS character set
    int Color = 0;
    bool Bold = false;
    bool Italic = false;
};

// [Main]
struct MainSettings {
    int Form_Top = 0;
    int Form_Left = 0;
    int Form_Width = 750;
    int Form_Height = 550;
    int WndState = 0;
    int Tray = 0;
    bool StartTabRestore = false;
    bool StartTabRestoreBsc = false;
    int StartBBSModeA = 0;
    int StartBBS = 0;
    // The pane that had the keys when the program last ended, where the
    // next start puts them: 0 the board tree, 1 the thread list, 2 the
    // thread viewer, 3 the favourite boards.
    int KeyPane = 0;
    // The update check at start: only when the user turns it on.
    bool AutoUpdate = false;
    // Where the update check finds its information file (https); empty:
    // there is nothing to check against.
    std::string UpdateInfoUrl;
    // Plug-in libraries of the PlugIns folder are loaded only when on.
    bool PlugIn = false;
    bool Infomation = true;
    bool ShowMenu = true;
    std::string AviFile;
    bool DockFixed = false;
    bool WheelTabChange = true;
    bool MouseGestureMode = true;
    int MouseScale = 30;

    SharedCell<bool> OnLine{true};
    SharedCell<bool> LogSave{true};
    SharedCell<int> TimeOut{30};
    bool PingCheck = false;
    int PingTimeOut = 5000;
    int RssRoundCount = 3;
    std::string ExecBrowser;
    bool ZavelBrowser = false;
    std::string ExecBrowserRSS;
    bool ZavelBrowserRSS = false;
    bool NewTabOpenRSS = true;
    int Google = 0;
    std::string BroCraURL;  // the link-checking service; the link is appended. None by default
    std::string Editer;
    SharedCell<std::string> BRSoundFN;
    std::string RenewSoundFN;
    int RenewActive = 1;

    int KakikomiSave = 0;
    std::string KakikomiPass;  // kept in the SecretStore, never in Config.ini
    bool TimeDiffMinus = false;
    int TimeDiffHour = 0;
    int TimeDiffMinute = 0;
    int MobileType = 0;
    std::string MobileMail;
    std::string MobileSMTP;
    int MobilePort = 25;
    std::string MobileFrom;
    bool MobileLogin = false;
    std::string MobileName;
    std::string MobilePass;  // kept in the SecretStore, never in Config.ini
    std::string InfoTime = "00000000000000";

    // The update prompt.
    int AutoUpdate_Top = 0;
    int AutoUpdate_Left = 0;
    int AutoUpdate_Width = 368;
    int AutoUpdate_Height = 0;
};

// The six placement keys that begin [Frm_A] to [Frm_D].
struct PanePlacement {
    bool Show = true;
    bool Out = false;
    int Top = 1;
    int Left = 1;
    int Bottom = 1;
    int Right = 1;
};

// [Frm_A] board tree
struct FrmASettings : PanePlacement {
    bool OneOpen = false;
    int MouseAct = 1;
    bool TreeLink = true;
    int BarAAlign = 1;
    bool ShowTabCaption = true;
    bool TabMultiLine = true;
    int BkColor_A = SysColor::Window;
};

// [Frm_B] thread lists. The Font_* keys live in Cfg.ThreadListFont and
// ColWidth in Cfg.ColWidthList.
struct FrmBSettings : PanePlacement {
    bool ShowStockList = false;
    bool ShowFindList = false;
    int MaxThreadShow = 0;
    int MouseAct = 1;
    bool NewTabOpen = false;
    bool TabAutoSize = true;
    int Sort = 1;
    bool ShowOldThread = true;
    bool ShowOldThreadNoStore = false;
    int ThreOddColor = 16116444;
    int ThreEvenColor = 16777215;
    bool TabMultiLine = true;
    int BarBAlign = 1;
    bool TabPos = false;
    int TabStyle = 2;
    bool FindMode = false;
};

// [Frm_C] thread viewer. The HintFont_* keys live in Cfg.HintFont.
struct FrmCSettings : PanePlacement {
    int MemoWidth = 150;
    int ThumbnailListWidth = 170;
    bool NewTabOpen = false;
    bool SelTextMenu = true;
    bool LastTabInfo = true;
    bool TabMultiLine = true;
    int BarCAlign = 1;
    bool TabAutoSize = true;
    bool TabPos = false;
    int TabStyle = 2;

    SharedCell<int> MaxResShow{0};
    SharedCell<int> Scroll{0};
    SharedCell<int> HtmlWriteType{0};
    int MailerBoot = 0;
    SharedCell<int> DL_Count{10};
    int16_t MaxLogSize = 0;
    bool LogDeleteCheck = false;

    bool ImagePopup = true;
    bool ImageThumbnail = false;
    SharedCell<int> ImageThumbnailMax{10};
    int ImageSameNameSave = 1;
    std::string ImageSavePath;
    int ThumlistImageWidth = 100;

    bool IEHint = true;
    int HintBack_Cl = 14811135;  // background of the plain-text popup window
    int HintVertical = 0;
    int HintHorizon = 0;
};

// [Frm_D] favourite boards
struct FrmDSettings : PanePlacement {
    FrmDSettings() {
        Show = false;
        Out = true;
    }
    int MouseAct = 1;
    int BkColor = SysColor::Window;
    bool MultiMode = true;
    bool NoSmall = false;
    bool Auto = true;
    std::string List = "BoardBookMark.txt";
};

struct ThemeSettings {
    std::string ThemeName;
};

struct SkinSettings {
    std::string SelSkin;
    std::string TitleSkin = "Title.html";
};

// [Proxy]; every cell is read by the fetch workers.
struct ProxySettings {
    SharedCell<bool> ProxyWrite{false};
    SharedCell<bool> ProxyRead{false};
    SharedCell<std::string> ProxyServ;
    SharedCell<int> ProxyPort{0};
    SharedCell<std::string> ProxyUser;
    SharedCell<std::string> ProxyPass;  // kept in the SecretStore, never in Config.ini
};

// [Zavel] hiding; read by the display worker.
struct ZavelSettings {
    SharedCell<bool> NoZavel{false};
    SharedCell<bool> ZavelChain{false};
    SharedCell<int> ZavelTypeChain{0};
    SharedCell<int> ChainLevel{1};
    SharedCell<bool> RangeAnchor{false};
};

// [Editer] the post editor. The Font_* keys live in Cfg.EditorFont.
struct EditerSettings {
    int Form_Top = 0;
    int Form_Left = 0;
    int Form_Width = 490;
    int Form_Height = 400;
    bool Ime_Jp = true;
    bool NameSave = true;
    bool PreView = true;
    bool ChkSpace = false;
    int PreViewHeight = 100;
    int ReplyHeight = 100;
    std::string Name;
    std::string Mail;
    std::string Editer;
    std::string RpMark = ">";
    int TripFigure = 10;
};

struct NtpSettings {
    std::string Server = "pool.ntp.org";
    std::string Sound;
};

// Window sections of the dialogs.
struct WindowPos {
    int Form_Top = 0;
    int Form_Left = 0;
};
struct WindowBounds : WindowPos {
    int Form_Width = 0;
    int Form_Height = 0;
};
struct ExtractSettings : WindowPos {
    bool RegMode = false;
};
struct SplitWindowBounds : WindowBounds {
    int Form_Split = 0;
};
// [DlgKeyword] the related-keyword window, with its outside services: the
// keyword query prefix (the thread's address is appended; its links begin
// with it) and the thread-search prefix. No service is named by default.
struct KeywordWindowSettings : SplitWindowBounds {
    std::string KeywordURL;
    std::string SearchURL;
};

// [HtmlHint] the image popups
struct HtmlHintSettings {
    int Form_Top = 0;
    int Form_Left = 0;
    int Form_Width = 350;
    int Form_Height = 250;
    int Form_Top_L = 0;
    int Form_Left_L = 0;
    int Form_Width_L = 350;
    int Form_Height_L = 250;
    bool NoClose = false;
    int Image_Width_S = 150;
    int Image_Width_L = 0;
    bool HtmlHintAutoWidth = false;
    std::string ImageExt = ".jpg;.jpeg;.gif;.png;";
    bool SmallImage = true;
};

// The colour cells of the current colour theme (never in Config.ini).
struct ThemeTabColors {
    int FaceColor = SysColor::BtnFace;
    int TabColorActive = SysColor::BtnFace;
    int TabColorNoActive = SysColor::BtnFace;
    int TabFontColorActive = 16711680;  // blue
    bool TabFontItalicActive = false;
    bool TabFontBoldActive = false;
    int TabFontColorNoActive = 0;
    bool TabFontItalicNoActive = false;
    bool TabFontBoldNoActive = false;
};
struct ThemeMainColors {
    int FaceColor = SysColor::BtnFace;
    int FontColor = SysColor::MenuText;
    int MenuColor = 16777215;  // white
};
struct ThemeFormBColors : ThemeTabColors {
    int LineOddColor = 16116444;
    int LineEvenColor = 16777215;
};
struct ThemeFormDColors {
    int FaceColor = SysColor::BtnFace;
};
struct ThemeRssColors {
    int LineTopColor = 15984895;
    int LineOddColor = 16116444;
    int LineEvenColor = 16777215;
};
struct ThemeColorSet {
    ThemeMainColors Main;
    ThemeTabColors FormA;
    ThemeFormBColors FormB;
    ThemeTabColors FormC;
    ThemeFormDColors FormD;
    ThemeRssColors RSS;
};

// The two default columns of the theme cells, taking the thread-list row
// colours from Cfg.Frm_B as they stand: the look without a theme, and the
// value a selected theme gets for a key it lacks or gives shorter than 6
// characters.
ThemeColorSet defaultLookThemeColors();
ThemeColorSet themeFallbackColors();

struct SettingsBlock {
    // Data folders, set at start; each ends in "/".
    std::string ExePath, ConfPath, LogPath, SkinPath, StockPath, ThemePath, TempPath;

    // Start-up values.
    int CaptionHeight = 0;
    std::string InfoPageUrl;
    std::string UpdatePageUrl;
    int ConfPageIndex = 0;
    bool EnvReady = false;

    // Account login.
    void* DolibModule = nullptr;
    int DolibSession = 0;
    std::string DolibVersion;
    SharedCell<std::string> DefaultUserAgent;
    SharedCell<std::string> UserAgent;
    int LoginTime = 0;
    SharedCell<std::string> LoginSessionId;

    // Config.ini sections.
    MainSettings Main;
    FrmASettings Frm_A;
    FrmBSettings Frm_B;
    FrmCSettings Frm_C;
    FrmDSettings Frm_D;
    ThemeSettings Theme;
    SkinSettings Skin;
    ProxySettings Proxy;
    ZavelSettings Zavel;
    EditerSettings Editer;
    NtpSettings NTP;
    WindowPos Conf;
    WindowPos Find;
    WindowPos ThProperty;
    WindowPos BoardlistRefresh;
    WindowBounds MessBox;
    WindowBounds LogUtil;
    WindowBounds BoardInfoTop;
    WindowBounds ZavelCfg;
    ExtractSettings Extract;
    WindowPos GearConf;
    WindowPos BrocraList;
    SplitWindowBounds Arrange;
    WindowBounds DelFileList;
    WindowPos AutoRenew;
    WindowBounds DlgKakoStore;
    KeywordWindowSettings DlgKeyword;
    HtmlHintSettings HtmlHint;

    // Derived by LoadConfig.
    int StartWindowState = 0;  // 2 maximised, 0 normal
    FontSpec HintFont;
    std::string HintBackHtmlColor;
    std::string HintFontHtmlColor;
    FontSpec ThreadListFont{kDefaultFontName, 9, -12, 0, 128, SysColor::WindowText};
    FontSpec EditorFont;
    StringList ColWidthList;

    // Skin templates (filled by the skin loader) and the display worker's cells.
    SharedCell<std::string> SkinHeader, SkinRes, SkinNewRes, SkinFooter;
    SharedCell<bool> Std2chSkin{false};
    SharedCell<std::string> DateFormat;

    // Extraction criteria (never in Config.ini).
    SharedCell<std::string> ExtractName, ExtractMail, ExtractId, ExtractText, ExtractResList;
    SharedCell<int> ExtractMode{-1};
    SharedCell<bool> ExtractCaseSensitive{false};

    // Run-time state.
    bool WndNormal = false;
    bool StartupDone = false;
    TCh2Object* Ch2Obj = nullptr;
    SharedCell<int> GaugeColor{0};
    ThemeColorSet ThemeColors;
    // The feed patrol keeps its queue by feed URL in RssPatrol (rss/TThRssRound.h).
    std::string LastFindText;
    StringList CookieList;
    StringList GestureList;
};

extern SettingsBlock Cfg;

// Puts every cell back to its state before start-up and loading (tests).
void resetSettings();

// Reads Cfg.ConfPath + "Config.ini" into the cells; a missing file, section or
// key, or a value that is no number, gives the key's default. Passwords come
// from the SecretStore; one still found in the file is moved there. True when
// the file existed and was read.
bool LoadConfig();
// Writes every cell back, atomically; keys and sections it does not know stay.
// False when the file (or a password) could not be written; the old file is
// then left whole.
bool SaveConfig();

// What the windows do around loading and saving. The main window registers an
// implementation; without one LoadConfig and SaveConfig only touch the cells.
class SettingsWindowHost {
public:
    virtual ~SettingsWindowHost() = default;
    // Right after [Main] Form_* are read: apply them to the main window.
    virtual void applyMainWindowBounds() {}
    // After every cell is read: check marks, combo texts, the popup window's
    // background, and the proxy of the main window's own HTTP client.
    virtual void applyLoadedSettings() {}
    // Before writing: copy the live state into its cells (WndState, ShowMenu,
    // pane placement, the popup window's background).
    virtual void collectLiveSettings() {}
};
void setSettingsWindowHost(SettingsWindowHost* host);
SettingsWindowHost* settingsWindowHost();

// The cells a fetch worker reads, copied under the lock.
struct NetSettings {
    std::string UserAgent;
    std::string LoginSessionId;
    int TimeOut = 30;
    bool ProxyRead = false;
    bool ProxyWrite = false;
    std::string ProxyServ;
    int ProxyPort = 0;
    std::string ProxyUser;
    std::string ProxyPass;
    bool OnLine = true;
    bool LogSave = true;
    int DL_Count = 10;
    std::string BRSoundFN;
};
NetSettings netSettingsSnapshot();

struct HttpSettings;
// A client of the program's own: its User-Agent, the time-out of the
// settings, and the proxy when throughProxy (reads: ProxyRead, posts:
// ProxyWrite) and a proxy server is set.
HttpSettings httpSettingsOf(const NetSettings& net, bool throughProxy);

// The cells the display worker and the renderer read, copied under the lock.
struct RenderSettings {
    std::string SkinHeader, SkinRes, SkinNewRes, SkinFooter;
    bool Std2chSkin = false;
    std::string DateFormat;
    bool NoZavel = false;
    bool ZavelChain = false;
    int ZavelTypeChain = 0;
    int ChainLevel = 1;
    bool RangeAnchor = false;
    std::string ExtractName, ExtractMail, ExtractId, ExtractText, ExtractResList;
    int ExtractMode = -1;
    bool ExtractCaseSensitive = false;
    int HtmlWriteType = 0;
    int Scroll = 0;
    int MaxResShow = 0;
    int ImageThumbnailMax = 10;
};
RenderSettings renderSettingsSnapshot();

// The display worker's end: no extraction for the next display.
void resetExtraction();
