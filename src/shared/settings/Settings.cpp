/*
 * Ties the keys of Config.ini to the cells of one global settings block through a table, and loads
 * and saves them by walking it. LoadConfig goes through the rows in table order, so a row can rely
 * on values that earlier rows stored, both for its default and for the follow-up work in
 * afterRead. SaveConfig first lets the window host update the cells and then walks the same rows.
 * Password rows go to SecretStore instead of the file. The snapshot functions copy groups of
 * shared cells under one mutex, for use without holding it.
 */
#include "shared/settings/Settings.h"

#include "shared/files/SafePath.h"

#include "platform/net/HttpClient.h"

#include <climits>
#include <algorithm>
#include <filesystem>

#include "platform/files/IniFile.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "shared/text/ColorHelpers.h"
#include "shared/files/Skin.h"
#include "shared/settings/SettingsTable.h"

// The rows of configKeys() point into this object, so it is changed in place and its address stays
// the same for the whole run.
SettingsBlock Cfg;

// A local static is made at the first call, so the mutex is there even for code that runs before
// main. It is not recursive: a thread that holds it must not lock it again.
std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}

namespace {

// Null until a host is registered, and not owned. The calls through it test for null first, so
// settings load and save without a window too.
SettingsWindowHost* g_windowHost = nullptr;

// Used twice: as the default of the ImageExt row and again in afterRead when the file holds a
// blank value.
constexpr const char* kDefaultImageExt = ".jpg;.jpeg;.gif;.png;";
constexpr const char* kDefaultColWidth = "18,18,40,250,40,40,40,70,70,90,70,";
constexpr int kThreOddColor = 16116444;
constexpr int kThreEvenColor = 16777215;

// Rows of the table. The helpers keep each row on one line.
ConfigKey I(const char* s, const char* k, int* c, int def, DefaultBase base = DefaultBase::None) {
    // The fields are section, key, cell, default number, default text, base of the default, and
    // whether the row is a secret. The cell is a pointer, and its type later decides how the row
    // is read and written.
    return ConfigKey{s, k, c, def, "", base, false};
}
ConfigKey I(const char* s, const char* k, SharedCell<int>* c, int def) { return ConfigKey{s, k, c, def, "", DefaultBase::None, false}; }
ConfigKey I16(const char* s, const char* k, int16_t* c, int def) { return ConfigKey{s, k, c, def, "", DefaultBase::None, false}; }
// A bool default is kept as 1 or 0 in the number field, and readKey turns it back by comparing
// with zero.
ConfigKey B(const char* s, const char* k, bool* c, bool def) { return ConfigKey{s, k, c, def ? 1 : 0, "", DefaultBase::None, false}; }
ConfigKey B(const char* s, const char* k, SharedCell<bool>* c, bool def) {
    return ConfigKey{s, k, c, def ? 1 : 0, "", DefaultBase::None, false};
}
ConfigKey T(const char* s, const char* k, std::string* c, const char* def, DefaultBase base = DefaultBase::None) {
    return ConfigKey{s, k, c, 0, def, base, false};
}
ConfigKey T(const char* s, const char* k, SharedCell<std::string>* c, const char* def) {
    return ConfigKey{s, k, c, 0, def, DefaultBase::None, false};
}
// Secret rows carry no default: readSecret leaves the cell empty when neither the file nor the
// store has a value.
ConfigKey P(const char* s, const char* k, std::string* c) { return ConfigKey{s, k, c, 0, "", DefaultBase::None, true}; }
ConfigKey P(const char* s, const char* k, SharedCell<std::string>* c) {
    return ConfigKey{s, k, c, 0, "", DefaultBase::None, true};
}
// The default is an offset from the main window, added when the row is read and not when the table
// is built. With the main window's Form_Top at 40, an offset of 200 gives 240.
ConfigKey TopKey(const char* s, int* c, int offset) { return I(s, "Form_Top", c, offset, DefaultBase::MainTop); }
ConfigKey LeftKey(const char* s, int* c, int offset) { return I(s, "Form_Left", c, offset, DefaultBase::MainLeft); }

// isD swaps the defaults of Show and Out and gives the pane a rectangle placed relative to the
// main window. Opposite sides share a base, so the default size does not depend on where that
// window stands: 404 - 100 is 304 high and 340 - 100 is 240 wide.
void addPlacement(std::vector<ConfigKey>& t, const char* s, PanePlacement& p, bool isD) {
    t.push_back(B(s, "Show", &p.Show, !isD));
    t.push_back(B(s, "Out", &p.Out, isD));
    if (isD) {
        t.push_back(I(s, "Top", &p.Top, 100, DefaultBase::MainTop));
        t.push_back(I(s, "Left", &p.Left, 100, DefaultBase::MainLeft));
        t.push_back(I(s, "Bottom", &p.Bottom, 404, DefaultBase::MainTop));
        t.push_back(I(s, "Right", &p.Right, 340, DefaultBase::MainLeft));
    } else {
        t.push_back(I(s, "Top", &p.Top, 1));
        t.push_back(I(s, "Left", &p.Left, 1));
        t.push_back(I(s, "Bottom", &p.Bottom, 1));
        t.push_back(I(s, "Right", &p.Right, 1));
    }
}

// One offset serves both directions, so a window defaults to a place on the diagonal from the main
// window's corner.
void addPos(std::vector<ConfigKey>& t, const char* s, WindowPos& w, int offset) {
    t.push_back(TopKey(s, &w.Form_Top, offset));
    t.push_back(LeftKey(s, &w.Form_Left, offset));
}
// Only the place is relative to the main window; width and height are plain numbers.
void addBounds(std::vector<ConfigKey>& t, const char* s, WindowBounds& w, int offset, int width, int height) {
    addPos(t, s, w, offset);
    t.push_back(I(s, "Form_Width", &w.Form_Width, width));
    t.push_back(I(s, "Form_Height", &w.Form_Height, height));
}

// Stores addresses of members of c, so c must outlive the table and stay where it is. The order of
// the rows is part of the logic, because LoadConfig reads them in this order and some defaults and
// follow-up steps use cells filled by earlier rows.
std::vector<ConfigKey> buildTable(SettingsBlock& c) {
    std::vector<ConfigKey> t;
    t.reserve(400);
    auto& m = c.Main;
    const char* s = "Main";
    // Form_* and WndState first: later defaults depend on them.
    t.push_back(I(s, "Form_Top", &m.Form_Top, 0));
    t.push_back(I(s, "Form_Left", &m.Form_Left, 0));
    t.push_back(I(s, "Form_Width", &m.Form_Width, 750));
    // Has to come after the other three numbers: afterRead hands the bounds to the window host as
    // soon as this row is read.
    t.push_back(I(s, "Form_Height", &m.Form_Height, 550));
    t.push_back(I(s, "WndState", &m.WndState, 0));
    t.push_back(I(s, "Tray", &m.Tray, 0));
    t.push_back(B(s, "StartTabRestore", &m.StartTabRestore, false));
    t.push_back(B(s, "StartTabRestoreBsc", &m.StartTabRestoreBsc, false));
    t.push_back(I(s, "StartBBSModeA", &m.StartBBSModeA, 0));
    t.push_back(I(s, "StartBBS", &m.StartBBS, 0));
    t.push_back(I(s, "KeyPane", &m.KeyPane, 0));
    t.push_back(B(s, "AutoUpdate", &m.AutoUpdate, false));
    t.push_back(T(s, "UpdateInfoUrl", &m.UpdateInfoUrl, ""));
    t.push_back(B(s, "PlugIn", &m.PlugIn, false));
    t.push_back(B(s, "Infomation", &m.Infomation, true));
    t.push_back(B(s, "ShowMenu", &m.ShowMenu, true));
    t.push_back(T(s, "AviFile", &m.AviFile, ""));
    t.push_back(B(s, "DockFixed", &m.DockFixed, false));
    t.push_back(B(s, "WheelTabChange", &m.WheelTabChange, true));
    t.push_back(B(s, "MouseGestureMode", &m.MouseGestureMode, true));
    t.push_back(I(s, "MouseScale", &m.MouseScale, 30));
    t.push_back(B(s, "OnLine", &m.OnLine, true));
    t.push_back(B(s, "LogSave", &m.LogSave, true));
    t.push_back(I(s, "TimeOut", &m.TimeOut, 30));
    t.push_back(B(s, "PingCheck", &m.PingCheck, false));
    t.push_back(I(s, "PingTimeOut", &m.PingTimeOut, 5000));
    t.push_back(I(s, "RssRoundCount", &m.RssRoundCount, 3));
    t.push_back(T(s, "ExecBrowser", &m.ExecBrowser, ""));
    t.push_back(B(s, "ZavelBrowser", &m.ZavelBrowser, false));
    t.push_back(T(s, "ExecBrowserRSS", &m.ExecBrowserRSS, ""));
    t.push_back(B(s, "ZavelBrowserRSS", &m.ZavelBrowserRSS, false));
    t.push_back(B(s, "NewTabOpenRSS", &m.NewTabOpenRSS, true));
    t.push_back(I(s, "Google", &m.Google, 0));
    t.push_back(T(s, "BroCraURL", &m.BroCraURL, ""));
    t.push_back(T(s, "Editer", &m.Editer, ""));
    t.push_back(T(s, "BRSoundFN", &m.BRSoundFN, ""));
    t.push_back(T(s, "RenewSoundFN", &m.RenewSoundFN, ""));
    t.push_back(I(s, "RenewActive", &m.RenewActive, 1));
    t.push_back(I(s, "KakikomiSave", &m.KakikomiSave, 0));
    t.push_back(P(s, "KakikomiPass", &m.KakikomiPass));
    t.push_back(B(s, "TimeDiffMinus", &m.TimeDiffMinus, false));
    t.push_back(I(s, "TimeDiffHour", &m.TimeDiffHour, 0));
    t.push_back(I(s, "TimeDiffMinute", &m.TimeDiffMinute, 0));
    t.push_back(I(s, "MobileType", &m.MobileType, 0));
    t.push_back(T(s, "MobileMail", &m.MobileMail, ""));
    t.push_back(T(s, "MobileSMTP", &m.MobileSMTP, ""));
    t.push_back(I(s, "MobilePort", &m.MobilePort, 25));
    t.push_back(T(s, "MobileFrom", &m.MobileFrom, ""));
    t.push_back(B(s, "MobileLogin", &m.MobileLogin, false));
    t.push_back(T(s, "MobileName", &m.MobileName, ""));
    t.push_back(P(s, "MobilePass", &m.MobilePass));
    t.push_back(T(s, "InfoTime", &m.InfoTime, "00000000000000"));
    t.push_back(I(s, "AutoUpdate_Top", &m.AutoUpdate_Top, 100, DefaultBase::MainTop));
    t.push_back(I(s, "AutoUpdate_Left", &m.AutoUpdate_Left, 100, DefaultBase::MainLeft));
    t.push_back(I(s, "AutoUpdate_Width", &m.AutoUpdate_Width, 368));
    // The default adds Cfg.CaptionHeight, which InitAppEnvironment sets to the title bar's height
    // less 19. A bar of 24 pixels gives 290 + 5 = 295.
    t.push_back(I(s, "AutoUpdate_Height", &m.AutoUpdate_Height, 290, DefaultBase::CaptionHeight));

    auto& a = c.Frm_A;
    s = "Frm_A";
    addPlacement(t, s, a, false);
    t.push_back(B(s, "OneOpen", &a.OneOpen, false));
    t.push_back(I(s, "MouseAct", &a.MouseAct, 1));
    t.push_back(B(s, "TreeLink", &a.TreeLink, true));
    t.push_back(I(s, "BarAAlign", &a.BarAAlign, 1));
    t.push_back(B(s, "ShowTabCaption", &a.ShowTabCaption, true));
    t.push_back(B(s, "TabMultiLine", &a.TabMultiLine, true));
    t.push_back(I(s, "BkColor_A", &a.BkColor_A, SysColor::Window));

    auto& b = c.Frm_B;
    // The font's cells stand outside Frm_B in the settings block, though their keys share its
    // section in the file.
    auto& lf = c.ThreadListFont;
    s = "Frm_B";
    addPlacement(t, s, b, false);
    t.push_back(B(s, "ShowStockList", &b.ShowStockList, false));
    t.push_back(B(s, "ShowFindList", &b.ShowFindList, false));
    t.push_back(I(s, "MaxThreadShow", &b.MaxThreadShow, 0));
    t.push_back(I(s, "MouseAct", &b.MouseAct, 1));
    t.push_back(B(s, "NewTabOpen", &b.NewTabOpen, false));
    t.push_back(B(s, "TabAutoSize", &b.TabAutoSize, true));
    t.push_back(I(s, "Sort", &b.Sort, 1));
    t.push_back(B(s, "ShowOldThread", &b.ShowOldThread, true));
    t.push_back(B(s, "ShowOldThreadNoStore", &b.ShowOldThreadNoStore, false));
    t.push_back(I(s, "ThreOddColor", &b.ThreOddColor, kThreOddColor));
    t.push_back(I(s, "ThreEvenColor", &b.ThreEvenColor, kThreEvenColor));
    t.push_back(B(s, "TabMultiLine", &b.TabMultiLine, true));
    t.push_back(I(s, "BarBAlign", &b.BarBAlign, 1));
    t.push_back(T(s, "Font_N", &lf.Name, kDefaultFontName));
    t.push_back(I(s, "Font_S", &lf.Size, 9));
    t.push_back(I(s, "Font_H", &lf.Height, -12));
    t.push_back(I(s, "Font_P", &lf.Pitch, 0));
    t.push_back(I(s, "Font_C", &lf.Charset, 128));
    t.push_back(I(s, "Font_Cl", &lf.Color, SysColor::WindowText));
    t.push_back(B(s, "Font_B", &lf.Bold, false));
    t.push_back(B(s, "Font_I", &lf.Italic, false));
    t.push_back(B(s, "TabPos", &b.TabPos, false));
    t.push_back(I(s, "TabStyle", &b.TabStyle, 2));
    // Written out in full because the helpers above take no list cell.
    t.push_back(ConfigKey{s, "ColWidth", &c.ColWidthList, 0, kDefaultColWidth, DefaultBase::None, false});
    t.push_back(B(s, "FindMode", &b.FindMode, false));

    auto& fc = c.Frm_C;
    auto& hf = c.HintFont;
    s = "Frm_C";
    addPlacement(t, s, fc, false);
    t.push_back(I(s, "MemoWidth", &fc.MemoWidth, 150));
    t.push_back(I(s, "ThumbnailListWidth", &fc.ThumbnailListWidth, 170));
    t.push_back(B(s, "NewTabOpen", &fc.NewTabOpen, false));
    t.push_back(B(s, "SelTextMenu", &fc.SelTextMenu, true));
    t.push_back(B(s, "LastTabInfo", &fc.LastTabInfo, true));
    t.push_back(B(s, "TabMultiLine", &fc.TabMultiLine, true));
    t.push_back(I(s, "BarCAlign", &fc.BarCAlign, 1));
    t.push_back(B(s, "TabAutoSize", &fc.TabAutoSize, true));
    t.push_back(B(s, "TabPos", &fc.TabPos, false));
    t.push_back(I(s, "TabStyle", &fc.TabStyle, 2));
    t.push_back(I(s, "MaxResShow", &fc.MaxResShow, 0));
    t.push_back(I(s, "Scroll", &fc.Scroll, 0));
    t.push_back(I(s, "HtmlWriteType", &fc.HtmlWriteType, 0));
    t.push_back(I(s, "MailerBoot", &fc.MailerBoot, 0));
    t.push_back(I(s, "DL_Count", &fc.DL_Count, 10));
    t.push_back(I16(s, "MaxLogSize", &fc.MaxLogSize, 0));
    t.push_back(B(s, "LogDeleteCheck", &fc.LogDeleteCheck, false));
    t.push_back(B(s, "ImagePopup", &fc.ImagePopup, true));
    t.push_back(B(s, "ImageThumbnail", &fc.ImageThumbnail, false));
    t.push_back(I(s, "ImageThumbnailMax", &fc.ImageThumbnailMax, 10));
    t.push_back(I(s, "ImageSameNameSave", &fc.ImageSameNameSave, 1));
    // The empty text is not what a missing key yields: with the ExePath base, defaultText returns
    // the data root instead.
    t.push_back(T(s, "ImageSavePath", &fc.ImageSavePath, "", DefaultBase::ExePath));
    t.push_back(I(s, "ThumlistImageWidth", &fc.ThumlistImageWidth, 100));
    t.push_back(B(s, "IEHint", &fc.IEHint, true));
    t.push_back(T(s, "HintFont_N", &hf.Name, kDefaultFontName));
    t.push_back(I(s, "HintFont_S", &hf.Size, 9));
    t.push_back(I(s, "HintFont_H", &hf.Height, -12));
    t.push_back(I(s, "HintFont_P", &hf.Pitch, 0));
    t.push_back(I(s, "HintFont_C", &hf.Charset, 128));
    t.push_back(I(s, "HintFont_Cl", &hf.Color, 0));
    t.push_back(B(s, "HintFont_B", &hf.Bold, false));
    t.push_back(B(s, "HintFont_I", &hf.Italic, false));
    // Has to follow HintFont_Cl: when this row is read, afterRead derives the HTML forms of both
    // the background and the font colour, and the font colour must be in place by then.
    t.push_back(I(s, "HintBack_Cl", &fc.HintBack_Cl, 14811135));
    t.push_back(I(s, "HintVertical", &fc.HintVertical, 0));
    t.push_back(I(s, "HintHorizon", &fc.HintHorizon, 0));

    auto& d = c.Frm_D;
    s = "Frm_D";
    addPlacement(t, s, d, true);
    t.push_back(I(s, "MouseAct", &d.MouseAct, 1));
    t.push_back(I(s, "BkColor", &d.BkColor, SysColor::Window));
    t.push_back(B(s, "MultiMode", &d.MultiMode, true));
    t.push_back(B(s, "NoSmall", &d.NoSmall, false));
    t.push_back(B(s, "Auto", &d.Auto, true));
    t.push_back(T(s, "List", &d.List, "BoardBookMark.txt"));

    t.push_back(T("Theme", "ThemeName", &c.Theme.ThemeName, ""));
    // LoadSkin runs as soon as this row is read, before the TitleSkin row takes its value from the
    // file.
    t.push_back(T("Skin", "SelSkin", &c.Skin.SelSkin, ""));
    t.push_back(T("Skin", "TitleSkin", &c.Skin.TitleSkin, "Title.html"));

    auto& p = c.Proxy;
    s = "Proxy";
    t.push_back(B(s, "ProxyWrite", &p.ProxyWrite, false));
    t.push_back(B(s, "ProxyRead", &p.ProxyRead, false));
    t.push_back(T(s, "ProxyServ", &p.ProxyServ, ""));
    t.push_back(I(s, "ProxyPort", &p.ProxyPort, 0));
    t.push_back(T(s, "ProxyUser", &p.ProxyUser, ""));
    t.push_back(P(s, "ProxyPass", &p.ProxyPass));

    auto& z = c.Zavel;
    s = "Zavel";
    t.push_back(B(s, "NoZavel", &z.NoZavel, false));
    t.push_back(B(s, "ZavelChain", &z.ZavelChain, false));
    t.push_back(I(s, "ZavelTypeChain", &z.ZavelTypeChain, 0));
    t.push_back(I(s, "ChainLevel", &z.ChainLevel, 1));
    t.push_back(B(s, "RangeAnchor", &z.RangeAnchor, false));

    auto& e = c.Editer;
    auto& ef = c.EditorFont;
    s = "Editer";
    t.push_back(TopKey(s, &e.Form_Top, 200));
    t.push_back(LeftKey(s, &e.Form_Left, 200));
    t.push_back(I(s, "Form_Width", &e.Form_Width, 490));
    t.push_back(I(s, "Form_Height", &e.Form_Height, 400));
    t.push_back(T(s, "Font_N", &ef.Name, kDefaultFontName));
    t.push_back(I(s, "Font_S", &ef.Size, 9));
    t.push_back(I(s, "Font_H", &ef.Height, -12));
    t.push_back(I(s, "Font_P", &ef.Pitch, 0));
    t.push_back(I(s, "Font_C", &ef.Charset, 128));
    t.push_back(B(s, "Ime_Jp", &e.Ime_Jp, true));
    t.push_back(B(s, "NameSave", &e.NameSave, true));
    t.push_back(B(s, "PreView", &e.PreView, true));
    t.push_back(B(s, "ChkSpace", &e.ChkSpace, false));
    t.push_back(I(s, "PreViewHeight", &e.PreViewHeight, 100));
    t.push_back(I(s, "ReplyHeight", &e.ReplyHeight, 100));
    t.push_back(T(s, "Name", &e.Name, ""));
    t.push_back(T(s, "Mail", &e.Mail, ""));
    t.push_back(T(s, "Editer", &e.Editer, ""));
    t.push_back(T(s, "RpMark", &e.RpMark, ">"));
    t.push_back(I(s, "TripFigure", &e.TripFigure, 10));

    t.push_back(T("NTP", "Server", &c.NTP.Server, "pool.ntp.org"));
    t.push_back(T("NTP", "Sound", &c.NTP.Sound, ""));

    addPos(t, "Conf", c.Conf, 100);
    addPos(t, "Find", c.Find, 200);
    addPos(t, "ThProperty", c.ThProperty, 200);
    addPos(t, "BoardlistRefresh", c.BoardlistRefresh, 100);
    addBounds(t, "MessBox", c.MessBox, 200, 320, 180);
    addBounds(t, "LogUtil", c.LogUtil, 200, 558, 400);
    addBounds(t, "BoardInfoTop", c.BoardInfoTop, 200, 450, 250);
    addBounds(t, "ZavelCfg", c.ZavelCfg, 200, 425, 350);
    // The two offsets differ here, 300 down and 400 across, so addPos does not fit.
    t.push_back(TopKey("Extract", &c.Extract.Form_Top, 300));
    t.push_back(LeftKey("Extract", &c.Extract.Form_Left, 400));
    t.push_back(B("Extract", "RegMode", &c.Extract.RegMode, false));
    addPos(t, "GearConf", c.GearConf, 200);
    addPos(t, "BrocraList", c.BrocraList, 200);
    addBounds(t, "Arrange", c.Arrange, 100, 450, 400);
    t.push_back(I("Arrange", "Form_Split", &c.Arrange.Form_Split, 215));
    addBounds(t, "DelFileList", c.DelFileList, 100, 410, 250);
    addPos(t, "AutoRenew", c.AutoRenew, 200);
    addBounds(t, "DlgKakoStore", c.DlgKakoStore, 100, 210, 350);
    addBounds(t, "DlgKeyword", c.DlgKeyword, 100, 450, 250);
    t.push_back(I("DlgKeyword", "Form_Split", &c.DlgKeyword.Form_Split, 34));
    // The related-keyword window's two outside services: none unless named.
    t.push_back(T("DlgKeyword", "KeywordURL", &c.DlgKeyword.KeywordURL, ""));
    t.push_back(T("DlgKeyword", "SearchURL", &c.DlgKeyword.SearchURL, ""));

    auto& h = c.HtmlHint;
    s = "HtmlHint";
    t.push_back(I(s, "Form_Top", &h.Form_Top, 0));
    t.push_back(I(s, "Form_Left", &h.Form_Left, 0));
    t.push_back(I(s, "Form_Width", &h.Form_Width, 350));
    t.push_back(I(s, "Form_Height", &h.Form_Height, 250));
    // The "_L" keys hold a second set of bounds; isPixelKey drops the suffix, so they are limited
    // like the first set.
    t.push_back(I(s, "Form_Top_L", &h.Form_Top_L, 0));
    t.push_back(I(s, "Form_Left_L", &h.Form_Left_L, 0));
    t.push_back(I(s, "Form_Width_L", &h.Form_Width_L, 350));
    t.push_back(I(s, "Form_Height_L", &h.Form_Height_L, 250));
    t.push_back(B(s, "NoClose", &h.NoClose, false));
    t.push_back(I(s, "Image_Width_S", &h.Image_Width_S, 150));
    t.push_back(I(s, "Image_Width_L", &h.Image_Width_L, 0));
    t.push_back(B(s, "HtmlHintAutoWidth", &h.HtmlHintAutoWidth, false));
    t.push_back(T(s, "ImageExt", &h.ImageExt, kDefaultImageExt));
    t.push_back(B(s, "SmallImage", &h.SmallImage, true));
    return t;
}

// Works from what Cfg holds at the moment of the call, so the rows for the main window's place
// must have been read before a row that builds on them. Those places come out of readNumber within
// kMaxPixels, which keeps the sums here far from overflow.
int defaultNumber(const ConfigKey& k) {
    switch (k.base) {
    case DefaultBase::MainTop: return Cfg.Main.Form_Top + k.defNumber;
    case DefaultBase::MainLeft: return Cfg.Main.Form_Left + k.defNumber;
    case DefaultBase::CaptionHeight: return Cfg.CaptionHeight + k.defNumber;
    default: return k.defNumber;
    }
}

std::string defaultText(const ConfigKey& k) {
    // The cells keep Shift_JIS text; the data root is a name on disk.
    if (k.base == DefaultBase::ExePath) return diskNameToSjis(Cfg.ExePath);
    return k.defText;
}

// The views compare the text, where == on the plain pointers would compare addresses. Both parts
// are needed, since a key such as MouseAct appears in several sections, and the spelling must
// match the table's exactly.
bool sameKey(const ConfigKey& k, const char* section, const char* key) {
    return std::string_view(k.section) == section && std::string_view(k.key) == key;
}

// Places and sizes in pixels: a hand-edited or spoiled file may hold any
// 32-bit number, and sums such as Left + 100 or Right - Left would overflow.
// No screen comes near this bound.
constexpr int kMaxPixels = 100000;

// Goes by the end of the key's name. "Image_Width_S" loses "_S" and then ends in "Width", so it
// counts; "Font_S" becomes "Font" and does not, nor does "Form_Split". A new row for a place or
// size is limited only if its name ends in one of these words. ColWidth ends like one too, but it
// is a list and never comes to readNumber.
bool isPixelKey(const ConfigKey& k) {
    std::string_view key = k.key;
    for (std::string_view tail : {"_L", "_S"})
        if (key.size() > tail.size() && key.substr(key.size() - tail.size()) == tail) key.remove_suffix(tail.size());
    for (std::string_view end : {"Top", "Left", "Bottom", "Right", "Width", "Height", "Vertical", "Horizon"})
        if (key.size() >= end.size() && key.substr(key.size() - end.size()) == end) return true;
    return false;
}

// A pixel value of 5000000 in the file becomes 100000, and one of -5000000 becomes -100000. A
// default may lie slightly beyond the bound, as with a main window at 100000 and an offset of 200,
// and it is kept as 100200. Other numbers pass through unlimited.
int readNumber(const IniFile& ini, const ConfigKey& k, int defN) {
    const int v = ini.readInteger(k.section, k.key, defN);
    // A default taken from a place already bounded stays as it is.
    return isPixelKey(k) && v != defN ? std::clamp(v, -kMaxPixels, kMaxPixels) : v;
}

// The type of the cell pointer picks the branch at compile time. There is no final else, so a cell
// type added to the table without a branch here still compiles, but its rows are never read.
void readKey(const IniFile& ini, const ConfigKey& k) {
    const int defN = defaultNumber(k);
    std::visit(
        [&](auto* cell) {
            using P = std::decay_t<decltype(cell)>;
            if constexpr (std::is_same_v<P, int*>) {
                *cell = readNumber(ini, k, defN);
            } else if constexpr (std::is_same_v<P, SharedCell<int>*>) {
                cell->set(readNumber(ini, k, defN));
            } else if constexpr (std::is_same_v<P, bool*>) {
                *cell = ini.readBool(k.section, k.key, defN != 0);
            } else if constexpr (std::is_same_v<P, SharedCell<bool>*>) {
                cell->set(ini.readBool(k.section, k.key, defN != 0));
            } else if constexpr (std::is_same_v<P, int16_t*>) {
                // A number that does not fit the 16-bit cell is as bad as no number.
                int v = ini.readInteger(k.section, k.key, defN);
                *cell = static_cast<int16_t>((v < INT16_MIN || v > INT16_MAX) ? defN : v);
            } else if constexpr (std::is_same_v<P, std::string*>) {
                *cell = ini.readString(k.section, k.key, defaultText(k));
            } else if constexpr (std::is_same_v<P, SharedCell<std::string>*>) {
                cell->set(ini.readString(k.section, k.key, defaultText(k)));
            } else if constexpr (std::is_same_v<P, StringList*>) {
                // Adds a line and does not replace the list, so loading a second time leaves the
                // earlier line in place. configCellText takes the last line, which is the one read
                // most recently.
                cell->add(ini.readString(k.section, k.key, defaultText(k)));
            }
        },
        k.cell);
}

// Writes the cell's present value even when it came from a default. A place that was derived from
// the main window, such as 40 + 200, is therefore saved as 240 and no longer follows that window
// at the next load.
void writeKey(IniFile& ini, const ConfigKey& k) {
    ini.writeString(k.section, k.key, configCellText(k));
}

// Passwords: the SecretStore holds them; an old file that still holds one is
// read once, and the value is moved into the store at once. The key leaves the
// file at the next save that has the store in step.
void setSecretCell(const ConfigKey& k, const std::string& v) {
    // Only the two text cell types can hold a secret; for another type neither branch applies and
    // the value is dropped.
    if (auto* p = std::get_if<std::string*>(&k.cell)) **p = v;
    else if (auto* sp = std::get_if<SharedCell<std::string>*>(&k.cell)) (*sp)->set(v);
}

void readSecret(const IniFile& ini, const ConfigKey& k) {
    const std::string name = configSecretName(k);
    // A password that stands in the file wins over the stored one. An empty value counts as no
    // password in the file, and the store is asked instead.
    std::string fromFile = ini.valueExists(k.section, k.key) ? ini.readString(k.section, k.key, "") : std::string();
    if (!fromFile.empty()) {
        setSecretCell(k, fromFile);
        std::string stored;
        // Stores only what is missing or different. The result is not checked because the key is
        // still in the file: the next load finds it again, and writeSecret also tries again at the
        // next save.
        if (!SecretStore::load(name, stored) || stored != fromFile) SecretStore::store(name, fromFile);
        return;
    }
    std::string stored;
    // When the store gives nothing the cell is emptied, so no password from an earlier load stays
    // in it.
    setSecretCell(k, SecretStore::load(name, stored) ? stored : std::string());
}

// Brings the store in step with the cell. On success the key is taken out of
// the file; on failure the file keeps what it had (no new clear text is written).
bool writeSecret(IniFile& ini, const ConfigKey& k) {
    const std::string name = configSecretName(k);
    const std::string value = configCellText(k);
    std::string stored;
    const bool has = SecretStore::load(name, stored);
    bool ok = true;
    // An empty cell means that no password is wanted, so a stored one is erased. With nothing
    // stored there is nothing to do, and that counts as success.
    if (value.empty()) {
        if (has) ok = SecretStore::erase(name);
    } else if (!has || stored != value) {
        ok = SecretStore::store(name, value);
    }
    // Comes last, because after a failed store the copy in the file may be the only one left.
    if (ok) ini.deleteKey(k.section, k.key);
    return ok;
}

// The rules of single keys that go beyond storing the value.
void afterRead(const ConfigKey& k) {
    if (sameKey(k, "Main", "Form_Height")) {
        if (g_windowHost) g_windowHost->applyMainWindowBounds();
    } else if (sameKey(k, "Main", "WndState")) {
        // Every state other than 0 starts the window with 2, so the 1 that SaveConfig writes comes
        // back as 2.
        Cfg.StartWindowState = Cfg.Main.WndState != 0 ? 2 : 0;
        Cfg.WndNormal = true;
    } else if (sameKey(k, "Skin", "SelSkin")) {
        // The skin loader may change the name (an unusable one loads nothing).
        LoadSkin(Cfg.Skin.SelSkin);
    } else if (sameKey(k, "Frm_C", "MemoWidth")) {
        // Raises a width that is too small, for example 90 to 150. readNumber has already limited
        // the upper end, so the cell finishes between 150 and 100000.
        if (Cfg.Frm_C.MemoWidth < 150) Cfg.Frm_C.MemoWidth = 150;
    } else if (sameKey(k, "Frm_C", "ThumbnailListWidth")) {
        if (Cfg.Frm_C.ThumbnailListWidth < 150) Cfg.Frm_C.ThumbnailListWidth = 150;
    } else if (sameKey(k, "HtmlHint", "ImageExt")) {
        // A value made of nothing but spaces and tabs is treated like a missing one and gives way
        // to the default list.
        Cfg.HtmlHint.ImageExt = std::string(trimSpacesAndTabs(Cfg.HtmlHint.ImageExt));
        if (Cfg.HtmlHint.ImageExt.empty()) Cfg.HtmlHint.ImageExt = kDefaultImageExt;
    } else if (sameKey(k, "Frm_C", "HintBack_Cl")) {
        Cfg.HintBackHtmlColor = ColorToHtml(Cfg.Frm_C.HintBack_Cl);
        Cfg.HintFontHtmlColor = ColorToHtml(Cfg.HintFont.Color);
    }
}

}  // namespace

// Built at the first call and then shared by loading, saving and other callers. The rows hold
// pointers, so their cells always show the current state of Cfg.
const std::vector<ConfigKey>& configKeys() {
    static const std::vector<ConfigKey> table = buildTable(Cfg);
    return table;
}

// Gives the text that writeKey puts in the file and that writeSecret compares with the store. The
// lambda names its return type because std::visit needs the same type from each branch, while the
// bool branches would otherwise return a plain character pointer. Any type not named falls into
// the list branch.
std::string configCellText(const ConfigKey& k) {
    return std::visit(
        [&](auto* cell) -> std::string {
            using P = std::decay_t<decltype(cell)>;
            if constexpr (std::is_same_v<P, int*> || std::is_same_v<P, int16_t*>) {
                return std::to_string(*cell);
            } else if constexpr (std::is_same_v<P, SharedCell<int>*>) {
                return std::to_string(cell->get());
            } else if constexpr (std::is_same_v<P, bool*>) {
                return *cell ? "1" : "0";
            } else if constexpr (std::is_same_v<P, SharedCell<bool>*>) {
                return cell->get() ? "1" : "0";
            } else if constexpr (std::is_same_v<P, std::string*>) {
                return *cell;
            } else if constexpr (std::is_same_v<P, SharedCell<std::string>*>) {
                return cell->get();
            } else {
                // ColWidth: the list's last line; an empty list writes the default.
                return cell->empty() ? std::string(k.defText) : (*cell)[cell->count() - 1];
            }
        },
        k.cell);
}

// Text cells are sorted out first, since their default number is 0 and would come out as "0". For
// rows based on the main window the answer changes with that window: the Form_Left of Extract is
// always 400 more than the current Main value. A bool row gives "1" or "0".
std::string configDefaultText(const ConfigKey& k) {
    if (std::holds_alternative<std::string*>(k.cell) || std::holds_alternative<SharedCell<std::string>*>(k.cell) ||
        std::holds_alternative<StringList*>(k.cell))
        return defaultText(k);
    return std::to_string(defaultNumber(k));
}

// For the proxy password this gives "Config.Proxy.ProxyPass". The name is the only link to the
// stored value, so renaming a section or key of a secret row leaves a password saved earlier out
// of reach.
std::string configSecretName(const ConfigKey& k) { return std::string("Config.") + k.section + "." + k.key; }

// The caller keeps ownership and has to pass nullptr before the host goes away, because later
// loads and saves call through this pointer.
void setSettingsWindowHost(SettingsWindowHost* host) { g_windowHost = host; }
SettingsWindowHost* settingsWindowHost() { return g_windowHost; }

// Assigns into the same object, so the pointers in the table stay valid. The cells get the values
// of a fresh block, not the defaults of the table, which arrive with the next LoadConfig. The
// folder paths are reset too, so InitAppEnvironment has to run again before that.
void resetSettings() { Cfg = SettingsBlock(); }

namespace {
constexpr const char* kOldBroCraPlaceholder = "http://www.example.com/index.php?site=";
}  // namespace

// Needs Cfg.ConfPath, which InitAppEnvironment sets with its final slash. The result tells only
// whether the file was loaded: the rows are walked either way, and a key that is not found takes
// its default.
bool LoadConfig() {
    IniFile ini(Cfg.ConfPath + "Config.ini");
    Cfg.WndNormal = false;
    for (const ConfigKey& k : configKeys()) {
        if (k.secret) readSecret(ini, k);
        else readKey(ini, k);
        // Runs before the next row is read, so the order of the table decides which cells the
        // follow-up step can count on.
        afterRead(k);
    }
    // Older settings files hold the placeholder that once stood as the
    // default: it names no checking service, so it counts as none set.
    if (Cfg.Main.BroCraURL == kOldBroCraPlaceholder) Cfg.Main.BroCraURL.clear();
    // Called once at the end, when the cells have been corrected and the placeholder is gone.
    if (g_windowHost) g_windowHost->applyLoadedSettings();
    return ini.loaded();
}

bool SaveConfig() {
    // Comes before the loop so that what the host puts into the cells is part of this save.
    if (g_windowHost) g_windowHost->collectLiveSettings();
    const std::string path = Cfg.ConfPath + "Config.ini";
    // Starts from the present contents of the file and overwrites the keys one by one, so entries
    // that the table does not know are kept.
    IniFile ini(path);
    // A file that is there but could not be read is not replaced by one that
    // lacks what it held.
    std::error_code ec;
    // A missing file is no obstacle, and the save then starts from an empty one. Leaving at this
    // point also leaves the stored passwords untouched. The overload with an error code is used
    // because it does not throw.
    if (!ini.loaded() && std::filesystem::exists(path, ec)) return false;
    bool secretsOk = true;
    for (const ConfigKey& k : configKeys()) {
        if (k.secret) {
            // A password that could not be stored does not stop the loop: the other settings are
            // still saved, and the failure shows in the result.
            if (!writeSecret(ini, k)) secretsOk = false;
        } else if (sameKey(k, "Main", "WndState")) {
            // Reduces the state to 0 or 1, so a state of 2 is written as 1.
            ini.writeInteger(k.section, k.key, Cfg.Main.WndState != 0 ? 1 : 0);
        } else {
            writeKey(ini, k);
        }
    }
    const bool written = ini.updateFile();
    // False can also mean that the file was written but a password was not stored, so a caller
    // must not take it as proof that nothing was saved.
    return written && secretsOk;
}

namespace {
// The RSS list borrows the two line colours of the thread list, read from the cells at the time of
// the call, so the settings must be loaded first. With forTheme the active tab fonts become 0 and
// the RSS top line takes the odd colour; without it those fields keep the values ThemeColorSet
// starts with.
ThemeColorSet themeDefaults(bool forTheme) {
    ThemeColorSet t;
    const int odd = Cfg.Frm_B.ThreOddColor;
    const int even = Cfg.Frm_B.ThreEvenColor;
    t.FormB.LineOddColor = odd;
    t.FormB.LineEvenColor = even;
    t.RSS.LineOddColor = odd;
    t.RSS.LineEvenColor = even;
    if (forTheme) {
        t.FormA.TabFontColorActive = 0;
        t.FormB.TabFontColorActive = 0;
        t.FormC.TabFontColorActive = 0;
        t.RSS.LineTopColor = odd;
    }
    return t;
}
}  // namespace

ThemeColorSet defaultLookThemeColors() { return themeDefaults(false); }
ThemeColorSet themeFallbackColors() { return themeDefaults(true); }

// Works only on the copy it is given, normally from netSettingsSnapshot, and so needs no lock.
HttpSettings httpSettingsOf(const NetSettings& net, bool throughProxy) {
    HttpSettings s;
    s.userAgent = net.UserAgent;
    // A proxy without a host name counts as none, even when the caller asks for one; port, user
    // and password are then left out as well.
    if (throughProxy && !net.ProxyServ.empty()) {
        s.proxyHost = net.ProxyServ;
        s.proxyPort = net.ProxyPort;
        s.proxyUser = net.ProxyUser;
        s.proxyPassword = net.ProxyPass;
    }
    // TimeOut is in seconds: the default of 30 gives 30000 milliseconds for connecting and the
    // same for reading.
    s.connectTimeoutMs = net.TimeOut * 1000;
    s.readTimeoutMs = net.TimeOut * 1000;
    return s;
}

// Copies the cells in one locked step and returns them by value, so the caller can work on slowly,
// for instance through a download, without holding the mutex. In this file lockedRef() is called
// only while settingsMutex is held.
NetSettings netSettingsSnapshot() {
    std::lock_guard<std::mutex> g(settingsMutex());
    NetSettings n;
    n.UserAgent = Cfg.UserAgent.lockedRef();
    n.LoginSessionId = Cfg.LoginSessionId.lockedRef();
    n.TimeOut = Cfg.Main.TimeOut.lockedRef();
    n.ProxyRead = Cfg.Proxy.ProxyRead.lockedRef();
    n.ProxyWrite = Cfg.Proxy.ProxyWrite.lockedRef();
    n.ProxyServ = Cfg.Proxy.ProxyServ.lockedRef();
    n.ProxyPort = Cfg.Proxy.ProxyPort.lockedRef();
    n.ProxyUser = Cfg.Proxy.ProxyUser.lockedRef();
    n.ProxyPass = Cfg.Proxy.ProxyPass.lockedRef();
    n.OnLine = Cfg.Main.OnLine.lockedRef();
    n.LogSave = Cfg.Main.LogSave.lockedRef();
    n.DL_Count = Cfg.Frm_C.DL_Count.lockedRef();
    n.BRSoundFN = Cfg.Main.BRSoundFN.lockedRef();
    return n;
}

// Takes what rendering needs in one locked step, as netSettingsSnapshot does for the network. A
// field added to RenderSettings needs its line here, or it keeps its initial value.
RenderSettings renderSettingsSnapshot() {
    std::lock_guard<std::mutex> g(settingsMutex());
    RenderSettings r;
    r.SkinHeader = Cfg.SkinHeader.lockedRef();
    r.SkinRes = Cfg.SkinRes.lockedRef();
    r.SkinNewRes = Cfg.SkinNewRes.lockedRef();
    r.SkinFooter = Cfg.SkinFooter.lockedRef();
    r.Std2chSkin = Cfg.Std2chSkin.lockedRef();
    r.DateFormat = Cfg.DateFormat.lockedRef();
    r.NoZavel = Cfg.Zavel.NoZavel.lockedRef();
    r.ZavelChain = Cfg.Zavel.ZavelChain.lockedRef();
    r.ZavelTypeChain = Cfg.Zavel.ZavelTypeChain.lockedRef();
    r.ChainLevel = Cfg.Zavel.ChainLevel.lockedRef();
    r.RangeAnchor = Cfg.Zavel.RangeAnchor.lockedRef();
    r.ExtractName = Cfg.ExtractName.lockedRef();
    r.ExtractMail = Cfg.ExtractMail.lockedRef();
    r.ExtractId = Cfg.ExtractId.lockedRef();
    r.ExtractText = Cfg.ExtractText.lockedRef();
    r.ExtractResList = Cfg.ExtractResList.lockedRef();
    r.ExtractMode = Cfg.ExtractMode.lockedRef();
    r.ExtractCaseSensitive = Cfg.ExtractCaseSensitive.lockedRef();
    r.HtmlWriteType = Cfg.Frm_C.HtmlWriteType.lockedRef();
    r.Scroll = Cfg.Frm_C.Scroll.lockedRef();
    r.MaxResShow = Cfg.Frm_C.MaxResShow.lockedRef();
    r.ImageThumbnailMax = Cfg.Frm_C.ImageThumbnailMax.lockedRef();
    return r;
}

// Both cells change under one lock, the same that renderSettingsSnapshot holds while it copies
// them, so a snapshot cannot pair the new mode with the old list. The mode goes back to -1, the
// value InitAppEnvironment gives it; the name, mail, ID and text cells keep what they hold.
void resetExtraction() {
    std::lock_guard<std::mutex> g(settingsMutex());
    Cfg.ExtractMode.lockedRef() = -1;
    Cfg.ExtractResList.lockedRef().clear();
}
