#pragma once
// The image thumbnail list: for the active thread, every post whose text
// links to pictures, with its number (a "jump:" link to the post) and the
// pictures small. It stands over the right edge of the thread-viewer pane in
// a browser of its own; the pane places it and hides it when the tab changes.
//
// Pointing at a number shows the post in a popup, clicking it scrolls the
// thread to the post, clicking a picture opens its image popup (with Ctrl,
// the outside browser). Save-all fetches every listed picture into one
// folder off the main thread, naming files as Frm_C.ImageSameNameSave says;
// a progress panel (PnlDownload) beside the list counts them and stays until
// it is closed, with a button that opens the folder. The post menu's picture
// save runs through the same panel, in the middle of the pane. One save runs
// at a time; while it runs the panel stays in sight (also when the list
// hides) and its "中止" button, or "閉じる", stops it.
#include <QFrame>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Browser;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class StringList;

// The picture tags of one dat line ("" when it has none), or, with asText,
// its picture addresses each followed by CR LF. Short forms "ttp://" and
// "tp://" are completed to "http://"; only addresses whose lower-cased
// extension followed by ";" occurs in imageExt count. Each address found is
// appended to urls.
std::string ExtractImageTags(std::string_view line, bool asText, std::string_view imageExt, int imageWidth,
                             std::vector<std::string>& urls);

// The whole list document for the stored lines of a thread ("No Image" when
// no post links to a picture); the addresses listed are appended to urls.
std::string BuildThumbnailHtml(const std::vector<std::string>& datLines, std::string_view imageExt, int imageWidth,
                               std::vector<std::string>& urls);

class ThumbnailListPanel : public QFrame {
public:
    ThumbnailListPanel(QWidget* parent, std::unique_ptr<Browser> browser);
    ~ThumbnailListPanel() override;

    Browser* browser() const { return browser_.get(); }
    // The addresses listed, in list order (duplicates stay).
    std::vector<std::string> ThumbnailUrls;

    // Writes a whole document into the list's browser.
    void WriteThumbnailHtml(const std::string& sjisHtml);

    // Asks where to save (the folder of the answer counts; "" cancels).
    // Tests answer here; by default a file dialog asks.
    std::function<std::string(const std::string& folder, const std::string& name)> chooseSaveFile;
    // Runs once a save-all has ended, with the count saved.
    std::function<void(int saved)> onSaved;

    void ButThumCloseClick();
    void ButThumSaveClick();

    // Saves urls into folder (a path on disk ending in "/") with the
    // progress panel, beside the list or in the middle of the pane; done
    // runs with the count saved once the save has ended, also when it was
    // stopped. While another save runs nothing starts: the status bar says
    // so and the result is false.
    bool startSave(std::vector<std::string> urls, const std::string& folder, bool besideList,
                   std::function<void(int saved)> done);
    // True from the start of a save until its end has been reported.
    bool saving() const { return saving_; }
    // Refuses a new save while one runs (the status bar says why): true when
    // one runs.
    bool refuseWhileSaving() const;
    // Stops the save that runs: the picture being fetched ends at once and
    // nothing more is written. The panel says it was stopped.
    void stopSave();
    // Runs when a save starts (the pane notes the tab it belongs to).
    std::function<void()> onSaveStarted;
    void UpdThumbnailListClick();
    // The progress panel's buttons: close it; open the save folder.
    void Button1Click();
    void Button2Click();
    // Places the progress panel by the list: 30 pixels below its top, its
    // left edge 255 pixels left of the list's right edge; for the post
    // menu's save, in the middle of the pane.
    void placeDownloadPanel();

    // What the pane does for the panel: rebuild the list, place the panel
    // (also after it closed), scroll the thread to a post, show a picture.
    std::function<void()> onReload;
    std::function<void()> onPlace;
    std::function<void(const std::string& number)> onJump;
    std::function<void(const std::string& url, bool ctrl)> onPicture;
    // The pointer came onto a post number: that post's popup.
    std::function<void(const std::string& number)> onHoverPost;
    // The settings button: the settings dialog on its image page.
    std::function<void()> onSettings;

    QToolButton* ButThumClose = nullptr;
    QToolButton* ButThumSave = nullptr;
    QToolButton* ButThumReload = nullptr;
    QSpinBox* UpdThumbnailList = nullptr;
    QToolButton* ButThumConf = nullptr;

    // The progress panel of save-all (a sibling of the list, over the pane).
    QPointer<QFrame> PnlDownload;
    QLabel* Label1 = nullptr;  // "ダウンロード中", then "完了" or "中止しました"
    QLabel* Label2 = nullptr;  // the file being fetched
    QProgressBar* CGauge1 = nullptr;
    QLabel* Label3 = nullptr;  // the count saved
    QPushButton* Button1 = nullptr;  // "閉じる"
    QPushButton* Button2 = nullptr;  // "フォルダ"
    QPushButton* ButStop = nullptr;  // "中止", while a save runs

    static constexpr int kMinWidth = 180;
    static constexpr int kMaxWidth = 700;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Browser> browser_;
    bool lastCtrl_ = false;  // the last click on a picture held Ctrl
    std::string lastHover_;  // the post-number link under the pointer
    bool saving_ = false;
    bool besideList_ = true;  // where the progress panel stands
    std::shared_ptr<std::atomic<bool>> saveCancel_;
};
