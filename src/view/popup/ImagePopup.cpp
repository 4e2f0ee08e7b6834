#include "view/popup/ImagePopup.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/BackgroundJobs.h"
#include "platform/Sjis.h"
#include "shared/Settings.h"
#include "shared/StatusText.h"
#include "shared/UrlHelpers.h"
#include "view/thread/TFrmC.h"

namespace {

QPointer<ImagePopup> g_popup;

QString sjq(const std::string& sjis) { return sjisToQString(sjis); }

int screenWidthAt(const QPoint& point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().right() + 1 : 1024;
}

}  // namespace

QRect ImagePopupSmallGeometry(const QPoint& cursor, const QSize& size, int screenWidth, int verticalOffset,
                              int horizontalOffset)
{
    int top = cursor.y() - size.height() + 1;
    if (top < 0)
        top = 5;
    int left = cursor.x() - 10;
    if (left + size.width() > screenWidth)
        left = screenWidth - size.width();
    return QRect(left + horizontalOffset, top + verticalOffset, size.width(), size.height());
}

ImagePopup::ImagePopup(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ImagePopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setFrameShape(QFrame::Box);
    label_ = new QLabel(scroll_);
    label_->setObjectName(QStringLiteral("ImagePopupLabel"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    scroll_->setWidget(label_);
    pinned_ = Cfg.HtmlHint.NoClose;
    scroll_->setWidgetResizable(false);
    layout->addWidget(scroll_);
}

ImagePopup::~ImagePopup() = default;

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
    if (Cfg.HtmlHint.HtmlHintAutoWidth)
        width = scroll_->viewport()->width();
    else if (enlarged_)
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
    const QSize most(std::max(50, Cfg.HtmlHint.Form_Width), std::max(50, Cfg.HtmlHint.Form_Height));
    const QSize want = QSize(label_->width() + margins.left() + margins.right() + frame,
                             label_->height() + margins.top() + margins.bottom() + frame)
                           .boundedTo(most)
                           .expandedTo(minimumSizeHint().boundedTo(most));
    if (want == size())
        return;
    const QRect old = geometry();
    placing_ = true;
    setGeometry(QRect(QPoint(old.left(), old.bottom() + 1 - want.height()), want));
    placing_ = false;
}

void ImagePopup::ShowImage(const std::string& url)
{
    url_ = url;
    image_ = QImage();
    loading_ = true;
    const unsigned generation = ++generation_;
    showMessage(QStringLiteral("読み込み中…\n") + sjq(url));
    FetchImageAsync(url, this, [this, generation](const ImageFetchResult& result) {
        // A later picture has taken the popup meanwhile.
        if (generation != generation_)
            return;
        loading_ = false;
        if (result.ok) {
            image_ = result.image;
            layoutImage();
            fitToPicture();
        } else {
            showMessage(sjq(result.error) + QStringLiteral("\n") + sjq(result.url));
        }
        emit imageSettled();
    });
}

void ImagePopup::OpenAt(const std::string& url, const QPoint& cursor)
{
    placing_ = true;
    enlarged_ = !Cfg.HtmlHint.SmallImage;
    if (enlarged_) {
        setGeometry(Cfg.HtmlHint.Form_Left_L, Cfg.HtmlHint.Form_Top_L, std::max(50, Cfg.HtmlHint.Form_Width_L),
                    std::max(50, Cfg.HtmlHint.Form_Height_L));
    } else {
        const QSize size(std::max(50, Cfg.HtmlHint.Form_Width), std::max(50, Cfg.HtmlHint.Form_Height));
        setGeometry(ImagePopupSmallGeometry(cursor, size, screenWidthAt(cursor), Cfg.Frm_C.HintVertical,
                                            Cfg.Frm_C.HintHorizon));
    }
    placing_ = false;
    ShowImage(url);
    show();
    // The small view's place counts as the user's, as every later move.
    if (!enlarged_) {
        Cfg.HtmlHint.Form_Left = x();
        Cfg.HtmlHint.Form_Top = y();
    }
}

void ImagePopup::setEnlarged(bool on)
{
    if (on == enlarged_)
        return;
    enlarged_ = on;
    placing_ = true;
    if (on) {
        if (Cfg.HtmlHint.NoClose)
            move(Cfg.HtmlHint.Form_Left_L, Cfg.HtmlHint.Form_Top_L);
        resize(std::max(50, Cfg.HtmlHint.Form_Width_L), std::max(50, Cfg.HtmlHint.Form_Height_L));
    } else {
        setGeometry(Cfg.HtmlHint.Form_Left, Cfg.HtmlHint.Form_Top, std::max(50, Cfg.HtmlHint.Form_Width),
                    std::max(50, Cfg.HtmlHint.Form_Height));
    }
    placing_ = false;
    layoutImage();
    fitToPicture();
}

void ImagePopup::setFullWidth(bool on)
{
    Cfg.HtmlHint.HtmlHintAutoWidth = on;
    if (on && !enlarged_ && !isMaximized()) {
        // The picture fills the window as the user sized it, not as it was
        // closed around the smaller picture.
        const QRect old = geometry();
        const QSize size(std::max(50, Cfg.HtmlHint.Form_Width), std::max(50, Cfg.HtmlHint.Form_Height));
        placing_ = true;
        setGeometry(QRect(QPoint(old.left(), old.bottom() + 1 - size.height()), size));
        placing_ = false;
    }
    layoutImage();
    fitToPicture();
}

void ImagePopup::setPinned(bool on)
{
    pinned_ = on;
    Cfg.HtmlHint.NoClose = on;
}

void ImagePopup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (image_.isNull())
        showMessage(label_->text());
    else if (Cfg.HtmlHint.HtmlHintAutoWidth)
        layoutImage();
    if (placing_ || isMaximized() || isMinimized() || !isVisible())
        return;
    if (enlarged_) {
        Cfg.HtmlHint.Form_Width_L = width();
        Cfg.HtmlHint.Form_Height_L = height();
    } else {
        Cfg.HtmlHint.Form_Width = width();
        Cfg.HtmlHint.Form_Height = height();
    }
}

void ImagePopup::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (placing_ || isMaximized() || isMinimized() || !isVisible())
        return;
    if (!enlarged_) {
        Cfg.HtmlHint.Form_Left = x();
        Cfg.HtmlHint.Form_Top = y();
    } else if (Cfg.HtmlHint.NoClose) {
        Cfg.HtmlHint.Form_Left_L = x();
        Cfg.HtmlHint.Form_Top_L = y();
    }
}

void ImagePopup::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* full = menu.addAction(QStringLiteral("拡大表示(&B)"));
    full->setCheckable(true);
    full->setChecked(enlarged_);
    connect(full, &QAction::triggered, this, [this](bool on) { setEnlarged(on); });
    QAction* fit = menu.addAction(QStringLiteral("横幅を合わせる(&W)"));
    fit->setCheckable(true);
    fit->setChecked(Cfg.HtmlHint.HtmlHintAutoWidth);
    connect(fit, &QAction::triggered, this, [this](bool on) { setFullWidth(on); });
    QAction* pin = menu.addAction(QStringLiteral("自動クローズ禁止(&C)"));
    pin->setCheckable(true);
    pin->setChecked(pinned_);
    connect(pin, &QAction::triggered, this, [this](bool on) { setPinned(on); });
    QAction* save = menu.addAction(QStringLiteral("画像を保存(&S)"));
    save->setEnabled(!image_.isNull());
    connect(save, &QAction::triggered, this, [this] { saveWithDialog(); });
    connect(menu.addAction(QStringLiteral("設定(&C)...")), &QAction::triggered, this, [this] { openSettings(); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("閉じる(&X)")), &QAction::triggered, this, &QWidget::close);
    menuOpen_ = true;
    menu.exec(event->globalPos());
    menuOpen_ = false;
}

void ImagePopup::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!pinned_ && !enlarged_ && !menuOpen_ && !geometry().contains(QCursor::pos()))
        close();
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
    std::string folder = Cfg.Frm_C.ImageSavePath.empty() ? Cfg.ExePath : Cfg.Frm_C.ImageSavePath;
    QString start = sjq(folder);
    if (!start.isEmpty() && !start.endsWith(QLatin1Char('/')))
        start += QLatin1Char('/');
    start += sjq(ImageFileName());
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("画像を保存"), start);
    if (chosen.isEmpty())
        return;
    saveTo(QFile::encodeName(chosen).toStdString());
}

void ImagePopup::saveTo(const std::string& path)
{
    const std::string url = url_;
    const int mode = Cfg.Frm_C.ImageSameNameSave;
    QPointer<ImagePopup> guard(this);
    // One of the program's jobs: quitting stops a save still downloading.
    BackgroundJobs::program().run([url, path, mode, guard](const BackgroundJobs::Job& job) {
        ImageFetchLimits limits;
        limits.cancelled = job.cancelCheck();
        const ImageSaveResult result = SaveImageFromUrl(url, path, mode, limits);
        job.post([guard, result, path] {
            if (result.saved) {
                // The next save offers the folder of the file the user chose.
                const QString folder = QFileInfo(QFile::decodeName(path.c_str())).absolutePath();
                Cfg.Frm_C.ImageSavePath = utf8ToSjis(folder.toStdString());
                const QString shown = QFile::decodeName(result.path.c_str());
                SetStatusText(utf8ToSjis(("画像を保存しました: " + shown).toStdString()), StatusPaneMain, 0, false);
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
            window->openSettingsPage(kImageSettingsPage);
            return;
        }
    }
    SayNotBuiltYet("画像の設定");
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
