/*
 * Lets the user edit the button list of one tool bar at a time. Adding, removing and moving follow
 * one path: read the bar's names with buttonsOf(), change that copy, hand it back through store(),
 * rebuild the right-hand list with showButtons(), then set the selection again. The dialog keeps
 * no list of its own, and a row number in LsvButtons serves as an index into buttonsOf(). That
 * works because ToolBars::setButtons() keeps just the names that have an action, so showButtons()
 * has no name to skip.
 */
#include "mainwin/bars/ToolBarCustomize.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "mainwin/commands/Commands.h"
#include "mainwin/bars/ToolBars.h"
#include "platform/desktop/WindowPlace.h"

namespace {

// Stands in the command list for a divider; addSelected() swaps it for the name of a real
// separator action.
constexpr char kDivider[] = "|";

// Menu texts mark their mnemonic with "&", which a list would show as it is: "Open(&O)" becomes
// "Open(O)".
QString captionOf(const QAction* a)
{
    QString text = a->text();
    text.remove(QLatin1Char('&'));
    return text;
}

}  // namespace

ToolBarCustomize::ToolBarCustomize(ToolBars& bars, CommandRegistry& commands, QWidget* parent)
    : QDialog(parent), bars_(bars), reg_(commands)
{
    setObjectName(QStringLiteral("ToolBarCustomize"));
    setWindowTitle(QStringLiteral("カスタマイズ"));
    // The dialog deletes itself when closed, so it must be created with new and its pointer is not
    // valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);

    CmbBar = new QComboBox(this);
    // A bar that does not exist in this window gets no entry. The entry shows the bar's title and
    // carries its component name as data, which the other methods pass to ToolBars.
    for (const char* name : {"TlbMain", "TlbFrmA", "TlbFrmB", "TlbFrmC", "TlbFrmD"})
        if (QWidget* bar = bars_.bar(name))
            CmbBar->addItem(bar->windowTitle(), QString::fromLatin1(name));

    LsvCommands = new QListWidget(this);
    auto* divider = new QListWidgetItem(QStringLiteral("──── 区切り ────"), LsvCommands);
    divider->setData(Qt::UserRole, QString::fromLatin1(kDivider));
    // The separators of the main list are skipped, since the divider row above stands for them.
    for (QAction* a : reg_.mainActions()) {
        if (a->isSeparator())
            continue;
        auto* item = new QListWidgetItem(a->icon(), captionOf(a), LsvCommands);
        item->setData(Qt::UserRole, a->objectName());
    }
    LsvButtons = new QListWidget(this);

    auto* add = new QPushButton(QStringLiteral("追加(&A) →"), this);
    auto* remove = new QPushButton(QStringLiteral("← 削除(&D)"), this);
    auto* up = new QPushButton(QStringLiteral("上へ(&U)"), this);
    auto* down = new QPushButton(QStringLiteral("下へ(&N)"), this);
    auto* reset = new QPushButton(QStringLiteral("初期状態(&R)"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    connect(add, &QPushButton::clicked, this, &ToolBarCustomize::addSelected);
    connect(remove, &QPushButton::clicked, this, &ToolBarCustomize::removeSelected);
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(reset, &QPushButton::clicked, this, &ToolBarCustomize::resetBar);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the box was filled: the first addItem() already changes the index, and
    // showButtons() needs LsvButtons to exist.
    connect(CmbBar, &QComboBox::currentIndexChanged, this, [this] { showButtons(); });
    connect(LsvCommands, &QListWidget::itemDoubleClicked, this, [this] { addSelected(); });

    auto* middle = new QVBoxLayout;
    for (QPushButton* b : {add, remove, up, down, reset})
        middle->addWidget(b);
    middle->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(LsvCommands, 1);
    lists->addLayout(middle);
    lists->addWidget(LsvButtons, 1);
    auto* root = new QVBoxLayout(this);
    root->addWidget(CmbBar);
    root->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    root->addLayout(bottom);
    // Both lists wide enough for the longest caption of a command, at the
    // user's font, within a share of the screen.
    int listWidth = LsvCommands->sizeHintForColumn(0) + 2 * LsvCommands->frameWidth() +
                    LsvCommands->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, LsvCommands) + 4;
    // On a screen area 1920 pixels wide the limit is 768. An empty area sets no limit.
    if (const QRect area = screenAreaAt(parent ? parent->window()->geometry().center() : QPoint()); !area.isEmpty())
        listWidth = std::min(listWidth, area.width() * 2 / 5);
    for (QListWidget* list : {LsvCommands, LsvButtons})
        list->setMinimumWidth(listWidth);
    showButtons();
    // Resized before the placing, so that the final size is what gets fitted to the screens.
    resize(sizeHint().expandedTo(QSize(560, 420)));
    keepWindowOnScreens(*this, OnScreen::Whole);
}

void ToolBarCustomize::showButtons()
{
    LsvButtons->clear();
    const std::string bar = CmbBar->currentData().toString().toStdString();
    for (const std::string& name : bars_.buttonsOf(bar)) {
        const QAction* a = reg_.action(name);
        if (!a)
            continue;
        auto* item = a->isSeparator() ? new QListWidgetItem(QStringLiteral("──── 区切り ────"), LsvButtons)
                                      : new QListWidgetItem(a->icon(), captionOf(a), LsvButtons);
        item->setData(Qt::UserRole, QString::fromStdString(name));
    }
}

void ToolBarCustomize::store(const std::vector<std::string>& names)
{
    bars_.setButtons(CmbBar->currentData().toString().toStdString(), names);
}

void ToolBarCustomize::addSelected()
{
    const QListWidgetItem* chosen = LsvCommands->currentItem();
    if (!chosen)
        return;
    const std::string bar = CmbBar->currentData().toString().toStdString();
    std::string name = chosen->data(Qt::UserRole).toString().toStdString();
    if (name == kDivider) {
        // A divider is a separator entry of the list; the first one serves.
        for (QAction* a : reg_.mainActions())
            if (a->isSeparator()) {
                name = a->objectName().toStdString();
                break;
            }
    }
    std::vector<std::string> names = bars_.buttonsOf(bar);
    // The new button goes behind the selected one, or at the end when none is selected: with row 0
    // selected it is inserted at 1. Selecting it afterwards makes repeated adds line up in order.
    const int at = LsvButtons->currentRow() < 0 ? static_cast<int>(names.size()) : LsvButtons->currentRow() + 1;
    names.insert(names.begin() + at, name);
    store(names);
    showButtons();
    LsvButtons->setCurrentRow(at);
}

void ToolBarCustomize::removeSelected()
{
    const int row = LsvButtons->currentRow();
    std::vector<std::string> names = bars_.buttonsOf(CmbBar->currentData().toString().toStdString());
    if (row < 0 || row >= static_cast<int>(names.size()))
        return;
    names.erase(names.begin() + row);
    store(names);
    showButtons();
    // The button that moved up takes the selection. After row 3 of 4 goes, three are left and
    // min(3, 2) selects row 2; an emptied list gives -1, no selection.
    LsvButtons->setCurrentRow(std::min(row, LsvButtons->count() - 1));
}

void ToolBarCustomize::moveSelected(int by)
{
    const int row = LsvButtons->currentRow();
    std::vector<std::string> names = bars_.buttonsOf(CmbBar->currentData().toString().toStdString());
    // The check below makes a move past either end do nothing. The two entries are swapped, so a
    // step larger than one would not shift those in between.
    const int to = row + by;
    if (row < 0 || to < 0 || to >= static_cast<int>(names.size()))
        return;
    std::swap(names[static_cast<size_t>(row)], names[static_cast<size_t>(to)]);
    store(names);
    showButtons();
    LsvButtons->setCurrentRow(to);
}

void ToolBarCustomize::resetBar()
{
    bars_.resetButtons(CmbBar->currentData().toString().toStdString());
    showButtons();
}
