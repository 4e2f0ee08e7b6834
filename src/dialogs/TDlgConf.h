#pragma once
// The settings dialog: fourteen pages chosen through the category tree, each
// control filled from its settings cell when the dialog is shown and written
// back by 適用 or OK, with the live effects applied through the
// SettingsDialogHost. The caller saves Config.ini when exec() returns
// Accepted. Key bindings act on the commands at once and reach ShortCut.ini
// on Apply; gestures are saved at every change.
//
// Passwords (proxy, account, mail, posting log) are shown masked and come
// from and go to the cells only; the files they reach are the SecretStore's.
#include <QDialog>
#include <QPoint>
#include <QSet>

#include <string>
#include <vector>

#include "dialogs/ProxyListFile.h"
#include "shared/settings/Settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QListWidget;
class SettingsDialogHost;
class KeyBindingPage;
class GesturePage;

// A colour swatch that opens the colour dialog when clicked.
class ColorPanel;

class TDlgConf : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 14;

    // Opens on Cfg.ConfPageIndex.
    TDlgConf(QWidget* owner, SettingsDialogHost* host);
    // Stores page (0..13) in Cfg.ConfPageIndex first.
    TDlgConf(QWidget* owner, SettingsDialogHost* host, int page);
    ~TDlgConf() override;

    // Runs the dialog modally and, on OK, saves Config.ini. Returns exec()'s result.
    static int run(QWidget* owner, SettingsDialogHost* host, int page = -1);

    int currentPage() const;
    // The help topic of a page: the page that describes just its settings.
    static const char* helpTopicOfPage(int page);
    void selectPage(int page);

    // The frame's handlers.
    void FormShow();
    void ButApplyClick();
    void ButOKClick();
    void ButCanselClick();
    bool ApplyOk = false;
    bool ShowDone = false;

    // Handlers of the pages.
    void ButNowLogSizeClick();
    void ButProxyAddClick();
    void ButProxyDelClick();
    void LsbProxyClick();
    void ButProxyIEClick();
    void CmbBBSChange();
    void ButSetTimeClick();
    void ButListResetClick();
    void ButPopUpDefoltClick();
    void ChkTabPos_BClick();
    void CmbTabStyleBClick(int item);
    void ChkTabPos_CClick();
    void CmbTabStyleCClick(int item);
    bool titleFileChosen(const QString& path);  // Button5's check; false when refused

    // Page 0
    QCheckBox* ChkShowMenu;
    QLineEdit* EdtAviFile;
    QSpinBox* EdtLogSize;
    QCheckBox* ChkAutoDelMsg;
    QPushButton* ButNowLogSize;
    QLabel* Label58;
    QSpinBox* EdtTimeOut;
    QSpinBox* EdtTimeDiffHour;
    QSpinBox* EdtTimeDiffMinute;
    QCheckBox* ChkTimeDiffMinus;
    // Page 1
    QCheckBox* ChkOneOpen;
    QComboBox* CmbMouseActA;
    QCheckBox* ChkTreeLink;
    QComboBox* CmbStartBBSMode;
    QComboBox* CmbBarAAlign;
    QCheckBox* ChkShowTabCaption;
    QCheckBox* ChkTabMultiLineA;
    ColorPanel* PnlBkColor_A;
    // Page 2
    QCheckBox* ChkNewTabOpenB;
    QCheckBox* ChkTabAutoSizeB;
    QComboBox* CmbMouseActB;
    QComboBox* CmbSort;
    QCheckBox* ChkSortType;
    QCheckBox* ChkShowOldThread;
    QCheckBox* ChkShowOldThreadNoStore;
    ColorPanel* PnlOdd;
    ColorPanel* PnlEven;
    FontSpec ThreadFont;  // the font both row panels show
    QCheckBox* ChkTabPos_B;
    QComboBox* CmbTabStyleB;
    QCheckBox* ChkTabMultiLineB;
    QComboBox* CmbBarBAlign;
    // Page 3
    QCheckBox* ChkNewTabOpenC;
    QCheckBox* ChkTabAutoSize;
    QCheckBox* ChkSelTextMenu;
    QCheckBox* ChkLastTabInfo;
    QComboBox* CmbScroll;
    QComboBox* CmbHtmlWriteType;
    QComboBox* CmbMailerBoot;
    QSpinBox* EdtDL_Count;
    // Page 4
    QComboBox* CmbBarCAlign;
    QCheckBox* ChkTabMultiLineC;
    QCheckBox* ChkTabPos_C;
    QComboBox* CmbTabStyleC;
    QTextEdit* MemPopup;
    int PopupColor = 0;
    FontSpec PopupFont;
    QSpinBox* EdtHintVertical;
    QSpinBox* EdtHintHorizon;
    QComboBox* CmbResSkin;
    QLineEdit* EdtTitle;
    // Page 5
    QLineEdit* EdtImageExt;
    QComboBox* CmbImageSameNameSave;
    QCheckBox* ChkImagePopup;
    QCheckBox* ChkHtmlHintSmallImage;
    QSpinBox* EdtImage_S;
    QSpinBox* EdtImage_L;
    QCheckBox* ChkImageThumbnail;
    QSpinBox* EdtImageThumbnailMax;
    QSpinBox* EdtThumlistImageWidth;
    // Page 6
    QCheckBox* ChkIme_Jp;
    QPlainTextEdit* MemLineCopy;
    QLineEdit* EdtHandleName;
    QLineEdit* EdtHandleMail;
    QLineEdit* EdtRpMark;
    QComboBox* CmbKakikomiSave;
    QLineEdit* EdtKakikomiPass;
    QLineEdit* EdtEditEditer;
    // Page 7
    QLineEdit* EdtExecBrowser;
    QPushButton* ButExecBrowser;
    QCheckBox* ChkZavelBrowser;
    QLineEdit* EdtExecBrowserRSS;
    QPushButton* ButExecBrowserRSS;
    QCheckBox* ChkZavelBrowserRSS;
    QCheckBox* ChkNewTabOpenRSS;
    QListWidget* LsbProxy;
    QToolButton* ButProxyAdd;
    QToolButton* ButProxyDel;
    QCheckBox* ChkProxyWrite;
    QCheckBox* ChkProxyRead;
    QLineEdit* EdtProxyServ;
    QLineEdit* EdtProxyPort;
    QLineEdit* EdtProxyUser;
    QLineEdit* EdtProxyPass;
    QLineEdit* EdtBroCraURL;
    ProxyList Proxies;  // the list's lines, passwords included (in memory only)
    // Page 8
    QComboBox* CmbBBS;
    QCheckBox* ChkLogin;
    QLineEdit* EdtEntryID;
    QLineEdit* EdtEntryPass;
    // Page 9
    QLineEdit* EdtSound;
    QComboBox* CmbMobileType;
    QLineEdit* EdtMobileMail;
    QLineEdit* EdtMobileSMTP;
    QLineEdit* EdtMobileFrom;
    QLineEdit* EdtMobilePort;
    QCheckBox* ChkMobileLogin;
    QLineEdit* EdtMobileName;
    QLineEdit* EdtMobilePass;
    QLineEdit* EdtRenewSound;
    QComboBox* CmbRenewActive;
    // Page 10
    QLineEdit* EdtNTPServer;
    QPushButton* ButSetTime;
    QLineEdit* EdtNTPSound;
    // Page 11: the keys
    KeyBindingPage* TabShortCut;
    // Page 12: the wheel and the gestures
    GesturePage* TabMouse;
    // Page 13
    QLineEdit* EdtEditer;
    QCheckBox* ChkAutoUpdate;
    QCheckBox* ChkInfomation;
    QCheckBox* ChkPingCheck;
    QLineEdit* EdtPingTimeOut;
    QLineEdit* EdtRssRoundCount;
    QComboBox* CmbMouseActD;
    ColorPanel* PnlBkBoardBM;
    QComboBox* CmbTray;
    QCheckBox* ChkStartTabRestore;
    QCheckBox* ChkStartTabRestoreBsc;

    QTreeWidget* TreMenu;
    QPlainTextEdit* Memo;
    QStackedWidget* PgcConfig;
    QPushButton* ButOK;
    // Shown only where no keyring keeps the passwords.
    QLabel* LblSecrets = nullptr;
    QCheckBox* ChkSaveSecrets = nullptr;
    QPushButton* ButCansel;
    QPushButton* ButApply;
    QPushButton* ButHelp;

    // Colour of a swatch (0x00BBGGRR or a system colour).
    static int panelColor(const ColorPanel* p);
    static void setPanelColor(ColorPanel* p, int color);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The hint memo shows the hint of the control under the mouse.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void FormCreate();
    void buildPages();
    void FormClose();
    bool applyPages();
    void showSkinList();
    void applyTrayText();
    void pickFile(QLineEdit* target, const QString& filter);
    void guardOwnProgram(QLineEdit* edit);
    void setMemo(const QString& text);
    // The widget whose hint a mouse move at pos in watched shows; null when
    // the move leaves the memo as it is.
    QWidget* hintOwnerAt(QWidget* watched, QPoint pos) const;

    SettingsDialogHost* host_;
    QSet<QWidget*> hintOwners_;
    std::vector<QTreeWidgetItem*> nodes_;
    std::vector<std::string> netCaptions_;
    bool closed_ = false;
};
