/*
 * Shows a frameless picture with a red message line while the caller is busy. The constructor
 * loads and lays out everything through FormShow; showNow then centres and paints the window, and
 * SetMessage changes the line afterwards.
 */
#include "dialogs/look/TDlgSplash.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include "platform/text/Sjis.h"

TDlgSplash::TDlgSplash(const std::string& folder, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), folder_(folder)
{
    setObjectName(QStringLiteral("DlgSplash"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    LblMess = new QLabel(this);
    LblMess->setObjectName(QStringLiteral("LblMess"));
    LblMess->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = LblMess->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    LblMess->setPalette(palette);
    FormShow();
}

void TDlgSplash::FormShow()
{
    LblMess->clear();
    picture_ = LoadSplashPicture(folder_);
    const QImage& image = picture_.image;
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->setGeometry(0, 0, image.width(), image.height());
    setFixedSize(image.size());
    if (picture_.source == SplashPicture::Bitmap) {
        const QRegion region = BitmapToRegion(image);
        // An empty region means no usable shape, and the window keeps its full rectangle.
        if (!region.isEmpty())
            setMask(region);
    }
    // The line ends 20 pixels above the picture's lower edge: with a height of 100 and a hint of
    // 16 it starts at y = 64.
    LblMess->setGeometry(8, image.height() - 20 - LblMess->sizeHint().height(), image.width() - 16,
                         LblMess->sizeHint().height());
}

void TDlgSplash::showNow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
    repaint();
    // Lets pending window events through but holds back clicks and keys.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TDlgSplash::SetMessage(const std::string& sjisText)
{
    // Text sent while the window is hidden is dropped, not kept for later.
    if (!isVisible())
        return;
    LblMess->setText(sjisToQString(sjisText));
    // Paints at once, without waiting for the event loop.
    LblMess->repaint();
}
