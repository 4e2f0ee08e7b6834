/*
 * Turns a thread's stored posts into a page of linked pictures and runs the panel that shows it
 * and saves the pictures to disk. BuildThumbnailHtml passes over the posts, and ExtractImageTags
 * takes the picture addresses out of each likely one, giving both the markup and the address list.
 * The panel puts such a page into its browser and turns what happens there into callbacks: post
 * numbers to jump to or hover over, pictures to open. Saves go through startSave, one at a time:
 * saving_ blocks a second, and a shared cancel flag asks the running one to stop.
 */
#include "view/thread/ThumbnailList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/text/UrlHelpers.h"
#include "view/look/CommandImages.h"
#include "view/popup/ImageFetch.h"
#include "view/browser/Browser.h"

namespace {

// Replaces every occurrence of from (ASCII, compared without case) by to.
std::string replaceNoCase(const std::string& text, std::string_view from, std::string_view to) {
    // Hits are searched in the lowered copy but cut from the original, so both must have the same
    // length in bytes. The pattern has to be given in lower case, or it never matches, and must
    // not be empty, or the loop would not advance.
    const std::string lower = sjisToLowerAscii(text);
    std::string out;
    size_t at = 0;
    for (size_t hit = lower.find(from); hit != std::string::npos; hit = lower.find(from, at)) {
        out.append(text, at, hit - at);
        out += to;
        at = hit + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

bool addressChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero, hence the test for 0. Quotes, angle brackets, blanks
    // and bytes above ASCII are not in the set, so an address ends at the first of them and cannot
    // close the HTML attribute it is put into.
    return c != 0 && std::strchr("`_:!#$%=&-@~;+*,.?/^\\|", c) != nullptr;
}

std::string lowerExtension(const std::string& address) {
    const size_t dot = address.rfind('.');
    return dot == std::string::npos ? std::string() : sjisToLowerAscii(address.substr(dot));
}


// The text is not seen while the icon is there, as a QToolButton shows its icon alone by default;
// it appears only if the icon is null.
QToolButton* toolButton(QWidget* parent, const char* name, const char* text, const char* hint, int image) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setIcon(commandImage(image));
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

// Addresses are appended to urls, which is never cleared here, so a caller can gather those of
// many lines in one list; duplicates stay. The result is empty when the line holds no matching
// picture.
std::string ExtractImageTags(std::string_view line, bool asText, std::string_view imageExt, int imageWidth,
                             std::vector<std::string>& urls) {
    const std::string whole(line);
    const std::string lower = sjisToLowerAscii(whole);
    size_t from = std::min(lower.find("tp://"), lower.find("tps://"));
    if (from == std::string::npos) return {};
    const size_t end = whole.find("<>", from);
    if (end == std::string::npos) return {};
    // Every address on a line of its own, completed with its scheme; the
    // short forms of the board culture ("ttp://", "tp://") included.
    std::string text = whole.substr(from, end - from);
    for (auto [form, mark] : {std::pair{"https://", "\x01"}, std::pair{"http://", "\x02"}, std::pair{"ttps://", "\x01"},
                              std::pair{"ttp://", "\x02"}, std::pair{"tps://", "\x01"}, std::pair{"tp://", "\x02"}})
        text = replaceNoCase(text, form, mark);
    text = replaceNoCase(text, "\x01", "\nhttps://");
    text = replaceNoCase(text, "\x02", "\nhttp://");
    text = replaceNoCase(text, "<br>", "\r\n");

    // The address's extension is lower-cased; the setting is taken as written.
    const std::string extensions(imageExt);
    std::string out;
    size_t at = 0;
    // The bound includes text.size(), so text ending in a break yields one last empty piece, which
    // is skipped. The last piece sets at to size + 1, which ends the loop.
    while (at <= text.size()) {
        size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string::npos) stop = text.size();
        std::string piece = text.substr(at, stop - at);
        at = stop + 1;
        const size_t first = piece.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        piece.erase(0, first);
        // Text after a <br> that does not itself start with an address is dropped here.
        if (piece.rfind("http://", 0) != 0 && piece.rfind("https://", 0) != 0) continue;
        size_t n = 0;
        while (n < piece.size() && addressChar(static_cast<unsigned char>(piece[n]))) ++n;
        const std::string address = piece.substr(0, n);
        const std::string ext = lowerExtension(address);
        // The ";" makes the match end where the entry ends: ".jp" is not found in ".jpg;.png;",
        // while ".png" is. Each entry of the setting, the last included, needs its ";" to match
        // here. The length test comes first because an empty extension would search for ";" alone
        // and hit.
        if (ext.size() < 2 || extensions.find(ext + ";") == std::string::npos) continue;
        urls.push_back(address);
        if (asText)
            out += address + "\r\n";
        else
            out += " <a href=\"" + address + "\" target=\"_blank\"><img src=\"" + address + "\" width=\"" +
                   std::to_string(imageWidth) + "px\" border=\"0\"></a>\n";
    }
    return out;
}

// Builds the whole page, with each post's number as a "jump:" link above its pictures, and appends
// the picture addresses to urls in page order. Without any picture the page says "No Image".
std::string BuildThumbnailHtml(const std::vector<std::string>& datLines, std::string_view imageExt, int imageWidth,
                               std::vector<std::string>& urls) {
    std::vector<std::string> extensions;
    const std::string all = sjisToLowerAscii(imageExt);
    for (size_t at = 0; at < all.size();) {
        size_t semi = all.find(';', at);
        if (semi == std::string::npos) semi = all.size();
        if (semi > at) extensions.push_back(all.substr(at, semi - at));
        at = semi + 1;
    }
    std::string entries;
    for (size_t i = 0; i < datLines.size(); ++i) {
        const std::string& line = datLines[i];
        // This test and the extension test below only sort out lines that cannot hold a picture,
        // before the costlier extraction. An extension anywhere in the line passes, even outside
        // an address; ExtractImageTags decides.
        if (line.find("tp://") == std::string::npos && line.find("tps://") == std::string::npos) continue;
        const std::string lower = sjisToLowerAscii(line);
        bool named = false;
        for (const std::string& ext : extensions)
            if (lower.find(ext) != std::string::npos) {
                named = true;
                break;
            }
        if (!named) continue;
        const std::string tags = ExtractImageTags(line, false, imageExt, imageWidth, urls);
        if (tags.empty()) continue;
        // Posts count from 1 and the vector from 0: datLines[4] gives "jump:5", which the panel's
        // navigation handler passes on as "5".
        const std::string n = std::to_string(i + 1);
        entries += "<a href=\"jump:" + n + "\">" + n + "</a><br>\n" + tags + "<br>\n";
    }
    if (entries.empty()) entries = "No Image";
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n"
           "<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">\n<title></title>\n</head>\n<body>\n<p>" +
           entries + "</p>\n</body>\n</html>\n";
}

// The panel takes the browser over. It may be null, or no widget at all: the bar and the progress
// panel work without it.
ThumbnailListPanel::ThumbnailListPanel(QWidget* parent, std::unique_ptr<Browser> browser)
    : QFrame(parent), browser_(std::move(browser)) {
    setObjectName(QStringLiteral("PnlThumbnailList"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    // Pictures only: the bar has to fit the narrowest list with its width box whole.
    ButThumClose = toolButton(this, "ButThumClose", "閉じる", "閉じる", 19);
    ButThumSave = toolButton(this, "ButThumSave", "保存", "全ての画像を保存", 24);
    ButThumReload = toolButton(this, "ButThumReload", "リロード", "リロード", 11);
    UpdThumbnailList = new QSpinBox(this);
    UpdThumbnailList->setObjectName(QStringLiteral("UpdThumbnailList"));
    UpdThumbnailList->setToolTip(QStringLiteral("サムネイルリストの幅"));
    UpdThumbnailList->setRange(kMinWidth, kMaxWidth);
    UpdThumbnailList->setMinimumWidth(UpdThumbnailList->sizeHint().width());
    ButThumConf = toolButton(this, "ButThumConf", "設定", "設定", 10);
    for (QWidget* w : {static_cast<QWidget*>(ButThumClose), static_cast<QWidget*>(ButThumSave),
                       static_cast<QWidget*>(ButThumReload), static_cast<QWidget*>(UpdThumbnailList),
                       static_cast<QWidget*>(ButThumConf)})
        bar->addWidget(w);
    bar->addStretch();
    column->addLayout(bar);
    if (auto* view = dynamic_cast<QWidget*>(browser_.get())) {
        view->setParent(this);
        view->setObjectName(QStringLiteral("WebThumbnailList"));
        column->addWidget(view, 1);
    } else {
        column->addStretch(1);
    }

    // The progress panel stands over the pane beside the list, as wide as
    // its texts need.
    PnlDownload = new QFrame(parent);
    // Its parent is the pane, not this list, so it can lie outside the list and stay visible when
    // the list hides. In return, the destructor has to delete it.
    PnlDownload->setObjectName(QStringLiteral("PnlDownload"));
    PnlDownload->setFrameShape(QFrame::Panel);
    PnlDownload->setFrameShadow(QFrame::Raised);
    PnlDownload->setAutoFillBackground(true);
    auto* box = new QVBoxLayout(PnlDownload);
    Label1 = new QLabel(QStringLiteral("ダウンロード中"), PnlDownload);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(PnlDownload);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    CGauge1 = new QProgressBar(PnlDownload);
    CGauge1->setObjectName(QStringLiteral("CGauge1"));
    // A range of 0 to 0 would make the bar show an endless busy animation, so an idle one gets 0
    // to 1.
    CGauge1->setRange(0, 1);
    CGauge1->setValue(0);
    Label3 = new QLabel(PnlDownload);
    Label3->setObjectName(QStringLiteral("Label3"));
    Button1 = new QPushButton(QStringLiteral("閉じる"), PnlDownload);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("フォルダ"), PnlDownload);
    Button2->setObjectName(QStringLiteral("Button2"));
    ButStop = new QPushButton(QStringLiteral("中止"), PnlDownload);
    ButStop->setObjectName(QStringLiteral("ButStop"));
    ButStop->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    // The stop stands beside the count, so the panel keeps its width.
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(Label3);
    countRow->addStretch();
    countRow->addWidget(ButStop);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(CGauge1)})
        box->addWidget(w);
    box->addLayout(countRow);
    box->addLayout(buttons);
    PnlDownload->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ButStop, &QPushButton::clicked, this, [this] { stopSave(); });

    // Paths go in and out as file-system bytes, not Shift_JIS. An empty answer means the dialog
    // was cancelled.
    chooseSaveFile = [this](const std::string& folder, const std::string& name) {
        const QString start = QDir(QFile::decodeName(folder.c_str())).filePath(QFile::decodeName(name.c_str()));
        return QFile::encodeName(QFileDialog::getSaveFileName(this, QStringLiteral("全ての画像を保存"), start))
            .toStdString();
    };
    connect(ButThumClose, &QToolButton::clicked, this, [this] { ButThumCloseClick(); });
    connect(ButThumSave, &QToolButton::clicked, this, [this] { ButThumSaveClick(); });
    connect(ButThumReload, &QToolButton::clicked, this, [this] {
        // Until the list is filled again, the save button finds no addresses and does nothing.
        ThumbnailUrls.clear();
        if (onReload) onReload();
    });
    connect(ButThumConf, &QToolButton::clicked, this, [this] {
        if (onSettings) onSettings();
    });
    connect(UpdThumbnailList, &QSpinBox::editingFinished, this, [this] { UpdThumbnailListClick(); });
    connect(UpdThumbnailList, &QSpinBox::valueChanged, this, [this] {
        // While the box has the focus, a changed value waits for editingFinished, so a number
        // being typed does not resize the list at each digit.
        if (!UpdThumbnailList->hasFocus()) UpdThumbnailListClick();
    });

    if (browser_) {
        // The list never leaves itself: post numbers scroll the thread,
        // pictures open their popup.
        browser_->OnBeforeNavigate2 = [this](Browser&, BeforeNavigateEvent& ev) {
            // Only the blank page may load; every other navigation is cancelled, whether or not a
            // callback is set for it.
            if (ev.url == kBlankPageUrl) return;
            ev.cancel = true;
            if (ev.url.rfind("jump:", 0) == 0 && onJump) onJump(ev.url.substr(5));
        };
        browser_->OnNewWindow2 = [this](Browser&, NewWindowEvent& ev) {
            ev.cancel = true;
            const std::string link = ev.href.empty() ? ev.url : ev.href;
            if (!link.empty() && onPicture) onPicture(link, lastCtrl_);
        };
        // The new-window event is handled without a key state of its own, so the Ctrl state of the
        // latest click is kept for it.
        browser_->OnLinkClick = [this](Browser&, const LinkClickEvent& click) { lastCtrl_ = click.ctrl; };
        browser_->OnStatusTextChange = [this](Browser&, const std::string& text) {
            // Only post numbers open a popup, and each once while pointed at.
            if (text.rfind("jump:", 0) != 0) {
                // Forgetting the number when the pointer leaves it lets the same number open its
                // popup again next time.
                lastHover_.clear();
                return;
            }
            if (text == lastHover_) return;
            lastHover_ = text;
            if (onHoverPost) onHoverPost(text.substr(5));
        };
    }
    hide();
}

ThumbnailListPanel::~ThumbnailListPanel() {
    // The focus leaving the width box as the panel is taken down would apply
    // it to what is left of the panel.
    disconnect(UpdThumbnailList, nullptr, this, nullptr);
    // The pane may have been destroyed first and taken this panel with it; the guarded pointer is
    // then null and the delete does nothing.
    delete PnlDownload.data();
    // The browser's widget is a child of the panel: it goes with the browser.
    if (auto* view = dynamic_cast<QWidget*>(browser_.get())) view->setParent(nullptr);
}

// Replaces the whole document; the address list is not touched, so the caller keeps ThumbnailUrls
// in step with the page.
void ThumbnailListPanel::WriteThumbnailHtml(const std::string& sjisHtml) {
    if (!browser_) return;
    browser_->openDocument();
    browser_->write(sjisHtml);
    browser_->closeDocument();
}

void ThumbnailListPanel::ButThumCloseClick() {
    // A save that runs stays in sight, where it can be stopped.
    if (!saving_) PnlDownload->hide();
    hide();
    ThumbnailUrls.clear();
    if (onPlace) onPlace();
}

void ThumbnailListPanel::ButThumSaveClick() {
    // Asked before the dialog opens, so that no folder is chosen in vain. startSave asks again, as
    // another save may have begun while the dialog was open.
    if (ThumbnailUrls.empty() || refuseWhileSaving()) return;
    const std::string folder = ImageSaveFolder();
    const std::string first = ImageFileNameOfUrl(ThumbnailUrls.front());
    const std::string chosen = chooseSaveFile ? chooseSaveFile(folder, first) : std::string();
    if (chosen.empty()) return;
    // Only the folder of the answer is used: each picture keeps its own name.
    std::string target = QFile::encodeName(QFileInfo(QFile::decodeName(chosen.c_str())).absolutePath()).toStdString();
    if (target.empty()) return;
    // An answer of "/pics/z.jpg" gives the target "/pics/".
    target += '/';
    // The setting keeps the folder as the image popup's save does.
    KeepImageSaveFolder(target);
    // The addresses are passed as a copy, so closing or reloading the list during the save does
    // not change what is saved.
    startSave(ThumbnailUrls, target, true, [this](int saved) {
        if (onSaved) onSaved(saved);
    });
}

bool ThumbnailListPanel::refuseWhileSaving() const {
    if (!saving_) return false;
    SetStatusText(sj("画像の保存中です。終わるのを待つか「中止」を押してから、もう一度保存してください。"),
                  StatusPaneMain, 0, false);
    return true;
}

// Returns false, without ever calling done, when there is nothing to save or a save is running.
// True means only that the save was started; done gets the number saved at its end. besideList
// chooses the place of the progress panel: by the list, or in the middle of the pane.
bool ThumbnailListPanel::startSave(std::vector<std::string> urls, const std::string& folder, bool besideList,
                                   std::function<void(int saved)> done) {
    if (urls.empty() || refuseWhileSaving()) return false;
    saving_ = true;
    besideList_ = besideList;
    // Each save gets a flag of its own, so stopping one cannot reach a later one.
    saveCancel_ = std::make_shared<std::atomic<bool>>(false);
    const int count = static_cast<int>(urls.size());
    CGauge1->setRange(0, count);
    CGauge1->setValue(0);
    Label1->setText(QStringLiteral("ダウンロード中"));
    Label2->setText(QStringLiteral("ファイル名："));
    Label3->setText(QStringLiteral("保存数：0個"));
    ButStop->show();
    // The size comes from the layout's size hint, so the texts must be set and the stop button
    // shown before this.
    placeDownloadPanel();
    PnlDownload->show();
    PnlDownload->raise();
    if (onSaveStarted) onSaveStarted();
    const std::shared_ptr<std::atomic<bool>> cancel = saveCancel_;
    SaveImagesToFolder(
        ImageJobsOf(this), std::move(urls), folder, Cfg.Frm_C.ImageSameNameSave,
        [this](const ImageSaveProgress& p) {
            // A report with finished unset announces a picture by name; only one with it set moves
            // the count and the gauge.
            if (!p.finished) {
                Label2->setText(sjisToQString(sj("ファイル名：") + p.name + " (" + std::to_string(p.index) + "/" +
                                              std::to_string(p.count) + ")"));
                return;
            }
            // The label shows the pictures saved, the gauge those dealt with: index 3 with 2 saved
            // fills three steps and reads 2.
            Label3->setText(sjisToQString(sj("保存数：") + std::to_string(p.saved) + sj("個")));
            CGauge1->setValue(p.index);
        },
        [this, cancel, done = std::move(done)](int saved) {
            // Cleared before done is called, so that done may itself start the next save.
            saving_ = false;
            ButStop->hide();
            // The panel says the save is over, not that it still downloads.
            Label1->setText(*cancel ? QStringLiteral("中止しました") : QStringLiteral("完了"));
            if (done) done(saved);
        },
        cancel);
    return true;
}

// Only asks for the stop. saving_ stays set until the save's final callback, so a new save is
// refused until then.
void ThumbnailListPanel::stopSave() {
    if (!saving_ || !saveCancel_) return;
    *saveCancel_ = true;
    ButStop->hide();
    Label1->setText(QStringLiteral("中止しています..."));
}

void ThumbnailListPanel::placeDownloadPanel() {
    // At least 250 wide, and wider if the texts need it.
    const QSize want = PnlDownload->sizeHint().expandedTo(QSize(250, 0));
    QWidget* paneWidget = PnlDownload->parentWidget();
    if (!besideList_ && paneWidget) {
        const QRect pane = paneWidget->rect();
        PnlDownload->setGeometry(QRect(QPoint(std::max(0, pane.center().x() - want.width() / 2),
                                              std::max(0, pane.center().y() - want.height() / 2)),
                                       want));
        return;
    }
    // The list and the progress panel share a parent, so the list's geometry can be used for the
    // panel as it stands.
    const QRect list = geometry();
    // right() is the last column inside the list, hence the + 1. A list at x 0 and 300 wide puts
    // the panel at 45; one 200 wide would give -55, which the clamp below lifts to 0. The inner
    // max keeps the upper bound from falling below 0 in a pane narrower than the panel, which
    // std::clamp does not allow.
    QPoint at(list.right() + 1 - 255, list.top() + 30);
    if (QWidget* pane = PnlDownload->parentWidget()) at.setX(std::clamp(at.x(), 0, std::max(0, pane->width() - want.width())));
    PnlDownload->setGeometry(QRect(at, want));
}

void ThumbnailListPanel::Button1Click() {
    // A save is never left running out of sight.
    stopSave();
    // The panel goes at once, even if the stopped save has yet to end; its final callback then
    // updates the hidden labels.
    CGauge1->setValue(0);
    PnlDownload->hide();
}

void ThumbnailListPanel::Button2Click() {
    // The folder is read from the setting, which ButThumSaveClick updates before its save begins.
    OpenFileWithDesktop(ImageSaveFolder());
}

// A spontaneous hide comes from the window system, as when the window is minimised, and leaves the
// progress panel as it is.
void ThumbnailListPanel::hideEvent(QHideEvent* event) {
    // The progress belongs to the list: it goes when the list goes, unless
    // a save still runs, which stays in sight until it ends or is stopped.
    if (!event->spontaneous() && PnlDownload && !saving_) PnlDownload->hide();
    QFrame::hideEvent(event);
}

void ThumbnailListPanel::UpdThumbnailListClick() {
    // Stored before the callback, so a placement that reads the setting gets the new width.
    Cfg.Frm_C.ThumbnailListWidth = UpdThumbnailList->value();
    if (onPlace) onPlace();
}
