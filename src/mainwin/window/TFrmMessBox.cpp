#include "mainwin/window/TFrmMessBox.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QFontMetrics>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>


#include "platform/text/Sjis.h"
#include "platform/desktop/TitleFit.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/files/StringList.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"

QPointer<TFrmMessBox> FrmMessBox;

namespace {
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 180;
}  // namespace

TFrmMessBox::TFrmMessBox(QWidget* owner, std::string text)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), Text(std::move(text)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone decides when the program ends
    setWindowTitle(QString::fromLatin1(kDefaultMessageCaption));

    MemText = new QPlainTextEdit(this);
    MemText->setReadOnly(true);
    MemText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ButSaveFile = new QPushButton(QStringLiteral("保存(&S)..."), this);
    ButClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButSaveFile);
    buttons->addWidget(ButClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MemText, 1);
    layout->addLayout(buttons);

    chooseSaveFile = [this](const QString& folder) {
        QFileDialog dialog(this, QString(), folder, QStringLiteral("テキストファイル(*.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setWindowModality(Qt::WindowModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    connect(ButSaveFile, &QPushButton::clicked, this, [this] { ButSaveFileClick(); });
    connect(ButClose, &QPushButton::clicked, this, [this] { ButCloseClick(); });
    // Esc closes it like any dialog, wherever the focus is in it.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [this] { ButCloseClick(); });
    // Enter presses the button that has the keys, else closes, as in a
    // dialog whose default button is 閉じる.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                button->click();
            else
                ButCloseClick();
        });
    }
}

void TFrmMessBox::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shownOnce) return;
    shownOnce = true;
    FormShow();
}

namespace {
// Room a text box keeps around its text, and how much of the screen a
// window grown to its text may take (percent).
constexpr int kTextMargins = 16;
constexpr int kMostOfScreen = 80;
// A text longer than this fills most of any screen, whatever its lines.
constexpr int kMaxTextBytes = 256 * 1024;
// The side of the screen taken where none is known.
constexpr int kNoScreenSide = 1000;
// Room between two columns of a text whose lines are cut by tabs, in
// widths of the letter x.
constexpr int kColumnGap = 3;

// A text of tab-cut lines (such as the list of keys: category, command,
// key) shows in columns: each tab stop lies past the widest cell before it
// in any line. Returns the stops (empty for a text without tabs) and the
// width the widest line takes with them.
std::pair<QList<QTextOption::Tab>, int> columnStops(const QStringList& lines, const QFontMetrics& metrics) {
    QList<int> widths;  // widest cell of each column but the last
    int widest = 0;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i + 1 < cells.size(); ++i) {
            if (widths.size() <= i) widths.append(0);
            widths[i] = std::max(widths[i], metrics.horizontalAdvance(cells[i]));
        }
    }
    QList<QTextOption::Tab> stops;
    const int gap = kColumnGap * metrics.horizontalAdvance(QLatin1Char('x'));
    int x = 0;
    for (int w : widths) {
        x += w + gap;
        stops.append(QTextOption::Tab(x, QTextOption::LeftTab));
    }
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        const int last = metrics.horizontalAdvance(cells.back());
        const qsizetype before = cells.size() - 1;
        widest = std::max(widest, (before > 0 ? static_cast<int>(stops[before - 1].position) : 0) + last);
    }
    return {stops, widest};
}
}  // namespace

QSize TFrmMessBox::sizeForText() {
    const QString text = sjisToQString(Text);
    const QFontMetrics metrics(MemText->font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const auto [stops, widest] = columnStops(lines, metrics);
    QTextOption option = MemText->document()->defaultTextOption();
    if (!stops.isEmpty()) {
        option.setTabs(stops);
        MemText->document()->setDefaultTextOption(option);
    }
    const QSize chrome = (sizeHint() - MemText->sizeHint()).expandedTo(QSize(0, 0));  // buttons, margins
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int frame = 2 * MemText->frameWidth();
    const auto& b = Cfg.MessBox;
    const QRect area = screenAreaAt(QPoint(b.Form_Left, b.Form_Top));
    const QSize most = (area.isEmpty() ? QSize(kNoScreenSide, kNoScreenSide) : area.size()) * kMostOfScreen / 100;

    // As wide as its widest line (and its title), within most of the screen.
    int width = std::max({widest + kTextMargins + scrollBar + frame + chrome.width(),
                          widthForTitle(*this, windowTitle()), minimumSizeHint().width()});
    width = std::min(width, most.width());
    // As high as the text takes at that width, its long lines wrapped as the
    // memo wraps them; a longer text scrolls inside. A text this long
    // cannot fit in any case, and is not laid out twice.
    int textHeight = most.height();
    if (Text.size() <= kMaxTextBytes) {
        QTextDocument doc;
        doc.setDefaultFont(MemText->font());
        doc.setDocumentMargin(MemText->document()->documentMargin());
        option.setWrapMode(MemText->wordWrapMode());
        doc.setDefaultTextOption(option);
        doc.setPlainText(text);
        doc.setTextWidth(width - chrome.width() - frame - scrollBar);
        textHeight = static_cast<int>(std::ceil(doc.size().height())) + kTextMargins / 2;
    }
    const int height =
        std::min(std::max(textHeight + frame + chrome.height(), minimumSizeHint().height()), most.height());
    return QSize(width, height);
}

void TFrmMessBox::FormShow() {
    const auto& b = Cfg.MessBox;
    // A text is read whole: the window takes the size of the text at the
    // user's font, within most of the screen, whatever size an earlier one
    // (the list of keys) had when it closed; only its place is kept.
    const QSize size = Text.empty() ? QSize(kDefaultWidth, kDefaultHeight) : sizeForText();
    resize(size);
    restoreWindowPlace(*this, QPoint(b.Form_Left, b.Form_Top));
    // The whole window, frame included once the window manager has put it
    // round, stays on the screen.
    keepWindowOnScreens(*this, OnScreen::Whole);
    // The text goes in once the window is up, so a long text does not hold
    // back its first paint.
    if (!Text.empty())
        QTimer::singleShot(0, this, [this] { MemText->setPlainText(sjisToQString(Text)); });
}

void TFrmMessBox::closeEvent(QCloseEvent* e) {
    FormClose();
    QWidget::closeEvent(e);
}

void TFrmMessBox::FormClose() {
    if (windowState() != Qt::WindowNoState) return;
    auto& b = Cfg.MessBox;
    b.Form_Top = windowPlace(*this).y();
    b.Form_Left = windowPlace(*this).x();
    b.Form_Width = width();
    b.Form_Height = height();
}

void TFrmMessBox::ButSaveFileClick() {
    const QString chosen = chooseSaveFile(QFile::decodeName(QByteArray::fromStdString(Cfg.ExePath)));
    if (chosen.isEmpty()) return;
    const QString file = withTextExtension(chosen);
    StringList lines;
    lines.setText(qstringToSjis(MemText->toPlainText()));
    if (!lines.saveToFile(QFile::encodeName(file).toStdString()))
        ShowMessageBox("", qstringToSjis(file + QStringLiteral(" に保存できませんでした。")));
}

void TFrmMessBox::ButCloseClick() { close(); }

QString withTextExtension(const QString& file) {
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    const QString name = file.mid(slash + 1);
    // A leading dot alone (".profile") is a name, not an extension.
    if (name.isEmpty() || name.lastIndexOf(QLatin1Char('.')) > 0) return file;
    return file + QStringLiteral(".txt");
}
