/*
 * A toolbar that searches the shown page or the web for the text in its box, and keeps a history
 * of what was sought. Enter, the buttons and the service menu lead to the click methods, which
 * trim the text, act on it and then record it with pushHistory. Editing the text resets the search
 * position, so code here that rebuilds the list or tidies the box blocks the box's signals first.
 * Text is Shift-JIS on the class's own interface and QString in the widgets.
 */
#include "view/find/FindBar.h"
#include "platform/desktop/KeyHook.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/settings/RecentEntries.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"
#include "view/find/PageFind.h"
#include "view/look/CommandImages.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

FindBar::FindBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("TlbFind"));
    setIconSize(QSize(16, 16));
    // Both functions are looked up at the moment of a click, so replacing them after construction
    // takes effect. shiftHeld must stay set, as it is called without a check; openUrl may be
    // empty.
    shiftHeld = [] { return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier); };
    openUrl = [](const std::string& url) { OpenUrlInBrowser(url); };

    // The label names the box; Alt+Z stays with the thread list's find box,
    // which has the same mnemonic in the same window.
    LblFind = new QLabel(q("検索(Z)"), this);
    LblFind->setObjectName(QStringLiteral("LblFind"));
    CmbFind = new QComboBox(this);
    CmbFind->setObjectName(QStringLiteral("CmbFind"));
    CmbFind->setEditable(true);
    // Qt would otherwise add the typed text itself on Enter; entries are to come through
    // pushHistory, which keeps to the limit.
    CmbFind->setInsertPolicy(QComboBox::NoInsert);
    CmbFind->setMaxVisibleItems(kFindHistoryMax);
    CmbFind->setToolTip(q("検索ボックス"));
    CmbFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CmbFind->setMinimumContentsLength(8);
    auto button = [this](const char* name, const char* text, const char* hint, int image) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(q(text));
        b->setToolTip(q(hint));
        b->setAutoRaise(true);
        const QIcon icon = commandImage(image);
        if (!icon.isNull())
            b->setIcon(icon);
        return b;
    };
    ButFindEnter = button("ButFindEnter", "検索", "スレッド内検索(Shift-上へ)", 84);
    ButFindGoogle = button("ButFindGoogle", "Web検索", "Web検索", 64);
    ButFindReset = button("ButFindReset", "リセット", "検索位置のリセット", 57);
    ButResGoMark = button("ButResGoMark", "しおり", "しおり未設定", 90);
    ButResGoMark->setPopupMode(QToolButton::MenuButtonPopup);

    MnuGoogle = new QMenu(this);
    MnuGoogle->setObjectName(QStringLiteral("MnuGoogle"));
    auto* group = new QActionGroup(MnuGoogle);
    group->setExclusive(true);
    for (int i = 0; i < kWebSearchServices; ++i) {
        const QString name = QString::fromUtf8(WebSearchServiceName(i));
        // The digit is the item's mnemonic, and items are added in service order: showGoogleChoice
        // relies on an action's place being its service number.
        QAction* a = MnuGoogle->addAction(QStringLiteral("&%1：").arg(i) + name);
        a->setCheckable(true);
        a->setToolTip(name);
        a->setStatusTip(name);
        group->addAction(a);
        // triggered comes from the user's choice and not from setChecked, so showGoogleChoice can
        // move the tick without starting a search.
        connect(a, &QAction::triggered, this, [this, i] { MnuGoogleClick(i); });
    }
    ButFindGoogle->setMenu(MnuGoogle);
    ButFindGoogle->setPopupMode(QToolButton::MenuButtonPopup);

    addWidget(LblFind);
    addWidget(CmbFind);
    addWidget(ButFindEnter);
    addWidget(ButFindGoogle);
    addWidget(ButFindReset);
    addSeparator();
    addWidget(ButResGoMark);

    connect(ButFindEnter, &QToolButton::clicked, this, [this] { ButFindEnterClick(); });
    connect(ButFindGoogle, &QToolButton::clicked, this, [this] { ButFindGoogleClick(); });
    connect(ButFindReset, &QToolButton::clicked, this, [this] { ButFindResetClick(); });
    // Any change of the text starts the next search at the top; the page
    // gets ready for the search the reader is about to ask for.
    connect(CmbFind, &QComboBox::editTextChanged, this, [this] {
        ResetFindBookmark();
        // Copied into a string because the view points into the temporary that findText returns.
        const std::string text(trimView(findText()));
        if (text.empty())
            return;
        if (Browser* browser = activeBrowser ? activeBrowser() : nullptr)
            browser->prepareFind(text);
    });
    // Enter with something to look for finds, and goes no further. The box
    // hands the keys to its edit line directly: both are watched.
    auto enterFinds = [this](int key) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // With only blanks in the box the key is left to the box itself.
        if (trimView(findText()).empty())
            return false;
        ButFindEnter->click();
        return true;
    };
    new KeyHook(CmbFind, enterFinds);
    new KeyHook(CmbFind->lineEdit(), enterFinds);
    // Delete on an item of the drop-down list forgets it.
    new KeyHook(CmbFind->view(), [this](int key) {
        if (key != Qt::Key_Delete)
            return false;
        const int row = CmbFind->view()->currentIndex().row();
        if (row >= 0 && row < CmbFind->count()) {
            // Removing the current item can change the edit line, so what was typed is kept and
            // put back, with signals blocked to leave the search position alone.
            const QString text = CmbFind->currentText();
            CmbFind->blockSignals(true);
            CmbFind->removeItem(row);
            CmbFind->setEditText(text);
            CmbFind->blockSignals(false);
        }
        return false;
    });
    showGoogleChoice();
}

std::vector<std::string> FindBar::history() const
{
    std::vector<std::string> items;
    for (int i = 0; i < CmbFind->count(); ++i)
        items.push_back(qstringToSjis(CmbFind->itemText(i)));
    return items;
}

std::string FindBar::findText() const { return qstringToSjis(CmbFind->currentText()); }

// Signals are left on here: a new text resets the search position and prepares the page, just as
// typing does.
void FindBar::setFindText(const std::string& sjis) { CmbFind->setEditText(sjisToQString(sjis)); }

// Replaces the whole list with at most kFindHistoryMax lines of the file and leaves the box empty,
// without resetting the search position.
void FindBar::loadHistory(const std::string& path)
{
    StringList lines;
    lines.loadFirstLinesFromFile(path, kFindHistoryMax);
    CmbFind->blockSignals(true);
    CmbFind->clear();
    for (const std::string& line : lines.lines())
        CmbFind->addItem(sjisToQString(line));
    // Adding to an empty combo box makes the first item current and shows it, so the selection and
    // the text are both cleared afterwards.
    CmbFind->setCurrentIndex(-1);
    CmbFind->setEditText(QString());
    CmbFind->blockSignals(false);
}

// Writes the list's entries only; text typed but not yet sought is not among them.
bool FindBar::saveHistory(const std::string& path) const
{
    StringList lines;
    for (const std::string& item : history())
        lines.add(item);
    return lines.saveToFile(path);
}

// Rebuilds the list through a StringList, where PushRecentEntry places the text under the same
// limit that loadHistory uses. The text becomes what the box shows, so the callers' trimmed form
// replaces what was typed.
void FindBar::pushHistory(const std::string& text)
{
    StringList lines;
    for (const std::string& item : history())
        lines.add(item);
    PushRecentEntry(lines, text, kFindHistoryMax);
    // The box shows the text alone; changing the list is no change of the
    // text, so the search goes on where it stands.
    CmbFind->blockSignals(true);
    CmbFind->clear();
    for (const std::string& line : lines.lines())
        CmbFind->addItem(sjisToQString(line));
    CmbFind->setCurrentIndex(-1);
    CmbFind->setEditText(sjisToQString(text));
    CmbFind->blockSignals(false);
}

void FindBar::ButFindEnterClick()
{
    const std::string text(trimView(findText()));
    if (!text.empty()) {
        const int count = static_cast<int>(text.size());
        // The length is in bytes and its sign carries the direction: a text of two kanji passes 4,
        // or -4 with Shift held to search upwards. The search position survives pushHistory, so
        // pressing again goes on from there.
        FindInBrowserPage(text, activeBrowser ? activeBrowser() : nullptr, 0, shiftHeld() ? -count : count);
        pushHistory(text);
    } else {
        CmbFind->blockSignals(true);
        // Only blanks were left, so the box is emptied, with signals blocked to keep the search
        // position.
        CmbFind->setEditText(QString());
        CmbFind->blockSignals(false);
    }
}

void FindBar::ButFindGoogleClick()
{
    const std::string text(trimView(findText()));
    if (text.empty())
        return;
    const std::string url = WebSearchUrl(Cfg.Main.Google, text);
    if (openUrl)
        openUrl(url);
    pushHistory(text);
}

void FindBar::ButFindResetClick() { ResetFindBookmark(); }

// Stores the chosen service and searches with it at once if the box holds text; with a blank box
// only the choice changes.
void FindBar::MnuGoogleClick(int index)
{
    if (index < 0 || index >= kWebSearchServices)
        return;
    Cfg.Main.Google = index;
    showGoogleChoice();
    if (!trimView(findText()).empty())
        ButFindGoogleClick();
}

// Ticks the chosen service and names it on the second line of the button's tooltip. A setting out
// of range, such as -1, is shown as service 0 but is not rewritten. The menu must be filled before
// this runs, since items[index] is read directly.
void FindBar::showGoogleChoice()
{
    int index = Cfg.Main.Google;
    if (index < 0 || index >= kWebSearchServices)
        index = 0;
    const QList<QAction*> items = MnuGoogle->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == index);
    ButFindGoogle->setToolTip(q("Web検索") + QLatin1Char('\n') + items[index]->toolTip());
}
