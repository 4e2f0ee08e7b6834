#include "view/popup/ImagePopup.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "platform/jobs/BackgroundJobs.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/UrlHelpers.h"
#include "view/look/CommandImages.h"
#include "view/thread/TFrmC.h"

namespace {

QPointer<ImagePopup> g_popup;

QString sjq(const std::string& sjis) { return sjisToQString(sjis); }

QSize grownBy(const QSize& size, const QMargins& m)
{
    return QSize(size.width() + m.left() + m.right(), size.height() + m.top() + m.bottom());
}

QSize storedSmallSize() { return QSize(std::max(50, Cfg.HtmlHint.Form_Width), std::max(50, Cfg.HtmlHint.Form_Height)); }

QSize storedLargeSize()
{
    return QSize(std::max(50, Cfg.HtmlHint.Form_Width_L), std::max(50, Cfg.HtmlHint.Form_Height_L));
}

constexpr int kMaxBoxSize = 1200;

}  // namespace

QRect ImagePopupSmallGeometry(const QPoint& cursor, const QSize& size, const QRect& area, int verticalOffset,
                              int horizontalOffset)
{
    const QRect wanted(cursor.x() - 10 + horizontalOffset, cursor.y() - size.height() + 1 + verticalOffset, size.width(),
                       size.height());
    return keepPopupOnScreen(wanted, area, PastTheTop::Move, kPopupTopGap);
}

ImagePopup::ImagePopup(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ImagePopup"));
    setWindowTitle(QStringLiteral("Zavel2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    pinned_ = Cfg.HtmlHint.NoClose;
    buildToolBar();
    layout->addWidget(ToolBar1);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setFrameShape(QFrame::Box);
    label_ = new QLabel(scroll_);
    label_->setObjectName(QStringLiteral("ImagePopupLabel"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    scroll_->setWidget(label_);
    scroll_->setWidgetResizable(false);
    layout->addWidget(scroll_, 1);

    chooseSaveFile = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("画像を保存"), proposed);
    };
}

void ImagePopup::buildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    auto action = [this](const char* name, const char* caption, const char* hint, int image, bool checkable) {
        auto* a = new QAction(commandImage(image), QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(QString::fromUtf8(hint));
        a->setCheckable(checkable);
        ToolBar1->addAction(a);
        return a;
    };
    auto sizeBox = [this](const char* name, const char* hint, int least) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setToolTip(QString::fromUtf8(hint));
        box->setRange(least, kMaxBoxSize);
        // Typing is applied on Enter or on leaving the box, the arrows at once.
        box->setKeyboardTracking(false);
        box->setAccelerated(true);
        return box;
    };
    ActImageClose = action("ActImageClose", "閉じる(&X)", "閉じる", 34, false);
    ToolBar1->addSeparator();
    ActImageFullSize = action("ActImageFullSize", "拡大表示(&B)", "拡大表示", 82, true);
    ActImageFullWidth = action("ActImageFullWidth", "横幅を合わせる(&W)", "ウィンド幅に合わせる", 83, true);
    ActImageSave = action("ActImageSave", "画像を保存(&S)", "画像を保存", 24, false);
    // The pin keeps its C (the post popups' pin has it too); the bar's
    // overflow menu lists both, so the settings take O.
    ActImageConfig = action("ActImageConfig", "設定(&O)...", "設定", 10, false);
    ToolBar1->addSeparator();
    EdtWidth = sizeBox("EdtWidth", "幅", 0);
    EdtHeight = sizeBox("EdtHeight", "高さ", 100);
    ToolBar1->addWidget(EdtWidth);
    ToolBar1->addWidget(EdtHeight);
    ActNoClose = action("ActNoClose", "自動クローズ禁止(&C)", "自動クローズ禁止", 35, true);

    ActImageFullWidth->setChecked(Cfg.HtmlHint.HtmlHintAutoWidth);
    ActNoClose->setChecked(pinned_);
    connect(ActImageClose, &QAction::triggered, this, &QWidget::close);
    connect(ActImageFullSize, &QAction::triggered, this, [this](bool on) { setEnlarged(on); });
    connect(ActImageFullWidth, &QAction::triggered, this, [this](bool on) { setFullWidth(on); });
    connect(ActImageSave, &QAction::triggered, this, [this] { saveWithDialog(); });
    connect(ActImageConfig, &QAction::triggered, this, [this] { openSettings(); });
    connect(ActNoClose, &QAction::triggered, this, [this](bool on) { setPinned(on); });
    connect(EdtWidth, &QSpinBox::valueChanged, this, [this] { UpdWidthClick(); });
    connect(EdtWidth, &QSpinBox::editingFinished, this, [this] { UpdWidthClick(); });
    connect(EdtHeight, &QSpinBox::valueChanged, this, [this] { UpdHeightClick(); });
    connect(EdtHeight, &QSpinBox::editingFinished, this, [this] { UpdHeightClick(); });
}

ImagePopup::~ImagePopup()
{
    // Taking the window down moves the focus out of a size box, and the box
    // reports its editing finished while the window is no longer a whole
    // popup (Qt drops the connections only at its very end): they go now.
    for (QSpinBox* box : {EdtWidth, EdtHeight})
        disconnect(box, nullptr, this, nullptr);
    // The picture on its way is not waited for: it ends at its next chance.
    if (fetchCancel_)
        *fetchCancel_ = true;
}

QObject* ImagePopup::jobsOwner() const
{
    // Picture work outlives the popup, which closes as soon as the pointer
    // leaves it: it belongs to the window the popup belongs to.
    return parentWidget() ? static_cast<QObject*>(parentWidget()) : QCoreApplication::instance();
}

std::string ImagePopup::ImageFileName() const { return GetLastPathSegment(url_); }

QString ImagePopup::messageText() const { return image_.isNull() ? label_->text() : QString(); }

int ImagePopup::shownImageWidth() const
{
    const QPixmap pixmap = label_->pixmap();
    return image_.isNull() || pixmap.isNull() ? 0 : pixmap.width();
}

void ImagePopup::showMessage(const QString& text)
{
    label_->setPixmap(QPixmap());
    label_->setText(text);
    label_->setFixedWidth(std::max(50, scroll_->viewport()->width() - 4));
    label_->adjustSize();
}

void ImagePopup::layoutImage()
{
    if (image_.isNull())
        return;
    int width;
    if (Cfg.HtmlHint.HtmlHintAutoWidth) {
        // The width inside the frame, less the vertical scroll bar that a
        // picture taller than the window brings (else a horizontal one follows).
        const int frame = 2 * scroll_->frameWidth();
        width = scroll_->width() - frame;
        if (image_.width() > 0 && static_cast<int64_t>(image_.height()) * width / image_.width() > scroll_->height() - frame)
            width -= scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    } else if (enlarged_)
        width = Cfg.HtmlHint.Image_Width_L > 0 ? Cfg.HtmlHint.Image_Width_L : image_.width();
    else
        width = Cfg.HtmlHint.Image_Width_S;
    width = std::clamp(width, 1, 16384);
    const QImage scaled =
        width == image_.width() ? image_ : image_.scaledToWidth(width, Qt::SmoothTransformation);
    label_->setText(QString());
    label_->setPixmap(QPixmap::fromImage(scaled));
    label_->setFixedSize(scaled.size());
}

void ImagePopup::fitToPicture()
{
    if (enlarged_ || Cfg.HtmlHint.HtmlHintAutoWidth || image_.isNull() || isMaximized() || isMinimized())
        return;
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * scroll_->frameWidth();
    const QSize most = storedSmallSize();
    // Never narrower than the tool bar, so that every control stays in reach.
    const int bar = ToolBar1->sizeHint().width() + margins.left() + margins.right();
    const QSize want =
        QSize(std::max(label_->width() + margins.left() + margins.right() + frame, bar),
              label_->height() + ToolBar1->sizeHint().height() + margins.top() + margins.bottom() + frame)
            .boundedTo(most)
            .expandedTo(minimumSizeHint().boundedTo(most));
    if (want == size())
        return;
    // The bottom edge stays where it is, by the pointer.
    const QRect inside = geometry();
    place(QPoint(inside.left(), inside.bottom() + 1 - want.height()), want);
}

void ImagePopup::place(const QPoint& topLeft, const QSize& size)
{
    // By the inside: a window manager may take an outer place as the inside's.
    placing_ = true;
    if (std::find(ownSizes_.begin(), ownSizes_.end(), size) == ownSizes_.end()) {
        if (ownSizes_.size() >= 8)
            ownSizes_.erase(ownSizes_.begin());
        ownSizes_.push_back(size);
    }
    setGeometry(QRect(topLeft, size));
    placing_ = false;
    showSizeInBoxes();
}

void ImagePopup::showSizeInBoxes()
{
    for (auto [box, value] : {std::pair{EdtWidth, width()}, std::pair{EdtHeight, height()}}) {
        if (box->hasFocus() && box->findChild<QLineEdit*>() && box->findChild<QLineEdit*>()->isModified())
            continue;  // the user's typing stays until applied
        const QSignalBlocker quiet(box);
        box->setValue(value);
    }
}

void ImagePopup::placeSmallAt(const QPoint& cursor)
{
    if (!windowHandle()) {
        // The native window is born at the popup's size: one born at the
        // toolkit's default size can be shown at that size by a window
        // manager that answers late.
        resize(storedSmallSize());
        // The platform may know the frame before the window shows; the
        // window manager of X tells it only once the window is up.
        create();
    }
    anchorFrame_ = expectedFrame(*this);
    const QRect r = ImagePopupSmallGeometry(cursor, grownBy(storedSmallSize(), anchorFrame_), screenAreaAt(cursor),
                                            Cfg.Frm_C.HintVertical, Cfg.Frm_C.HintHorizon);
    place(r.topLeft() + QPoint(anchorFrame_.left(), anchorFrame_.top()), storedSmallSize());
}

void ImagePopup::ShowImage(const std::string& url)
{
    url_ = url;
    image_ = QImage();
    loading_ = true;
    ActImageSave->setEnabled(false);
    const unsigned generation = ++generation_;
    showMessage(QStringLiteral("読み込み中…\n") + sjq(url));
    // The picture asked for before is no longer wanted.
    if (fetchCancel_)
        *fetchCancel_ = true;
    fetchCancel_ = std::make_shared<std::atomic<bool>>(false);
    ImageFetchLimits limits;
    limits.cancel = fetchCancel_;
    QPointer<ImagePopup> self(this);
    FetchImageAsync(ImageJobsOf(jobsOwner()), url, [self, this, generation](const ImageFetchResult& result) {
        // Gone, or a later picture has taken the popup meanwhile.
        if (!self || generation != generation_)
            return;
        loading_ = false;
        ActImageSave->setEnabled(result.ok);
        if (result.ok) {
            image_ = result.image;
            layoutImage();
            fitToPicture();
        } else {
            showMessage(sjq(result.error) + QStringLiteral("\n") + sjq(result.url));
        }
        emit imageSettled();
    }, limits);
}

void ImagePopup::OpenAt(const std::string& url, const QPoint& cursor)
{
    enlarged_ = !Cfg.HtmlHint.SmallImage;
    ActImageFullSize->setChecked(enlarged_);
    if (enlarged_) {
        place(QPoint(Cfg.HtmlHint.Form_Left_L, Cfg.HtmlHint.Form_Top_L), storedLargeSize());
        // The stored corner is the inside's: at 0,0 the caption would be
        // above the screen, out of the user's reach.
        keepWindowOnScreens(*this);
    } else {
        placeSmallAt(cursor);
        anchorCursor_ = cursor;
        anchorPending_ = true;
        // The window manager frames the window without moving its inside:
        // the frame is known once the window is first exposed.
        QPointer<ImagePopup> self(this);
        whenFramed(*this, [self](const QMargins& frame) {
            if (self)
                self->settleFrame(frame);
        });
    }
    ShowImage(url);
    show();
    // The small view's place counts as the user's, as every later move.
    if (!enlarged_) {
        Cfg.HtmlHint.Form_Left = geometry().left();
        Cfg.HtmlHint.Form_Top = geometry().top();
    }
}

void ImagePopup::setEnlarged(bool on)
{
    ActImageFullSize->setChecked(on);
    if (on == enlarged_)
        return;
    enlarged_ = on;
    anchorPending_ = false;
    if (isMaximized() || isMinimized())
        showNormal();
    if (on) {
        // The enlarged view's place is its own only while pinning keeps it.
        const QPoint at = Cfg.HtmlHint.NoClose ? QPoint(Cfg.HtmlHint.Form_Left_L, Cfg.HtmlHint.Form_Top_L) : geometry().topLeft();
        place(at, storedLargeSize());
        keepWindowOnScreens(*this);
    } else {
        place(QPoint(Cfg.HtmlHint.Form_Left, Cfg.HtmlHint.Form_Top), storedSmallSize());
        keepWindowOnScreens(*this);
    }
    layoutImage();
    fitToPicture();
}

void ImagePopup::setFullWidth(bool on)
{
    Cfg.HtmlHint.HtmlHintAutoWidth = on;
    ActImageFullWidth->setChecked(on);
    if (on && !enlarged_ && !isMaximized()) {
        // The picture fills the window as the user sized it, not as it was
        // closed around the smaller picture.
        const QRect inside = geometry();
        const QSize size = storedSmallSize();
        place(QPoint(inside.left(), inside.bottom() + 1 - size.height()), size);
    }
    layoutImage();
    fitToPicture();
}

void ImagePopup::setPinned(bool on)
{
    pinned_ = on;
    Cfg.HtmlHint.NoClose = on;
    ActNoClose->setChecked(on);
}

void ImagePopup::UpdWidthClick()
{
    if (EdtWidth->value() != width())
        resize(EdtWidth->value(), height());
}

void ImagePopup::UpdHeightClick()
{
    if (EdtHeight->value() != height())
        resize(width(), EdtHeight->value());
}

void ImagePopup::recordSize()
{
    if (placing_ || isMaximized() || isMinimized() || !isVisible())
        return;
    if (std::find(ownSizes_.begin(), ownSizes_.end(), size()) != ownSizes_.end())
        return;
    if (enlarged_) {
        Cfg.HtmlHint.Form_Width_L = width();
        Cfg.HtmlHint.Form_Height_L = height();
    } else {
        Cfg.HtmlHint.Form_Width = width();
        Cfg.HtmlHint.Form_Height = height();
    }
}

void ImagePopup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (image_.isNull())
        showMessage(label_->text());
    else if (Cfg.HtmlHint.HtmlHintAutoWidth)
        layoutImage();
    recordSize();
    showSizeInBoxes();
}

void ImagePopup::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (placing_ || isMaximized() || isMinimized() || !isVisible())
        return;
    if (!enlarged_) {
        Cfg.HtmlHint.Form_Left = geometry().left();
        Cfg.HtmlHint.Form_Top = geometry().top();
    } else if (Cfg.HtmlHint.NoClose) {
        Cfg.HtmlHint.Form_Left_L = geometry().left();
        Cfg.HtmlHint.Form_Top_L = geometry().top();
    }
}

void ImagePopup::settleFrame(const QMargins& frame)
{
    if (!anchorPending_)
        return;
    anchorPending_ = false;
    // Placed by the pointer with a frame guessed otherwise: the small view
    // goes where it belongs, the real frame included.
    if (frame == anchorFrame_ || !isVisible())
        return;
    placeSmallAt(anchorCursor_);
    layoutImage();
    fitToPicture();
    Cfg.HtmlHint.Form_Left = geometry().left();
    Cfg.HtmlHint.Form_Top = geometry().top();
}

void ImagePopup::closeEvent(QCloseEvent* event)
{
    recordSize();
    QWidget::closeEvent(event);
}

void ImagePopup::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Back from maximised or minimised: the boxes show the size again.
    if (event->type() == QEvent::WindowStateChange)
        showSizeInBoxes();
}

void ImagePopup::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(ActImageFullSize);
    menu.addAction(ActImageFullWidth);
    menu.addAction(ActNoClose);
    menu.addAction(ActImageSave);
    menu.addAction(ActImageConfig);
    menu.addSeparator();
    menu.addAction(ActImageClose);
    menuOpen_ = true;
    menu.exec(event->globalPos());
    menuOpen_ = false;
}

void ImagePopup::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Onto the caption or the border (to move or size the window) is not away.
    if (!pinned_ && !enlarged_ && !menuOpen_ && !frameGeometry().contains(QCursor::pos()))
        close();
}

bool ImagePopup::event(QEvent* event)
{
    // A tool window lets its owner's window-wide shortcuts work while it is
    // active, and the main window's Esc (the stop) would take the key before
    // this window or its focused box saw it. Esc stays a key of this window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ImagePopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImagePopup::saveWithDialog()
{
    const QString start = QFile::decodeName(ImageSaveFolder().c_str()) +
                          QFile::decodeName(ImageFileNameOfUrl(url_).c_str());
    // The dialog is modal to this window: the hover code leaves it open meanwhile.
    menuOpen_ = true;
    const QString chosen = chooseSaveFile ? chooseSaveFile(start) : QString();
    menuOpen_ = false;
    if (chosen.isEmpty())
        return;
    saveTo(QFile::encodeName(chosen).toStdString());
}

namespace {

// The popups' picture saves still running, so the stop command reaches them
// after their popup has closed. A save holds its own flag: one that has ended
// leaves an expired entry. Main thread only.
std::vector<std::weak_ptr<std::atomic<bool>>>& popupSaves()
{
    static auto* saves = new std::vector<std::weak_ptr<std::atomic<bool>>>;  // lives as long as the program
    return *saves;
}

}  // namespace

void ImagePopup::saveTo(const std::string& path)
{
    const std::string url = url_;
    const int mode = Cfg.Frm_C.ImageSameNameSave;
    QPointer<ImagePopup> guard(this);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::erase_if(popupSaves(), [](const auto& save) { return save.expired(); });
    popupSaves().push_back(cancel);
    SetStatusText(utf8ToSjis(("画像を保存しています: " + QFileInfo(QFile::decodeName(path.c_str())).fileName()).toStdString()),
                  StatusPaneMain, 0, false);
    // The save goes on when the popup closes.
    QPointer<ImageJobs> jobs(&ImageJobsOf(jobsOwner()));
    jobs->start([url, path, mode, guard, jobs, cancel](const ImageFetchLimits& limits) {
        ImageFetchLimits ours = limits;
        ours.cancel = cancel;
        const ImageSaveResult result = SaveImageFromUrl(url, path, mode, ours);
        if (!QCoreApplication::instance())
            return;
        runOnMainThread([guard, jobs, result, path] {
            if (!jobs || jobs->stopping())
                return;
            if (result.saved) {
                // The next save offers the folder of the file the user chose.
                const QString folder = QFileInfo(QFile::decodeName(path.c_str())).absolutePath();
                KeepImageSaveFolder(QFile::encodeName(folder).toStdString());
                const QString shown = QFile::decodeName(result.path.c_str());
                SetStatusText(utf8ToSjis(("画像を保存しました: " + shown).toStdString()), StatusPaneMain, 0,
                              false);
                if (guard)
                    emit guard->savedTo(shown);
            } else {
                SetStatusText(result.error, StatusPaneMain, 0, false);
                if (guard)
                    emit guard->saveFailed(sjisToQString(result.error));
            }
        });
    });
}

void StopImagePopupSaves()
{
    for (const auto& save : popupSaves())
        if (const auto cancel = save.lock())
            *cancel = true;
    popupSaves().clear();
}

void ImagePopup::openSettings()
{
    // The window the popup belongs to: the main window, or the thread pane
    // that opened it, which knows its main window.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        ThreadViewerWindow* window = dynamic_cast<ThreadViewerWindow*>(w);
        if (!window)
            if (auto* pane = dynamic_cast<TFrmC*>(w))
                window = &pane->viewerWindow();
        if (window) {
            // The dialog is modal: the popup stays open behind it. It is not
            // above the dialog meanwhile, where it would hide the rows it
            // is opened for.
            QPointer<ImagePopup> self(this);
            menuOpen_ = true;
            setStaysOnTop(false);
            window->openSettingsPage(kImageSettingsPage);
            if (self) {
                menuOpen_ = false;
                setStaysOnTop(true);
            }
            return;
        }
    }
    SayNotBuiltYet("画像の設定");
}

void ImagePopup::setStaysOnTop(bool on)
{
    // On the native window alone: the widget's own flags, changed, would
    // hide the window and show it again.
    if (QWindow* native = windowHandle())
        native->setFlag(Qt::WindowStaysOnTopHint, on && windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

ImagePopup* CurrentImagePopup() { return g_popup.data(); }

ImagePopup* ShowImagePopup(const std::string& url, const QPoint& cursor, QWidget* parent)
{
    if (g_popup && g_popup->isVisible()) {
        g_popup->ShowImage(url);
        return g_popup.data();
    }
    if (g_popup)
        g_popup->deleteLater();
    g_popup = new ImagePopup(parent);
    g_popup->OpenAt(url, cursor);
    return g_popup.data();
}
