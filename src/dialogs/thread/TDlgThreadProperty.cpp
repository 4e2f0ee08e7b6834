/*
 * Shows the stored facts of one thread and lets its sub caption, degree, two marks and thumbnail
 * choice be edited. The constructor takes no thread, so the thread field must be set before the
 * dialog is shown. The show event runs FormShow, which copies the thread into the widgets and
 * remembers both marks as they were; ButOKClick compares with the old values to decide what has to
 * be written. The log file's path works as a link: eventFilter turns mouse events on that label
 * into a colour change or a call of LblDataFNClick, which opens the log in the configured editor.
 */
#include "dialogs/thread/TDlgThreadProperty.h"
#include "dialogs/thread/OkCancelButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/settings/Settings.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Read-only facts look like labels that can still be selected and copied.
QLineEdit* factEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFrame(false);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, edit->style()->standardPalette().color(QPalette::Button));
    edit->setPalette(palette);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 60);
    return edit;
}

QLabel* factLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

TDlgThreadProperty::TDlgThreadProperty(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("DlgThreadProperty"));
    setWindowTitle(q("スレッドのプロパティ"));
    // The default starter leaves its failure text in startFailure_, from which LblDataFNClick
    // builds its message. As a replaceable function it can be swapped without touching the click
    // handling.
    startEditor = [this](const QString& program, const QStringList& arguments) {
        return StartOutsideProgramQuietly(program, arguments, QString(), &startFailure_);
    };

    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    int row = 0;
    EdtThreadSubCaption = new QLineEdit(this);
    EdtThreadSubCaption->setObjectName(QStringLiteral("EdtThreadSubCaption"));
    grid->addWidget(EdtThreadSubCaption, row++, 0, 1, 2);

    // row is captured by reference, so the rows placed directly in the grid further down carry on
    // from the same count.
    auto addRow = [&](const char* caption, QWidget* field) {
        grid->addWidget(new QLabel(q(caption), this), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(field, row, 1);
        ++row;
    };
    EdtThreadCaption = factEdit(this, "EdtThreadCaption");
    addRow("タイトル：", EdtThreadCaption);
    EdtThreadUrl = factEdit(this, "EdtThreadUrl");
    addRow("URL：", EdtThreadUrl);
    LblBoardCaption = factLabel(this, "LblBoardCaption");
    addRow("板名：", LblBoardCaption);
    LblDataFN = new QLabel(this);
    LblDataFN->setObjectName(QStringLiteral("LblDataFN"));
    LblDataFN->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the dialog watches the label's events itself in
    // eventFilter.
    LblDataFN->installEventFilter(this);
    addRow("datファイル：", LblDataFN);
    LblResCount = factLabel(this, "LblResCount");
    addRow("既得レス数：", LblResCount);
    LblDataSize = factLabel(this, "LblDataSize");
    addRow("datサイズ：", LblDataSize);
    LblLastGet = factLabel(this, "LblLastGet");
    addRow("取得時間：", LblLastGet);
    LblLastEdit = factLabel(this, "LblLastEdit");
    addRow("書込時間：", LblLastEdit);

    auto* marks = new QWidget(this);
    auto* marksRow = new QHBoxLayout(marks);
    marksRow->setContentsMargins(0, 0, 0, 0);
    ChkBookmark = new QCheckBox(q("お気に入り(&B)"), marks);
    ChkBookmark->setObjectName(QStringLiteral("ChkBookmark"));
    ChkStore = new QCheckBox(q("スレッド倉庫(&S)"), marks);
    ChkStore->setObjectName(QStringLiteral("ChkStore"));
    marksRow->addWidget(ChkBookmark);
    marksRow->addWidget(ChkStore);
    marksRow->addStretch(1);
    addRow("属性：", marks);

    CmbDegree = new QComboBox(this);
    CmbDegree->setObjectName(QStringLiteral("CmbDegree"));
    CmbDegree->addItems({q("なし"), q("1:低"), q("2:やや低"), q("3:中"), q("4:やや高"), q("5:高")});
    CmbDegree->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(new QLabel(q("重要度："), this), row, 0);
    grid->addWidget(CmbDegree, row++, 1, Qt::AlignLeft);
    CmbThumbnail = new QComboBox(this);
    CmbThumbnail->setObjectName(QStringLiteral("CmbThumbnail"));
    CmbThumbnail->addItems({q("設定に従う"), q("全て表示"), q("表示しない")});
    CmbThumbnail->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(new QLabel(q("サムネイル表示："), this), row, 0);
    grid->addWidget(CmbThumbnail, row++, 1, Qt::AlignLeft);

    const OkCancelButtons buttons = addOkCancelButtons(this, column, [this] { ButOKClick(); });
    ButOK = buttons.ok;
    ButCancel = buttons.cancel;
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void TDlgThreadProperty::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Without a thread only the window position is restored, and the fields stay as they were.
void TDlgThreadProperty::FormShow()
{
    restoreWindowPlace(*this, QPoint(Cfg.ThProperty.Form_Left, Cfg.ThProperty.Form_Top));
    if (!thread)
        return;
    const int state = Ch2Obj ? Ch2Obj->BookmarkState(thread->DatUrl) : 0;
    // Bit 0 of the state is the bookmark mark and bit 1 the store mark, so a state of 3 ticks both
    // boxes. The values are remembered because ButOKClick can only toggle a mark and must know
    // whether it changed.
    wasBookmarked = (state & 1) != 0;
    wasStored = (state & 2) != 0;
    ChkBookmark->setChecked(wasBookmarked);
    ChkStore->setChecked(wasStored);

    TCh2Net* net = thread->Board ? thread->Board->Net : nullptr;
    // The sub caption can be edited only for a thread that has an entry in the net's list; a
    // thread without a board or net counts as having none.
    const bool registered = net && net->IndexOfResEntry(thread->DatUrl) >= 0;
    EdtThreadSubCaption->setEnabled(registered);
    EdtThreadSubCaption->setText(sjisToQString(thread->SubCaption.empty() ? thread->Title : thread->SubCaption));

    EdtThreadCaption->setText(sjisToQString(thread->Title));
    // setText leaves the cursor at the end, which would scroll a long title to its tail; position
    // 0 shows its beginning.
    EdtThreadCaption->setCursorPosition(0);
    EdtThreadUrl->setText(sjisToQString(thread->DatUrl));
    EdtThreadUrl->setCursorPosition(0);
    LblBoardCaption->setText(sjisToQString(thread->Board ? thread->Board->Name : std::string()));
    LblResCount->setText(QString::number(thread->PostCount));
    LblDataSize->setText(QString::number(thread->LogSize));
    // The path is in the file system's own encoding, unlike the Shift_JIS texts around it, hence
    // decodeName and not sjisToQString.
    LblDataFN->setText(QFile::decodeName(thread->LogFilePath().c_str()));
    LblLastGet->setText(sjisToQString(thread->LastFetch));
    LblLastEdit->setText(sjisToQString(thread->LastPost));

    // Degrees run against the order of the list: 6 is index 0 (なし) and 1 is index 5 (5:高). A value
    // outside 1 to 6 is shown as なし.
    const int degree = thread->Degree >= 1 && thread->Degree <= 6 ? thread->Degree : 6;
    CmbDegree->setCurrentIndex(6 - degree);
    const int thumbnail = thread->Thumbnail;
    CmbThumbnail->setCurrentIndex(thumbnail >= 0 && thumbnail <= 2 ? thumbnail : 0);
}

void TDlgThreadProperty::ButOKClick()
{
    if (!thread) {
        accept();
        return;
    }
    const std::string subCaption = qstringToSjis(EdtThreadSubCaption->text());
    // Turns the list index back into a degree, the reverse of the step in FormShow: index 2 gives
    // 4.
    const int degree = 6 - CmbDegree->currentIndex();
    if (subCaption != thread->SubCaption || degree != thread->Degree) {
        thread->SubCaption = subCaption;
        thread->Degree = degree;
        TCh2Net* net = thread->Board ? thread->Board->Net : nullptr;
        const int index = net ? net->IndexOfResEntry(thread->DatUrl) : -1;
        if (index < 0) {
            ShowMessageBox("", sj("未読スレッドですか？\r\n未読スレッドのタイトルは変更出来ません。"));
            return;
        }
        // The whole entry is handed over, with the fields not edited here passed on as the thread
        // holds them.
        net->PutResEntry(index, thread->DatUrl, thread->PostCount, thread->LogSize, thread->Title,
                         thread->LastFetch, thread->LastPost, thread->SubCaption, thread->ScrollTop, thread->Degree,
                         thread->FetchedBytes);
        // The entry's line goes through WithReadingAnchor before SaveList runs, so the list is
        // saved with the reworked line.
        net->ResLines[index] = thread->WithReadingAnchor(net->ResLines[index]);
        // A failed save is only reported; the marks and the thumbnail choice are still applied and
        // the dialog closes.
        if (!net->SaveList(0))
            ShowMessageBox("", sj("スレッド一覧ファイル(GetResList.txt)を保存できませんでした。"));
    }
    if (Ch2Obj) {
        // The call flips a mark and does not set it, so it is made only when the box differs from
        // what FormShow found; otherwise an unchanged mark would be turned over. The second
        // argument picks the mark: 0 for the bookmark, 1 for the store.
        if (ChkBookmark->isChecked() != wasBookmarked)
            Ch2Obj->ToggleBookmark(thread, 0);
        if (ChkStore->isChecked() != wasStored)
            Ch2Obj->ToggleBookmark(thread, 1);
    }
    thread->Thumbnail = CmbThumbnail->currentIndex();
    accept();
}

// The editor setting is checked first, so a bad one is reported even when there is no log to open.
// A missing thread or log file ends the click without a message.
void TDlgThreadProperty::LblDataFNClick()
{
    const QString editor = sjisToQString(trimText(Cfg.Main.Editer));
    const QFileInfo editorFile(editor);
    if (editor.isEmpty() || !editorFile.isFile()) {
        ShowMessageBox("", sj("エディタの設定が無効です。\r\n設定 - その他 で設定して下さい。"));
        return;
    }
    if (!thread)
        return;
    const QFileInfo log(QFile::decodeName(thread->LogFilePath().c_str()));
    if (thread->LogFile.empty() || !log.isFile())
        return;
    // The path is one argument of its own: no shell ever reads it.
    startFailure_.clear();
    // An empty startEditor skips the start and the message alike. startFailure_ was cleared just
    // before, so the message cannot carry the reason of an earlier attempt.
    if (startEditor && !startEditor(editorFile.absoluteFilePath(), {log.absoluteFilePath()}))
        ShowMessageBox("", NotStartedText(sj("エディタ"), qstringToSjis(editor), startFailure_));
}

void TDlgThreadProperty::setLinkHot(bool hot)
{
    QPalette palette = LblDataFN->palette();
    // The normal colour is taken from the dialog's palette, not from the label's, which may still
    // hold the green.
    palette.setColor(QPalette::WindowText, hot ? QColor(0, 255, 0) : this->palette().color(QPalette::WindowText));
    LblDataFN->setPalette(palette);
}

bool TDlgThreadProperty::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LblDataFN) {
        switch (event->type()) {
        case QEvent::Enter:
            setLinkHot(true);
            break;
        case QEvent::Leave:
            setLinkHot(false);
            break;
        // The release of any mouse button counts as a click, and returning true keeps the event
        // from the label. Enter and Leave only recolour the text and go on to the base class.
        case QEvent::MouseButtonRelease:
            LblDataFNClick();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgThreadProperty::done(int result)
{
    // The position is read while the window is still shown, since the base call hides it.
    // Cancelling stores it too, because reject also ends here.
    Cfg.ThProperty.Form_Top = windowPlace(*this).y();
    Cfg.ThProperty.Form_Left = windowPlace(*this).x();
    QDialog::done(result);
}
