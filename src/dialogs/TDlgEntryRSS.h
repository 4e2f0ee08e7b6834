#pragma once
// The feed entry dialog: registers a new feed with the RSS network, or edits
// a registered one. Its button first checks the feed (the feed's own title
// and site fill the name and the site URL), then, captioned "OK", saves it
// with SaveRssEntry and closes. It works on the model's current network.
#include <QDialog>

#include <functional>
#include <string>

class HttpClient;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StringList;

class TDlgEntryRSS : public QDialog {
    Q_OBJECT
public:
    // A new feed, proposed in folder.
    TDlgEntryRSS(QWidget* owner, const std::string& folder);
    // Editing the feed registered at url.
    TDlgEntryRSS(QWidget* owner, const std::string& folder, const std::string& url, const std::string& name,
                 const std::string& siteUrl, const std::string& memo);
    ~TDlgEntryRSS() override;

    QLineEdit* EdiUrl = nullptr;
    QComboBox* CmbFolder = nullptr;
    QLineEdit* EdtName = nullptr;
    QLineEdit* EdtRootUrl = nullptr;
    QLineEdit* EdtMemo = nullptr;
    QPushButton* ButOK = nullptr;
    QPushButton* ButCancel = nullptr;
    QLabel* LblTitle = nullptr;
    QLabel* LblMess = nullptr;

    bool feedChecked() const { return feedChecked_; }
    bool editMode() const { return !url_.empty(); }

    // The client the check fetches with (the main window's); without one
    // the current network's client.
    const HttpClient* checkClient = nullptr;
    // The check's fetch; by default FetchRssFeed in channel-only mode.
    std::function<void(const std::string& url, StringList& out)> fetchFeed;

    void ButOKClick();
    void ButCancelClick();
    // Saves the feed and closes the dialog; a refused save says why and
    // keeps it open.
    void SaveRssEntry();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    std::string folder_;
    std::string url_;
    std::string name_;
    std::string siteUrl_;
    std::string memo_;
    bool feedChecked_ = false;
    bool shown_ = false;
};

// The dialog the RSS commands have open, while it is open.
extern TDlgEntryRSS* DlgEntryRSS;
