/*
 * Builds a white box with a picture above a panel of version text and links, and runs it through
 * one event filter. The constructor makes the widgets; the first Show event calls FormShow, which
 * loads the picture and fixes the sizes. Mouse events on the dialog, the panel and the two link
 * labels reach the same filter, which recolours the links through highlight or acts on a click.
 */
#include "dialogs/look/TDlgAbout.h"

#include <QLocale>

#include <algorithm>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/text/Sjis.h"
#include "shared/desktop/HelpTopics.h"


namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Works on copies of the label's own palette and font, so whatever is not set here, such as the
// larger size of LblClose, survives each change.
void setLinkLook(QLabel* label, const QColor& colour, bool underline, bool bold)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(underline);
    font.setBold(bold);
    label->setFont(font);
}

const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);

}  // namespace

TDlgAbout::TDlgAbout(const std::string& folder, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      folder_(folder)
{
    setObjectName(QStringLiteral("DlgAbout"));
    setWindowTitle(QStringLiteral("Zavel2"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setMouseTracking(true);
    // The dialog filters itself too, so its own Show event and mouse moves arrive in eventFilter
    // beside those of its children.
    installEventFilter(this);

    // Only a default: the member is public and may be replaced before the link is clicked.
    openHomePage = [](const std::string& topic) { ShowHelpTopic(topic); };

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMouseTracking(true);
    Panel1->installEventFilter(this);
    auto* grid = new QGridLayout(Panel1);
    LblVersion = new QLabel(Panel1);
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    grid->addWidget(LblVersion, 0, 0, 1, 2, Qt::AlignHCenter);
    auto* rule = new QFrame(Panel1);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, 1, 0, 1, 2);
    auto link = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, Panel1);
        label->setObjectName(QString::fromLatin1(name));
        label->setCursor(Qt::PointingHandCursor);
        // Without tracking, Qt sends MouseMove only while a button is held down.
        label->setMouseTracking(true);
        label->installEventFilter(this);
        return label;
    };
    grid->addWidget(new QLabel(QString::fromUtf8("ホームページ："), Panel1), 2, 0, Qt::AlignRight);
    LblURL = link("LblURL", QString::fromUtf8("Zavel2について（ヘルプ）"));
    grid->addWidget(LblURL, 2, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QString::fromUtf8("メール："), Panel1), 3, 0, Qt::AlignRight);
    LblMail = new QLabel(QString::fromUtf8("なし"), Panel1);
    LblMail->setObjectName(QStringLiteral("LblMail"));
    grid->addWidget(LblMail, 3, 1, Qt::AlignLeft);
    LblClose = link("LblClose", QString::fromUtf8("閉じる"));
    QFont big = LblClose->font();
    big.setPixelSize(19);
    LblClose->setFont(big);
    grid->addWidget(LblClose, 4, 0, 1, 2, Qt::AlignHCenter);
    highlight(0);
}

// Sizes depend on the loaded picture and on the version text, so both are set before anything is
// measured or placed.
void TDlgAbout::FormShow()
{
    picture_ = LoadSplashPicture(folder_);
    QImage image = picture_.image;
    if (picture_.source == SplashPicture::Bitmap) {
        // Magenta is drawn as the window's white.
        image = image.convertToFormat(QImage::Format_ARGB32);
        // Both sides are masked to their low 24 bits, so the alpha byte plays no part in the
        // match.
        const QRgb magenta = qRgb(255, 0, 255);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] & 0xFFFFFF) == (magenta & 0xFFFFFF))
                    row[x] = qRgb(255, 255, 255);
        }
    }
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->setFixedSize(image.size());
    // The decimal sign follows the default locale: "Ver2.00" with a point, "Ver2,00" where a comma
    // is used.
    LblVersion->setText(QStringLiteral("Ver") + QLocale().toString(2.0, 'f', 2) + q("-00 β22-09"));

    // The panel sits below the picture; the window is as wide as the
    // picture with 15 pixels each side, or as the panel needs.
    Panel1->adjustSize();
    // A picture 400 wide asks for 430; if the panel needs no more, the picture starts at x = 15. A
    // panel needing 500 sets the width instead, and the picture moves to x = 50.
    const int width = std::max(Panel1->sizeHint().width(), image.width() + 30);
    const int pictureTop = 8;
    Image1->move((width - image.width()) / 2, pictureTop);
    Panel1->setGeometry((width - Panel1->sizeHint().width()) / 2, pictureTop + image.height() + 8,
                        Panel1->sizeHint().width(), Panel1->sizeHint().height());
    // bottom() is the last row inside the panel, so adding 9 leaves 8 rows free. With a picture
    // 100 high the panel starts at 116; if it is 120 high, bottom() is 235 and the window 244.
    setFixedSize(width, Panel1->geometry().bottom() + 9);
}

// Sets both labels on each call, so lighting one puts out the other; a number other than 1 or 3
// puts out both. LblClose stays bold either way.
void TDlgAbout::highlight(int link)
{
    setLinkLook(LblURL, link == 1 ? kBlue : kNavy, link == 1, false);
    setLinkLook(LblClose, link == 3 ? kBlue : kNavy, link == 3, true);
}

void TDlgAbout::LblURLClick()
{
    // Calling an empty std::function would throw, so a cleared handler just makes the link do
    // nothing.
    if (openHomePage)
        openHomePage(kAboutHelpTopic);
    // The browser may have come up in front: the box comes back on top.
    // (Changing its window flags now would hide it and end its showing.)
    raise();
    activateWindow();
}

bool TDlgAbout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // shown_ limits the set-up to the first showing; hiding and showing the box again neither
        // reloads the picture nor lays it out anew.
        if (watched == this && !shown_) {
            shown_ = true;
            FormShow();
        }
        break;
    case QEvent::MouseMove:
    case QEvent::Enter:
        if (watched == LblURL)
            highlight(1);
        else if (watched == LblClose)
            highlight(3);
        else if (watched == Panel1 || watched == this)
            highlight(0);
        break;
    case QEvent::MouseButtonRelease:
        if (watched == LblURL) {
            LblURLClick();
            // True ends the event here, so the label itself never sees the release. Events not
            // consumed go on to QDialog's filter below.
            return true;
        }
        if (watched == LblClose) {
            accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
