#pragma once
// The image popup: a sizeable window with a caption and a tool bar that shows
// the picture an image link points to, or a text that says why it cannot. The
// picture is fetched off the main thread (ImageFetch.h), so a slow or huge
// picture never holds the window up.
//
// Two views, as the [HtmlHint] settings give them. The small view
// (HtmlHint.SmallImage on) opens Form_Width x Form_Height with its bottom
// edge one pixel below the pointer and its left edge 10 pixels left of it,
// kept on the screen, moved by Frm_C.HintVertical / HintHorizon, and shows
// the picture Image_Width_S wide; a smaller picture lets it close around the
// picture (never narrower than its tool bar). The enlarged view opens at
// Form_Left_L, Form_Top_L, Form_Width_L x Form_Height_L and shows the picture
// Image_Width_L wide (its own width for 0 or less). HtmlHintAutoWidth fits the
// picture to the window's width in both. Moves and resizes by the user are
// kept only while the window is neither maximised nor minimised: those of the
// small view in Form_Left/Top/Width/Height, of the enlarged view the size
// always and the place only while pinning (NoClose) is on. Places and sizes
// are those of the window's inside (the caption and border are the window
// manager's); the small view's place by the pointer counts the frame in, and
// the enlarged view's caption is kept on the screen. While the settings
// dialog it opens is up, it does not stay above it.
//
// Its tool bar (and the same commands in its context menu): close, enlarge,
// fit the picture to the width, save (a save dialog, then SaveImageFromUrl
// off the main thread), the image settings, the window's width and height,
// and pinning. Escape closes it.
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "view/popup/ImageFetch.h"

class QAction;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolBar;

class ImagePopup : public QWidget {
    Q_OBJECT
public:
    explicit ImagePopup(QWidget* parent = nullptr);
    ~ImagePopup() override;

    // Shows another picture in the open popup; its size and place stay.
    void ShowImage(const std::string& url);
    // Opens the popup near cursor (global) in the view the settings choose.
    void OpenAt(const std::string& url, const QPoint& cursor);

    const std::string& imageUrl() const { return url_; }
    // The text after the last "/" of the address: the name offered to save.
    std::string ImageFileName() const;
    bool loading() const { return loading_; }
    bool hasImage() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }
    // The text shown in place of a picture (loading or an error); "" with one.
    QString messageText() const;
    // The width the picture is shown at; 0 with none.
    int shownImageWidth() const;

    bool enlarged() const { return enlarged_; }
    // Switches between the small and the enlarged view.
    void setEnlarged(bool on);
    // The picture fills the window's width (HtmlHint.HtmlHintAutoWidth).
    void setFullWidth(bool on);
    // Pinned: the hover code leaves it open and shows later pictures in it.
    // A new popup starts as HtmlHint.NoClose says; a change is stored there.
    bool pinned() const { return pinned_; }
    void setPinned(bool on);

    // Saves the picture to path (the file system's encoding) by
    // Frm_C.ImageSameNameSave, off the main thread; savedTo or saveFailed
    // follows. On success Frm_C.ImageSavePath becomes the file's folder.
    // The save outlives the popup (it closes as the pointer leaves it); the
    // stop command ends it (StopImagePopupSaves).
    void saveTo(const std::string& path);
    // Asks for the path with a save dialog, then saveTo.
    void saveWithDialog();
    // The settings dialog on its image page, through the main window.
    void openSettings();

    // The tool bar, left to right.
    QToolBar* ToolBar1 = nullptr;
    QAction* ActImageClose = nullptr;
    QAction* ActImageFullSize = nullptr;   // checked: the enlarged view
    QAction* ActImageFullWidth = nullptr;  // checked: the picture fills the width
    QAction* ActImageSave = nullptr;
    QAction* ActImageConfig = nullptr;
    QSpinBox* EdtWidth = nullptr;   // the window's width, 0 to 1200
    QSpinBox* EdtHeight = nullptr;  // the window's height, 100 to 1200
    QAction* ActNoClose = nullptr;  // checked: pinned

    // The width and height boxes' values applied to the window (their arrows,
    // Enter, or leaving them).
    void UpdWidthClick();
    void UpdHeightClick();

    // Asks where to save, given the proposed path ("" cancels). Tests answer
    // here; by default a file dialog asks.
    std::function<QString(const QString& proposed)> chooseSaveFile;

signals:
    // The picture arrived, or the fetch ended with a message.
    void imageSettled();
    void savedTo(const QString& path);
    void saveFailed(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The pointer leaving the small, unpinned popup closes it, as leaving
    // its link does while the pointer is not over the popup.
    void leaveEvent(QEvent* event) override;

private:
    void buildToolBar();
    void showMessage(const QString& text);
    void layoutImage();
    // The size of the view shown kept as the user's, unless the window is
    // maximised or minimised or the change is our own.
    void recordSize();
    // The window's inside place and size, as our own change.
    void place(const QPoint& topLeft, const QSize& size);
    // The boxes show the window's size.
    void showSizeInBoxes();
    // The small view's place at the pointer, by the frame's known size.
    void placeSmallAt(const QPoint& cursor);
    // Once the window manager has framed the window: a small view placed by
    // a frame guessed otherwise is placed by the pointer again.
    void settleFrame(const QMargins& frame);
    // The small view shrinks around its picture (at most to its stored size),
    // its bottom edge kept by the pointer; the stored size stays.
    void fitToPicture();

    // Above every window (as made) or, while a dialog of its own is up, not.
    void setStaysOnTop(bool on);

    // Where the picture work goes: the popup's window, or the application.
    QObject* jobsOwner() const;

    std::string url_;
    std::shared_ptr<std::atomic<bool>> fetchCancel_;  // the picture on its way
    QImage image_;
    bool loading_ = false;
    bool enlarged_ = false;
    bool pinned_ = false;
    // Our own changes of size and place are not the user's: not recorded.
    bool placing_ = false;
    // The last sizes we gave the window ourselves. None of them is the
    // user's: a popup closed around its picture closes at one, and a window
    // manager answers each change late, when the window may have another.
    std::vector<QSize> ownSizes_;
    bool menuOpen_ = false;
    // The small view was placed at the pointer before the window manager's
    // frame was known (anchorFrame_ the frame expected then): it is placed
    // again once the frame is known, if it turns out otherwise.
    bool anchorPending_ = false;
    QPoint anchorCursor_;
    QMargins anchorFrame_;
    unsigned generation_ = 0;
    QScrollArea* scroll_ = nullptr;
    QLabel* label_ = nullptr;
};

// The small view's place (size: the whole window, frame included): bottom
// edge one pixel below the pointer, left edge 10 pixels left of it, moved by
// the offsets, then kept on area (the free area of the pointer's screen) by
// the popups' rule: moved down to 5 below its top, back against its other
// edges.
QRect ImagePopupSmallGeometry(const QPoint& cursor, const QSize& size, const QRect& area, int verticalOffset,
                              int horizontalOffset);

// The entry for the hover code: shows url's picture in the image popup near
// cursor (global coordinates). An open popup takes the new picture where it
// stands; otherwise one opens. Returns it.
ImagePopup* ShowImagePopup(const std::string& url, const QPoint& cursor, QWidget* parent = nullptr);
// The open image popup, or nullptr.
ImagePopup* CurrentImagePopup();
// Ends every picture save an image popup started that still runs: its
// transfer stops at once, nothing is written, and the status bar says it was
// stopped (the stop command). Main thread.
void StopImagePopupSaves();
