/*
 * Lets the user edit the list of external tools kept in Tools.ini. Showing the dialog loads the
 * file into tools_, and the list widget mirrors that vector row for row, so adding, deleting and
 * moving must change both in step. The fields and style_ form a draft that reaches tools_ only
 * through ButAddClick or ButEditClick. The file is written only by ButCloseClick; leaving the
 * dialog in another way drops the changes. Texts are Shift_JIS in tools_ and in the file, and are
 * converted where they enter or leave a widget.
 */
#include "dialogs/tools/TDlgGearConf.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/objects/ModelHelpers.h"
#include "platform/files/IniFile.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/files/FileIcon.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// No separator is added here, so Cfg.ConfPath has to end with one.
std::string toolsIniPath() { return Cfg.ConfPath + "Tools.ini"; }

// The style box's items and the show commands they stand for.
constexpr int kStyles[] = {5, 2, 3};

// The reverse of kStyles: 2 gives item 1 and 3 gives item 2. Every other value, such as the 0 read
// when Style is absent, shows as item 0.
int styleItem(int style)
{
    if (style == 2)
        return 1;
    if (style == 3)
        return 2;
    return 0;
}

// The emptiness checks and the stored entry both use this form, so what passes checkInput is
// exactly what gets saved.
std::string trimmed(const QLineEdit* edit) { return trimText(qstringToSjis(edit->text())); }

}  // namespace

std::vector<ToolEntry> ReadToolsIni()
{
    const IniFile ini(toolsIniPath());
    std::vector<ToolEntry> tools;
    // The numbering has to be without gaps: with Tool0 and Tool2 but no Tool1, the empty default
    // title at n = 1 ends the loop and only one tool is read.
    for (int n = 0;; ++n) {
        const std::string section = "Tool" + std::to_string(n);
        ToolEntry t;
        t.title = ini.readString(section, "Title", "");
        if (t.title.empty())
            break;
        t.fileName = ini.readString(section, "FileName", "");
        t.execDir = ini.readString(section, "ExecDir", "");
        t.option = ini.readString(section, "Option", "");
        t.style = ini.readInteger(section, "Style", 0);
        tools.push_back(std::move(t));
    }
    return tools;
}

bool WriteToolsIni(const std::vector<ToolEntry>& tools)
{
    // Written anew: sections left over from a longer list must go.
    IniFile ini(toolsIniPath());
    // ReadToolsIni runs on until a title is missing, so after a cut from five tools to three,
    // Tool3 and Tool4 would come back if they were left here.
    for (const std::string& section : ini.readSections())
        ini.eraseSection(section);
    // Sections are numbered by position, which is how the order set with ButUp and ButDown
    // survives. An entry with an empty title would end the list at the next reading; checkInput
    // keeps such entries out.
    for (size_t n = 0; n < tools.size(); ++n) {
        const std::string section = "Tool" + std::to_string(n);
        ini.writeString(section, "Title", tools[n].title);
        ini.writeString(section, "FileName", tools[n].fileName);
        ini.writeString(section, "ExecDir", tools[n].execDir);
        ini.writeString(section, "Option", tools[n].option);
        ini.writeInteger(section, "Style", tools[n].style);
    }
    return ini.updateFile();
}

TDlgGearConf::TDlgGearConf(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("DlgGearConf"));
    setWindowTitle(q("外部ツール登録"));

    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    column->addLayout(top);
    auto* grid = new QGridLayout;
    top->addLayout(grid, 1);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 44);
        return e;
    };
    EdtTitle = edit("EdtTitle");
    EdtFileName = edit("EdtFileName");
    EdtExecDir = edit("EdtExecDir");
    EdtOption = edit("EdtOption");
    ButFileName = new QPushButton(q("参照..."), this);
    ButFileName->setObjectName(QStringLiteral("ButFileName"));
    CmbStyle = new QComboBox(this);
    CmbStyle->setObjectName(QStringLiteral("CmbStyle"));
    CmbStyle->addItems({q("通常のウィンド"), q("最小化"), q("最大化")});
    CmbStyle->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(new QLabel(q("タイトル"), this), 0, 0);
    grid->addWidget(EdtTitle, 0, 1);
    grid->addWidget(new QLabel(q("ファイル名"), this), 1, 0);
    grid->addWidget(EdtFileName, 1, 1);
    grid->addWidget(ButFileName, 1, 2);
    grid->addWidget(new QLabel(q("作業フォルダ"), this), 2, 0);
    grid->addWidget(EdtExecDir, 2, 1);
    grid->addWidget(new QLabel(q("オプション"), this), 3, 0);
    grid->addWidget(EdtOption, 3, 1);
    grid->addWidget(new QLabel(q("大きさ"), this), 4, 0);
    grid->addWidget(CmbStyle, 4, 1, Qt::AlignLeft);
    ImgIcon = new QLabel(this);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    ImgIcon->setFixedSize(32, 32);
    top->addWidget(ImgIcon, 0, Qt::AlignTop);

    column->addWidget(new QLabel(q("ツール"), this));
    auto* listRow = new QHBoxLayout;
    column->addLayout(listRow);
    LsbTools = new QListWidget(this);
    LsbTools->setObjectName(QStringLiteral("LsbTools"));
    listRow->addWidget(LsbTools, 1);
    auto* moves = new QVBoxLayout;
    listRow->addLayout(moves);
    ButUp = new QToolButton(this);
    ButUp->setObjectName(QStringLiteral("ButUp"));
    ButUp->setArrowType(Qt::UpArrow);
    ButUp->setToolTip(q("上へ"));
    ButDown = new QToolButton(this);
    ButDown->setObjectName(QStringLiteral("ButDown"));
    ButDown->setArrowType(Qt::DownArrow);
    ButDown->setToolTip(q("下へ"));
    moves->addWidget(ButUp);
    moves->addWidget(ButDown);
    moves->addStretch(1);

    auto* buttons = new QHBoxLayout;
    column->addLayout(buttons);
    auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(q(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field
        // could then press one of these.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ButAdd = button("ButAdd", "追加");
    ButDelete = button("ButDelete", "削除");
    ButEdit = button("ButEdit", "変更");
    buttons->addStretch(1);
    ButHelp = button("ButHelp", "ヘルプ");
    ButClose = button("ButClose", "閉じる");
    // The fields start empty and have sent no textChanged yet, so the state EdtTitleChange would
    // give is set by hand.
    ButAdd->setEnabled(false);
    ButDelete->setEnabled(false);
    ButEdit->setEnabled(false);

    // This signal also comes when code moves the current row, not just on a click. Code that
    // changes rows therefore blocks the list's signals, or LsbToolsClick would overwrite the
    // fields.
    connect(LsbTools, &QListWidget::currentRowChanged, this, [this] { LsbToolsClick(); });
    // EdtOption is left out because a tool may have no options; its text does not affect the
    // buttons.
    for (QLineEdit* e : {EdtTitle, EdtFileName, EdtExecDir})
        connect(e, &QLineEdit::textChanged, this, [this] { EdtTitleChange(); });
    connect(CmbStyle, &QComboBox::currentIndexChanged, this, [this] { CmbStyleChange(); });
    connect(ButFileName, &QPushButton::clicked, this, [this] { ButFileNameClick(); });
    connect(ButAdd, &QPushButton::clicked, this, [this] { ButAddClick(); });
    connect(ButEdit, &QPushButton::clicked, this, [this] { ButEditClick(); });
    connect(ButDelete, &QPushButton::clicked, this, [this] { ButDeleteClick(); });
    connect(ButUp, &QToolButton::clicked, this, [this] { ButUpClick(); });
    connect(ButDown, &QToolButton::clicked, this, [this] { ButDownClick(); });
    connect(ButClose, &QPushButton::clicked, this, [this] { ButCloseClick(); });
    connect(ButHelp, &QPushButton::clicked, this, [] { ShowHelpTopic("useother.html#Tool"); });
}

void TDlgGearConf::showEvent(QShowEvent* event)
{
    // Loading on show rather than in the constructor means a dialog shown again starts from the
    // file, without changes abandoned earlier.
    QDialog::showEvent(event);
    FormShow();
}

void TDlgGearConf::FormShow()
{
    restoreWindowPlace(*this, QPoint(Cfg.GearConf.Form_Left, Cfg.GearConf.Form_Top));
    // Every tool of the file is loaded, however many, so that 閉じる never
    // drops the ones after the twentieth.
    tools_ = ReadToolsIni();
    LsbTools->blockSignals(true);
    LsbTools->clear();
    for (const ToolEntry& t : tools_)
        LsbTools->addItem(sjisToQString(t.title));
    // With no current row, ButEditClick and ButDeleteClick have nothing to act on until the user
    // picks a tool.
    LsbTools->setCurrentRow(-1);
    LsbTools->blockSignals(false);
    clearEdits();
}

// Emptying the three required fields also disables the add, delete and change buttons, through
// textChanged and EdtTitleChange.
void TDlgGearConf::clearEdits()
{
    EdtTitle->clear();
    EdtFileName->clear();
    EdtExecDir->clear();
    EdtOption->clear();
    CmbStyle->setCurrentIndex(0);
    // Set by hand because setCurrentIndex sends no signal when item 0 is already shown. After a
    // tool with style 0, which also shows as item 0, style_ would otherwise stay 0.
    style_ = 5;
    ImgIcon->clear();
}

void TDlgGearConf::showIcon(const std::string& fileName, const std::string& title)
{
    // Cleared first, so that the icon of the tool shown before does not linger when the title is
    // "-" or no icon is found.
    ImgIcon->clear();
    if (title == "-")
        return;
    QIcon icon;
    LoadFileIcon(fileName, icon);
    if (!icon.isNull())
        ImgIcon->setPixmap(icon.pixmap(32, 32));
}

void TDlgGearConf::LsbToolsClick()
{
    // The row is -1 when nothing is current; the fields then keep their contents.
    const int row = LsbTools->currentRow();
    if (row < 0 || row >= static_cast<int>(tools_.size()))
        return;
    const ToolEntry& t = tools_[static_cast<size_t>(row)];
    EdtTitle->setText(sjisToQString(t.title));
    EdtFileName->setText(sjisToQString(t.fileName));
    EdtExecDir->setText(sjisToQString(t.execDir));
    EdtOption->setText(sjisToQString(t.option));
    // Showing the stored style must not count as a choice by the user. A stored 7 shows as item 0
    // while style_ holds 7, and ButEditClick then writes 7 back.
    CmbStyle->blockSignals(true);
    CmbStyle->setCurrentIndex(styleItem(t.style));
    CmbStyle->blockSignals(false);
    // A stored style outside the three choices stays as it was until the
    // user picks another in the box.
    style_ = t.style;
    showIcon(t.fileName, t.title);
}

// Runs on each change to one of the three required fields. The selected row plays no part, so
// change and delete can be enabled with no tool selected; their handlers check the row themselves.
void TDlgGearConf::EdtTitleChange()
{
    const bool filled = !trimmed(EdtTitle).empty() && !trimmed(EdtFileName).empty() && !trimmed(EdtExecDir).empty();
    ButAdd->setEnabled(filled);
    ButDelete->setEnabled(filled);
    ButEdit->setEnabled(filled);
}

void TDlgGearConf::CmbStyleChange()
{
    const int item = CmbStyle->currentIndex();
    // Items 0, 1 and 2 give 5, 2 and 3; a box with no current item (-1) falls back to 5.
    style_ = item >= 0 && item < 3 ? kStyles[item] : 5;
}

void TDlgGearConf::useFile(const QString& path)
{
    const QFileInfo file(path);
    EdtFileName->setText(QDir::toNativeSeparators(file.absoluteFilePath()));
    EdtExecDir->setText(QDir::toNativeSeparators(file.absolutePath()));
    const QString name = file.fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // A name without a dot gives no title: the user types one.
    EdtTitle->setText(dot < 0 ? QString() : name.left(dot));
    EdtOption->clear();
    CmbStyle->setCurrentIndex(0);
    style_ = 5;
    // Reads the fields back, so it has to come after they are filled.
    showIcon(qstringToSjis(EdtFileName->text()), qstringToSjis(EdtTitle->text()));
}

void TDlgGearConf::ButFileNameClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), EdtFileName->text());
    // A cancelled file dialog returns an empty path, and the fields stay as they were.
    if (!path.isEmpty())
        useFile(path);
}

// Reports only the first missing field, in the order title, file name, working folder. The click
// handlers are public, so this also covers calls that do not come through an enabled button.
bool TDlgGearConf::checkInput()
{
    if (trimmed(EdtTitle).empty()) {
        ShowMessageBox(kDefaultMessageCaption, sj("タイトルが未入力です。"));
        return false;
    }
    if (trimmed(EdtFileName).empty()) {
        ShowMessageBox(kDefaultMessageCaption, sj("ファイル名が未入力です。"));
        return false;
    }
    if (trimmed(EdtExecDir).empty()) {
        ShowMessageBox(kDefaultMessageCaption, sj("作業フォルダが未入力です。"));
        return false;
    }
    return true;
}

ToolEntry TDlgGearConf::edited() const
{
    // The style comes from style_ and not from the box, because the box cannot show a value
    // outside its three items.
    return {trimmed(EdtTitle), trimmed(EdtFileName), trimmed(EdtExecDir), trimmed(EdtOption), style_};
}

// Moves the highlight without running LsbToolsClick, so text typed but not yet taken over survives
// a move up or down.
void TDlgGearConf::select(int row)
{
    LsbTools->blockSignals(true);
    LsbTools->setCurrentRow(row);
    LsbTools->blockSignals(false);
}

void TDlgGearConf::ButAddClick()
{
    if (!checkInput())
        return;
    // Goes to the end of both lists, which keeps rows and indexes matched. The current row is left
    // alone and equal titles are accepted.
    tools_.push_back(edited());
    LsbTools->addItem(sjisToQString(tools_.back().title));
}

void TDlgGearConf::ButEditClick()
{
    if (!checkInput())
        return;
    const int row = LsbTools->currentRow();
    // The button can be enabled with no row selected, as when a new tool has just been typed in;
    // nothing is changed then.
    if (row < 0 || row >= static_cast<int>(tools_.size()))
        return;
    tools_[static_cast<size_t>(row)] = edited();
    LsbTools->item(row)->setText(sjisToQString(tools_[static_cast<size_t>(row)].title));
}

void TDlgGearConf::ButDeleteClick()
{
    const int row = LsbTools->currentRow();
    if (row < 0 || row >= static_cast<int>(tools_.size()))
        return;
    const std::string question = tools_[static_cast<size_t>(row)].title + sj("を削除します。");
    if (uiMessageBox(kDefaultMessageCaption, question, mbOkCancel) != idOk)
        return;
    tools_.erase(tools_.begin() + row);
    LsbTools->blockSignals(true);
    // takeItem takes the item out of the list and hands its ownership to the caller, hence the
    // delete.
    delete LsbTools->takeItem(row);
    // Taking the current item makes Qt choose a neighbour as current. Dropping that choice keeps
    // the highlight in line with the emptied fields.
    LsbTools->setCurrentRow(-1);
    LsbTools->blockSignals(false);
    clearEdits();
}

void TDlgGearConf::ButUpClick()
{
    const int row = LsbTools->currentRow();
    // Row 0 has nothing above it, and -1 means no selection.
    if (row <= 0 || row >= static_cast<int>(tools_.size()))
        return;
    std::swap(tools_[static_cast<size_t>(row)], tools_[static_cast<size_t>(row - 1)]);
    // Taking the item out shifts the current row for a moment, and LsbToolsClick would load that
    // other tool into the fields.
    LsbTools->blockSignals(true);
    LsbTools->insertItem(row - 1, LsbTools->takeItem(row));
    LsbTools->blockSignals(false);
    select(row - 1);
}

void TDlgGearConf::ButDownClick()
{
    const int row = LsbTools->currentRow();
    if (row < 0 || row + 1 >= static_cast<int>(tools_.size()))
        return;
    std::swap(tools_[static_cast<size_t>(row)], tools_[static_cast<size_t>(row + 1)]);
    LsbTools->blockSignals(true);
    // The target row counts after the removal: moving A down in A, B, C takes A out, leaves B, C,
    // and inserting at 1 gives B, A, C.
    LsbTools->insertItem(row + 1, LsbTools->takeItem(row));
    LsbTools->blockSignals(false);
    select(row + 1);
}

void TDlgGearConf::ButCloseClick()
{
    if (!WriteToolsIni(tools_)) {
        // The list stays in the window: nothing typed is lost.
        ShowMessageBox(kDefaultMessageCaption,
                       sj("外部ツールの設定(Tools.ini)を保存できませんでした。\r\n") + toolsIniPath());
        return;
    }
    // Reached only after a successful write, so the menu is not rebuilt for a list that failed to
    // save. Calling an unset std::function would throw, hence the test.
    if (rebuildMenu)
        rebuildMenu();
    accept();
}

void TDlgGearConf::done(int result)
{
    // Both accepting and rejecting the dialog end here, so its place is remembered either way for
    // FormShow. It is read before QDialog::done hides the window.
    Cfg.GearConf.Form_Top = windowPlace(*this).y();
    Cfg.GearConf.Form_Left = windowPlace(*this).x();
    QDialog::done(result);
}
