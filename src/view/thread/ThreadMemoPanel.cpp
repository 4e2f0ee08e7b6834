#include "view/thread/ThreadMemoPanel.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"

namespace {

QToolButton* toolButton(QWidget* parent, const char* name, const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

std::string MemoFileOfTab(const std::string& threadMemoPath) {
    return threadMemoPath.empty() ? Cfg.LogPath + "Information.mem" : threadMemoPath;
}

ThreadMemoPanel::ThreadMemoPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PnlThMemo"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    ButClose = toolButton(this, "ButClose", "閉じる");
    ButClose->setText(QStringLiteral("×"));
    ButSave = toolButton(this, "ButSave", "スレッドメモの保存");
    ButSave->setText(QStringLiteral("保存"));
    ButDelete = toolButton(this, "ButDelete", "スレッドメモの削除");
    ButDelete->setText(QStringLiteral("削除"));
    UpdThMemo = new QSpinBox(this);
    UpdThMemo->setObjectName(QStringLiteral("UpdThMemo"));
    UpdThMemo->setToolTip(QStringLiteral("スレッドメモの幅"));
    UpdThMemo->setRange(kMinWidth, kMaxWidth);
    UpdThMemo->setWrapping(false);
    for (QWidget* w : {static_cast<QWidget*>(ButClose), static_cast<QWidget*>(ButSave),
                       static_cast<QWidget*>(ButDelete)})
        bar->addWidget(w);
    bar->addStretch();
    column->addLayout(bar);
    // The width box on a row of its own, never narrower than its widest
    // number: beside the buttons, a panel at its narrowest squeezed it until
    // the number could not be read.
    UpdThMemo->setMinimumWidth(UpdThMemo->sizeHint().width());
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(UpdThMemo);
    widthRow->addStretch();
    column->addLayout(widthRow);
    MemThMemo = new QPlainTextEdit(this);
    MemThMemo->setObjectName(QStringLiteral("MemThMemo"));
    MemThMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(MemThMemo);

    connect(ButClose, &QToolButton::clicked, this, [this] { ButCloseClick(); });
    connect(ButSave, &QToolButton::clicked, this, [this] { ButSaveClick(); });
    connect(ButDelete, &QToolButton::clicked, this, [this] { ButDeleteClick(); });
    // Typing a width applies on Enter or on leaving the box; the arrows at once.
    connect(UpdThMemo, &QSpinBox::editingFinished, this, [this] { UpdThMemoClick(); });
    connect(UpdThMemo, &QSpinBox::valueChanged, this, [this] {
        if (!UpdThMemo->hasFocus()) UpdThMemoClick();
    });
    hide();
}

ThreadMemoPanel::~ThreadMemoPanel() {
    // The focus leaving the width box as the panel is taken down would apply
    // it to what is left of the panel.
    disconnect(UpdThMemo, nullptr, this, nullptr);
}

void ThreadMemoPanel::openFor(const std::string& path) {
    path_ = path;
    UpdThMemo->blockSignals(true);
    UpdThMemo->setValue(Cfg.Frm_C.MemoWidth);
    UpdThMemo->blockSignals(false);
    std::string bytes;
    QString text = readFileUpTo(path, kOwnFileMaxBytes, bytes) ? sjisToQString(bytes) : QString();
    // The file's lines, each ending in CR LF, back into the edit's text.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    MemThMemo->setPlainText(text);
}

void ThreadMemoPanel::ButSaveClick() {
    if (path_.empty()) return;
    const QString text = MemThMemo->toPlainText();
    if (text.isEmpty()) {
        QFile::remove(QString::fromStdString(path_));
        return;
    }
    std::string bytes;
    for (const QString& line : text.split(QLatin1Char('\n'))) bytes += qstringToSjis(line) + "\r\n";
    if (!writeFileAtomic(path_, bytes))
        ShowMessageBox("", utf8ToSjis("ファイルを保存出来ませんでした。\n") + diskNameToSjis(path_));
}

void ThreadMemoPanel::ButDeleteClick() {
    if (uiMessageBox(kDefaultMessageCaption, utf8ToSjis("スレッドメモを削除します。"), mbOkCancel) != idOk) return;
    MemThMemo->clear();
    if (!path_.empty()) QFile::remove(QString::fromStdString(path_));
}

void ThreadMemoPanel::ButCloseClick() {
    // Closing keeps nothing that was not saved.
    hide();
    if (onWidthChanged) onWidthChanged();
}

void ThreadMemoPanel::UpdThMemoClick() {
    Cfg.Frm_C.MemoWidth = UpdThMemo->value();
    if (onWidthChanged) onWidthChanged();
}
