/*
 * Shows a message with a read-only list of lines that can be folded out beneath it, and keeps the
 * window's geometry in Cfg.Main. The first show places the window collapsed at a fixed height, and
 * ButDetailClick then switches between that fixed height and a free one. Resizes are stored as the
 * height while expanded, and ending the dialog stores position and width, so the remembered height
 * belongs to the expanded form.
 */
#include "mainwin/update/TDlgUpdate.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/settings/Settings.h"

TDlgUpdate::TDlgUpdate(QWidget* owner, const QString& message, const std::vector<std::string>& lines)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgUpdate"));
    setWindowTitle(QStringLiteral("Zavel2アップデート"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    Label1 = new QLabel(message, top);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    row->addWidget(Label1, 1);
    auto* buttons = new QVBoxLayout;
    ButClose = new QPushButton(QStringLiteral("閉じる"), top);
    ButClose->setObjectName(QStringLiteral("ButClose"));
    ButClose->setDefault(true);
    ButDetail = new QPushButton(QStringLiteral("詳細 >>"), top);
    ButDetail->setObjectName(QStringLiteral("ButDetail"));
    buttons->addWidget(ButClose);
    buttons->addWidget(ButDetail);
    buttons->addStretch();
    row->addLayout(buttons);

    Details = new QPlainTextEdit(this);
    Details->setObjectName(QStringLiteral("Details"));
    Details->setReadOnly(true);
    QString text;
    if (lines.empty()) {
        text = QStringLiteral("新しいファイルはありません。");
    } else {
        text = QStringLiteral("新しいファイル (%1):\n").arg(lines.size());
        for (const std::string& line : lines)
            text += sjisToQString(line) + QLatin1Char('\n');
        text += QStringLiteral("\nこのプログラムはファイルをダウンロードしません。新しい版は自分で入手して下さい。");
    }
    Details->setPlainText(text);
    Details->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(Details, 1);

    connect(ButClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButDetail, &QPushButton::clicked, this, &TDlgUpdate::ButDetailClick);
}

int TDlgUpdate::collapsedHeight() const
{
    // With a CaptionHeight of 30 this gives 160, or more when the layout's own minimum is taller,
    // so the message is not cut off.
    return std::max(Cfg.CaptionHeight + 130, minimumSizeHint().height());
}

void TDlgUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; placing it once leaves the user's later
    // moves alone.
    if (placed_)
        return;
    placed_ = true;
    auto& m = Cfg.Main;
    // A stored height smaller than the collapsed window, such as 0, is no usable expanded height:
    // with CaptionHeight 30, anything under 160 becomes 320.
    if (m.AutoUpdate_Height < Cfg.CaptionHeight + 130)
        m.AutoUpdate_Height = Cfg.CaptionHeight + 290;
    restoreWindowGeometry(*this, QRect(QPoint(m.AutoUpdate_Left, m.AutoUpdate_Top),
                                       QSize(std::max(m.AutoUpdate_Width, minimumSizeHint().width()), collapsedHeight())));
    setFixedHeight(collapsedHeight());
}

void TDlgUpdate::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (expanded_ && height() > collapsedHeight())
        Cfg.Main.AutoUpdate_Height = height();
}

void TDlgUpdate::ButDetailClick()
{
    if (expanded_) {
        // Cleared before the height is fixed, so that the resize event this causes does not
        // overwrite the remembered expanded height.
        expanded_ = false;
        Details->hide();
        ButDetail->setText(QStringLiteral("詳細 >>"));
        // Collapsed, only the width may change.
        setFixedHeight(collapsedHeight());
        return;
    }
    expanded_ = true;
    // setFixedHeight pinned both minimum and maximum; both must be opened again or the window
    // could not grow.
    setMinimumHeight(collapsedHeight());
    setMaximumHeight(QWIDGETSIZE_MAX);
    Details->show();
    ButDetail->setText(QStringLiteral("<< 詳細"));
    // Grown by the rule every window is placed by: no taller than the
    // screen's free area.
    restoreWindowGeometry(*this, QRect(geometry().topLeft(),
                                       QSize(width(), std::max(Cfg.Main.AutoUpdate_Height, collapsedHeight()))));
}

void TDlgUpdate::rememberPlace()
{
    Cfg.Main.AutoUpdate_Top = windowPlace(*this).y();
    Cfg.Main.AutoUpdate_Left = windowPlace(*this).x();
    Cfg.Main.AutoUpdate_Width = width();
}

void TDlgUpdate::closeEvent(QCloseEvent* event)
{
    rememberPlace();
    QDialog::closeEvent(event);
}

void TDlgUpdate::done(int result)
{
    // The close button and Escape arrive here without a close event, so the place is stored here
    // as well as in closeEvent.
    rememberPlace();
    QDialog::done(result);
}
