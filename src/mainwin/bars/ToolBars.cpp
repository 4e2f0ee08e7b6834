/*
 * Builds the window's action tool bars, fills them with commands and keeps their state in files.
 * The constructor sets up the design state, buttons in buttons_ and band order in layout_;
 * LoadButtons() and LoadLayout() then replace what their files name. Button changes go through
 * setButtons(), which updates buttons_ and the bar together, so SaveButtons() can write from
 * buttons_ alone. The bars' visibility is read from the widgets when the layout is saved. Separate
 * parts build the status bar's tools, tie its two limit boxes to Cfg, and save and restore the
 * column widths and order of the list views.
 */
#include "mainwin/bars/ToolBars.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QComboBox>
#include <QDockWidget>
#include <QSignalBlocker>
#include <QLayout>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <initializer_list>

#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/files/IniFile.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "view/look/CommandImages.h"
#include "view/thread/TFrmC.h"

namespace {

// The design buttons by bar, in display order. Entries with an empty bar name are passed over when
// the bars are filled. A name may stand in a list twice, as "Action4" does on the main bar; fill()
// draws a line for each such entry that is a separator.
const std::vector<ToolBarDefault> kDefaults = {
    {"TlbMain",
     {{"ActFileExit"}, {"Action1"}, {"ActCtrlNetworkStop"}, {"ActCtrlOnline"}, {"ActCtrlLogsave"}, {"ActCtrlLogin"},
      {"ActCtrlZavelBrowser"}, {"ActCtrlFind"}, {"ActCtrlRoundAll"}, {"ActRSSRefreshAll"}, {"Action4"},
      {"ActShowApain"}, {"ActShowBpain"}, {"ActShowCpain"}, {"ActShowDpain"}, {"Action4"}, {"ActCtrlConf"},
      {"ActGearSkinview"}, {"ActHelpHelp"}}},
    {"TlbFrmA",
     {{"ActBoardlistOpen"}, {"ActBoardlistBrowser"}, {"ActCtrlRound"}, {"ActBoardlistFolder"}, {"Action5"},
      {"ActRSSEntry"}, {"ActBoardlistDelete"}, {"ActBoardlistRefresh"}, {"ActRSSRefresh"}, {"ActCtrlRoundStore"}}},
    {"TlbFrmB",
     {{"ActThreadListBrowser"}, {"Action6"}, {"ActThreadListMakeThread"}, {"ActThreadListOpen"},
      {"ActThreadListReShow"}, {"ActThreadListRefresh"}, {"ActThreadListPageClose"}, {"ActThreadListPageCloseAll"},
      {"ActThreadListInfo"}, {"Action3"}, {"ActShowTabStockList"}, {"ActShowTabFindList"}}},
    {"", {{"ActThreadBrowser"}, {"ActThreadRenew"}, {"ActThreadReget"}, {"ActThreadScroll"}}},
    {"", {{"ActThreadBrowser"}}},
    {"TlbFrmC",
     {{"ActThreadBrowser"}, {"ActThreadBack"}, {"ActThreadForward"}, {"ActThreadUp"}, {"Action7"},
      {"ActThreadEdit"}, {"ActThreadReShow"}, {"ActThreadRenew"}, {"ActThreadReget"}, {"ActThreadExtract"},
      {"ActThreadSave"}, {"ActFileSaveToHTML"}, {"ActThreadPageClose"}, {"ActThreadPageCloseAll"},
      {"ActThreadLogDalete"}, {"ActThreadScroll"}, {"Action7"}, {"ActThreadSetBookmark"}, {"ActThreadSetStore"},
      {"ActThreadMemo"}, {"ActThreadAutoRenewMode"}, {"ActThreadKeyword"}, {"ActThreadImageThumbnail"},
      {"ActThreadImageThumbnailList"}}},
    {"", {{"ActBbmOpenBoard"}, {"Action8"}, {"ActBbmUp"}, {"ActBbmDown"}, {"ActBbmDelete"}, {"Action8"}, {"ActBbmMulti"}}},
    {"TlbFrmD",
     {{"ActBbmOpenBoard"}, {"Action8"}, {"ActBbmUp"}, {"ActBbmDown"}, {"ActBbmDelete"}, {"Action8"}, {"ActBbmMulti"},
      {"ActBbmAuto"}, {"ActBbmNoSmall"}}},
};

struct BarCommand {
    std::string_view command, bar;
};
// Pairs each show/hide command with the bar it stands for. barOfCommand(), showBarMarks() and
// LoadLayout() read this table, so a new bar command has to be entered here to get its check mark.
constexpr BarCommand kBarCommands[] = {
    {"ActShowBarM", "TlbMain"},       {"ActShowBarURL", "TlbURL"},     {"ActShowBarBut", "TlbBoard"},
    {"ActShowBarA", "TlbFrmA"},       {"ActShowBarBBS", "TlbBBS"},     {"ActShowBarB", "TlbFrmB"},
    {"ActShowBarBFind", "TlbFrmBFind"}, {"ActShowBarC", "TlbFrmC"},    {"ActShowBarThTitle", "TlbThreadTitle"},
    {"ActShowBarFind", "TlbFind"},
};

// A string_view need not end in a null character, so the length is passed along.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Appends the non-empty parts of a comma list to out, without clearing it first: "a,,b," adds "a"
// and "b". Parts are not trimmed. Running while from equals the size handles a trailing comma,
// since substr() at the very end gives an empty string.
void splitList(const std::string& text, std::vector<std::string>& out)
{
    size_t from = 0;
    while (from <= text.size()) {
        const size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
}

}  // namespace

const std::vector<ToolBarDefault>& defaultToolBarContents() { return kDefaults; }

// The order of steps matters: the bars are made and placed first, then filled with their design
// buttons, and the design order is applied last, because applyMainOrder() looks up bars that
// already stand in the window.
ToolBars::ToolBars(TFrmMain& window, CommandRegistry& commands) : QObject(&window), w_(window), reg_(commands)
{
    setObjectName(QStringLiteral("ToolBars"));
    // Every command with a number in the tool image list shows its picture,
    // in menus as on the bars.
    for (QAction* a : reg_.mainActions())
        if (!a->isSeparator())
            if (const int image = CommandRegistry::imageIndexOf(a); image >= 0)
                a->setIcon(commandImage(image));

    TlbMain = makeBar("TlbMain", QStringLiteral("メインツールバー"));
    w_.addToolBar(Qt::TopToolBarArea, TlbMain);
    // The main bar stands before the board bar.
    if (w_.TlbBoard) {
        // Adding a bar puts it behind those already in the area, so the board bar is taken out and
        // added again on a row of its own. Removing a bar hides it, hence the show().
        w_.removeToolBar(w_.TlbBoard);
        w_.addToolBarBreak(Qt::TopToolBarArea);
        w_.addToolBar(Qt::TopToolBarArea, w_.TlbBoard);
        w_.TlbBoard->show();
    }
    // Holds the address of each member pointer, so that one loop can make the bar, store it and
    // place it in its pane.
    struct PaneBar {
        QToolBar** bar;
        const char* name;
        const char* title;
        QWidget* pane;
    } panes[] = {{&TlbFrmA, "TlbFrmA", "Aペインツールバー", w_.PaneA},
                 {&TlbFrmB, "TlbFrmB", "Bペインツールバー", w_.PaneB},
                 {&TlbFrmC, "TlbFrmC", "Cペインツールバー", w_.PaneC}};
    for (const PaneBar& p : panes) {
        *p.bar = makeBar(p.name, QString::fromUtf8(p.title));
        // In a box layout the bar goes in front of the pane's content; in another kind of layout
        // it is added at the end.
        if (p.pane && p.pane->layout()) {
            if (auto* box = qobject_cast<QBoxLayout*>(p.pane->layout()))
                box->insertWidget(0, *p.bar);
            else
                p.pane->layout()->addWidget(*p.bar);
        }
    }
    // The favourite-boards pane's bar (neither hideable nor kept in the
    // layout), unless the pane brings a bar of its own.
    if (QWidget* paneD = w_.FrmD ? w_.FrmD->widget() : nullptr;
        paneD && !paneD->findChild<QToolBar*>() && qobject_cast<QBoxLayout*>(paneD->layout())) {
        TlbFrmD = makeBar("TlbFrmD", QStringLiteral("お気に入り板ツールバー"));
        static_cast<QBoxLayout*>(paneD->layout())->insertWidget(0, TlbFrmD);
    }
    // Gives each existing bar an entry in buttons_. LoadButtons() later walks these entries, so a
    // bar without one would not be read from the file.
    for (const ToolBarDefault& d : kDefaults)
        if (!d.bar.empty() && actionBar(d.bar))
            resetButtons(d.bar);
    layout_ = designToolbarLayout();
    // The bars were added as they were made; a first start without
    // ToolbarConf.ini shows them in the design order, as every later start does.
    applyMainOrder();
}

// The bar has no parent yet; adding it to the window or to a pane's layout gives it one.
QToolBar* ToolBars::makeBar(const char* name, const QString& title)
{
    auto* bar = new QToolBar(title);
    bar->setObjectName(QLatin1String(name));
    // Action bars show their pictures only.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    return bar;
}

// Knows just the bars whose buttons can be changed. Null means the name is another kind of bar or
// the bar was not made, and setButtons() then does nothing.
QToolBar* ToolBars::actionBar(std::string_view name) const
{
    if (name == "TlbMain") return TlbMain;
    if (name == "TlbFrmA") return TlbFrmA;
    if (name == "TlbFrmB") return TlbFrmB;
    if (name == "TlbFrmC") return TlbFrmC;
    if (name == "TlbFrmD") return TlbFrmD;
    return nullptr;
}

// Finds a widget for a wider set of names than actionBar(), including some that are not a
// QToolBar, such as the menu bar. The result can be null, so callers test it.
QWidget* ToolBars::bar(std::string_view name) const
{
    if (QToolBar* own = actionBar(name))
        return own;
    if (name == "TlbMainMenu")
        return w_.menuBar();
    if (name == "TlbBoard")
        return w_.TlbBoard;
    if (name == "TlbBBS")
        return w_.PaneA ? w_.PaneA->CmbBBS : nullptr;
    if (name == "TlbThreadTitle")
        return w_.PaneC ? w_.PaneC->findChild<QWidget*>(QStringLiteral("ButThreadTitle")) : nullptr;
    // Bars built elsewhere are found by their component name.
    return w_.findChild<QWidget*>(q(name));
}

bool ToolBars::barShowing(std::string_view name) const
{
    const QWidget* b = bar(name);
    // isHidden() tells whether the bar itself was hidden, not whether it is on screen now. A bar
    // therefore counts as showing even before the main window has been shown.
    if (!b || b->isHidden())
        return false;
    // A bar of a hidden pane does not show either.
    for (const QWidget* p = b->parentWidget(); p && p != &w_; p = p->parentWidget())
        if (qobject_cast<const QDockWidget*>(p) && p->isHidden())
            return false;
    return true;
}

void ToolBars::fill(QToolBar* bar, const std::vector<std::string>& commands)
{
    // The commands belong to the registry and are merely placed on the bar, so clearing the bar
    // does not delete them.
    bar->clear();
    for (const std::string& name : commands) {
        QAction* a = reg_.action(name);
        if (!a)
            continue;
        // A separator entry may stand on a bar more than once: each gets a line of its own.
        if (a->isSeparator())
            bar->addSeparator();
        else
            bar->addAction(a);
    }
}

// Returns a copy, which the caller may change and hand to setButtons(). A bar without an entry
// gives an empty list, the same as a bar with no buttons.
std::vector<std::string> ToolBars::buttonsOf(std::string_view bar) const
{
    for (const auto& [name, commands] : buttons_)
        if (name == bar)
            return commands;
    return {};
}

// Every change of a bar's buttons ends here. Names without an action are dropped before the list
// is stored, so buttons_ and the bar agree, and a dropped name is also missing from the next
// SaveButtons(). The order given is kept.
void ToolBars::setButtons(std::string_view barName, const std::vector<std::string>& commands)
{
    QToolBar* b = actionBar(barName);
    if (!b)
        return;
    std::vector<std::string> kept;
    for (const std::string& c : commands)
        if (reg_.action(c))
            kept.push_back(c);
    auto it = std::find_if(buttons_.begin(), buttons_.end(), [&](const auto& e) { return e.first == barName; });
    if (it == buttons_.end())
        buttons_.emplace_back(std::string(barName), kept);
    else
        it->second = kept;
    fill(b, kept);
}

// Takes the first table entry of that name and sends it through setButtons(). A name not in the
// table changes nothing.
void ToolBars::resetButtons(std::string_view barName)
{
    for (const ToolBarDefault& d : kDefaults) {
        if (d.bar != barName)
            continue;
        std::vector<std::string> names;
        for (const ToolBarItem& item : d.items)
            names.emplace_back(item.command);
        setButtons(barName, names);
        return;
    }
}

bool ToolBars::LoadButtons(const std::string& path)
{
    IniFile ini(path);
    if (!ini.loaded())
        return false;
    // Walks a copy, because setButtons() writes to buttons_ during the loop. A bar without an
    // Items entry keeps its present buttons, while an entry with no names in it empties the bar.
    for (const auto& [name, commands] : std::vector(buttons_)) {
        if (!ini.valueExists(name, "Items"))
            continue;
        std::vector<std::string> items;
        splitList(ini.readString(name, "Items", ""), items);
        setButtons(name, items);
    }
    return true;
}

bool ToolBars::SaveButtons(const std::string& path) const
{
    IniFile ini(path);
    // Old sections go first, so the file ends up with the bars of buttons_ and no leftovers.
    for (const std::string& section : ini.readSections())
        ini.eraseSection(section);
    for (const auto& [name, commands] : buttons_) {
        std::string line;
        for (const std::string& c : commands)
            line += (line.empty() ? "" : ",") + c;
        ini.writeString(name, "Items", line);
    }
    return ini.updateFile();
}

// Returns an empty view for a command that is not in the table. The view points into static data
// and stays valid.
std::string_view ToolBars::barOfCommand(std::string_view command)
{
    for (const BarCommand& b : kBarCommands)
        if (b.command == command)
            return b.bar;
    return {};
}

void ToolBars::showBarMarks()
{
    // setChecked() does not emit triggered(), so a handler connected to that signal does not run
    // and toggle the bar.
    for (const BarCommand& b : kBarCommands)
        if (QAction* a = reg_.action(b.command))
            a->setChecked(barShowing(b.bar));
}

// Takes the main window's tool bars out and adds them again in the order of layout_. Bars inside
// the panes are not in a tool bar area of the window, so the filter leaves them where they are.
void ToolBars::applyMainOrder()
{
    // The main window's bands that are tool bars, in band order, with their breaks.
    for (const CoolBarBands& cool : layout_) {
        if (cool.section != "ClbMain")
            continue;
        struct Placed {
            QToolBar* bar;
            bool rowBreak;
            bool shown;  // removing a bar hides it
        };
        // Collected in full before the first removal, because removing a bar changes both facts
        // read here: its area and whether it is hidden.
        std::vector<Placed> order;
        for (const ToolBand& band : cool.bands)
            if (auto* tb = qobject_cast<QToolBar*>(bar(band.name)); tb && w_.toolBarArea(tb) != Qt::NoToolBarArea)
                order.push_back({tb, band.rowBreak, !tb->isHidden()});
        for (const Placed& p : order)
            w_.removeToolBar(p.bar);
        bool first = true;
        for (const Placed& p : order) {
            // A break starts a new row before its bar. With breaks on the first and third of three
            // bars, the first two share a row and the third stands below; the first bar's break is
            // ignored, as nothing stands before it.
            if (p.rowBreak && !first)
                w_.addToolBarBreak(Qt::TopToolBarArea);
            w_.addToolBar(Qt::TopToolBarArea, p.bar);
            p.bar->setVisible(p.shown);
            first = false;
        }
    }
}

void ToolBars::LoadLayout(const std::string& path)
{
    // Read into a local list, so that a failed read leaves layout_ as it was.
    std::vector<CoolBarBands> read;
    if (!readToolbarConf(path, read)) {
        // The design layout stays, in the order the bars were given when
        // made: the address bar ends the main bar's row and so takes the
        // room left on it. Only a bar this window lacks is not claimed to
        // show.
        for (const BarCommand& b : kBarCommands)
            if (QAction* a = reg_.action(b.command); a && !bar(b.bar))
                a->setChecked(false);
        return;
    }
    layout_ = std::move(read);
    // Runs before the visibility is set, since it restores the state each bar had until now. The
    // marks come last because they are read from the bars.
    applyMainOrder();
    for (const CoolBarBands& cool : layout_)
        for (const ToolBand& band : cool.bands) {
            // The menu bar follows its own setting.
            if (band.name == "TlbMainMenu")
                continue;
            if (QWidget* b = bar(band.name))
                b->setVisible(band.show);
        }
    // Without the main bar the menu stays reachable.
    if (TlbMain->isHidden())
        w_.menuBar()->setVisible(true);
    showBarMarks();
}

// Starts from layout_, so order and breaks are carried over, and updates show state and width from
// the widgets. A band whose bar is not found keeps its stored values, so it is not lost when the
// file is written.
std::vector<CoolBarBands> ToolBars::currentLayout() const
{
    std::vector<CoolBarBands> out = layout_;
    for (CoolBarBands& cool : out)
        for (ToolBand& band : cool.bands)
            if (const QWidget* b = bar(band.name)) {
                band.show = barShowing(band.name);
                // A hidden bar, or one without a width yet, keeps the width stored before.
                if (b->width() > 0 && !b->isHidden())
                    band.width = b->width();
            }
    return out;
}

bool ToolBars::SaveLayout(const std::string& path) { return writeToolbarConf(path, currentLayout()); }

// Makes the menu first, then the two drop-down buttons and the two limit boxes, in the order they
// stand on the status bar. Either menu may be null: the BBS entry is then left out, or the skin
// button gets no menu.
void ToolBars::buildStatusTools(QMenu* networks, QMenu* skins)
{
    TbrStTool = new QToolBar(&w_);
    TbrStTool->setObjectName(QStringLiteral("TbrStTool"));
    TbrStTool->setIconSize(QSize(16, 16));
    TbrStTool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // No frame or margin round the buttons: the status bar is as tall as its
    // tallest item, and a tool bar's usual margins would make it a row
    // taller than its text panels, at the cost of the panes above.
    TbrStTool->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; }"));

    MnuZavel = new QMenu(&w_);
    MnuZavel->setObjectName(QStringLiteral("MnuZavel"));
    reg_.addCommands(MnuZavel, {"ActCtrlConf"});
    if (networks) {
        // addMenu() returns the submenu's own action and does not take ownership. Setting the text
        // therefore renames that menu wherever else it is shown.
        QAction* bbs = MnuZavel->addMenu(networks);
        bbs->setText(QStringLiteral("BBS"));
    }

    auto dropDown = [this](const char* name, const QString& caption, const QString& hint, int image, QMenu* menu) {
        auto* b = new QToolButton(TbrStTool);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(hint);
        b->setIcon(commandImage(image));
        b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // The button has no action of its own: a click opens the menu at once.
        b->setPopupMode(QToolButton::InstantPopup);
        if (menu)
            b->setMenu(menu);
        TbrStTool->addWidget(b);
        return b;
    };
    ButChangeBBS = dropDown("ButChangeBBS", QStringLiteral("Zavel"), QStringLiteral("Zavelメニュー"), 0, MnuZavel);
    ButChangeSkin = dropDown("ButChangeSkin", QString(), QStringLiteral("スキン選択"), 1, skins);

    auto limitBox = [this](const char* name, const QString& hint, std::initializer_list<const char*> items) {
        auto* box = new QComboBox(TbrStTool);
        box->setObjectName(QLatin1String(name));
        box->setToolTip(hint);
        box->setEditable(true);
        // Typed values are accepted without being added to the drop-down list.
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const char* item : items)
            box->addItem(QLatin1String(item));
        box->setMinimumContentsLength(4);
        TbrStTool->addWidget(box);
        return box;
    };
    CmbThreCount = limitBox("CmbThreCount", QStringLiteral("スレッド表示上限"), {"0", "30", "50", "100", "150", "200", "300"});
    CmbResCount = limitBox("CmbResCount", QStringLiteral("既得レス表示上限"), {"0", "30", "50", "100", "200", "300", "500"});
    // Connected after the boxes were filled. The first item puts "0" into the edit field, and with
    // the handlers already attached that would overwrite both settings with 0. The boxes go on
    // showing "0" until showDisplayLimits() is called.
    connect(CmbThreCount, &QComboBox::editTextChanged, this, [this] { CmbThreCountChange(); });
    connect(CmbResCount, &QComboBox::editTextChanged, this, [this] { CmbResCountChange(); });
    w_.statusBar()->addPermanentWidget(TbrStTool);
}

namespace {

// The box's text, trimmed, as a decimal number; not a number: 0, and the
// box says so.
int limitOf(QComboBox* box)
{
    bool ok = false;
    const int value = box->currentText().trimmed().toInt(&ok, 10);
    if (ok)
        return value;
    // The caller runs on editTextChanged, so without the blocker writing the "0" would start it
    // again from within. Clearing the box comes here too, since an empty text is not a number.
    const QSignalBlocker quiet(box);
    box->setEditText(QStringLiteral("0"));
    return 0;
}

}  // namespace

// Runs at each change of the text, so typing 150 stores 1, then 15, then 150.
void ToolBars::CmbThreCountChange()
{
    if (CmbThreCount)
        Cfg.Frm_B.MaxThreadShow = limitOf(CmbThreCount);
}

void ToolBars::CmbResCountChange()
{
    if (CmbResCount)
        Cfg.Frm_C.MaxResShow = limitOf(CmbResCount);
}

void ToolBars::showDisplayLimits()
{
    if (!CmbThreCount || !CmbResCount)
        return;
    // The texts come from the settings, so the change handlers must not write them back while they
    // are set.
    const QSignalBlocker quietThreads(CmbThreCount);
    const QSignalBlocker quietPosts(CmbResCount);
    CmbThreCount->setEditText(QString::number(Cfg.Frm_B.MaxThreadShow));
    CmbResCount->setEditText(QString::number(Cfg.Frm_C.MaxResShow.get()));
}

// Each call adds connections, so it is meant to be called once; after a second call one right
// click would open both menus. The connections end when the menu is destroyed.
void ToolBars::useContextMenu(QMenu* menu)
{
    MnuToolBar = menu;
    for (QWidget* b : {static_cast<QWidget*>(TlbMain), static_cast<QWidget*>(TlbFrmA), static_cast<QWidget*>(TlbFrmB),
                       static_cast<QWidget*>(TlbFrmC), static_cast<QWidget*>(w_.TlbBoard)}) {
        if (!b)
            continue;
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, menu,
                [menu, b](const QPoint& pos) { menu->popup(b->mapToGlobal(pos)); });
    }
}

namespace {

// The list views of Row.ini, in its order.
constexpr const char* kColumnViews[] = {"LsvBookmark", "LsvStore", "LsvGetThre", "LsvRss",
                                        "LsvStock",    "LsvFindList", "LsvBoardBM", "LsvScrapbook"};

// Reads a comma list of numbers from 0 to 100000. One bad part rejects the whole list: "80,12x,40"
// fails because stoi() uses two of the three characters of "12x". An empty text is accepted and
// gives an empty list, so callers have to check the size themselves.
std::vector<int> numbers(const std::string& text, bool& ok)
{
    std::vector<std::string> parts;
    splitList(text, parts);
    std::vector<int> out;
    ok = true;
    for (const std::string& p : parts) {
        int v = 0;
        size_t used = 0;
        try {
            v = std::stoi(p, &used);
        } catch (...) {
            used = 0;
        }
        if (used != p.size() || v < 0 || v > 100000) {
            ok = false;
            return {};
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace

// Widths are listed by logical column, Order by position on screen. With three columns and the
// last dragged to the front, Order is "2,0,1" while Widths still starts with column 0.
bool ToolBars::SaveColumns(const std::string& path) const
{
    IniFile ini(path);
    for (const char* name : kColumnViews) {
        const auto* view = w_.findChild<QTreeView*>(QLatin1String(name));
        if (!view || !view->header())
            continue;
        const QHeaderView* header = view->header();
        std::string widths, order;
        for (int i = 0; i < header->count(); ++i) {
            widths += (i ? "," : "") + std::to_string(header->sectionSize(i));
            order += (i ? "," : "") + std::to_string(header->logicalIndex(i));
        }
        // Sections are replaced one view at a time, so a view that is not found keeps what was
        // saved for it earlier.
        ini.eraseSection(name);
        ini.writeString(name, "Widths", widths);
        ini.writeString(name, "Order", order);
    }
    return ini.updateFile();
}

void ToolBars::LoadColumns(const std::string& path)
{
    const IniFile ini(path);
    if (!ini.loaded())
        return;
    for (const char* name : kColumnViews) {
        auto* view = w_.findChild<QTreeView*>(QLatin1String(name));
        if (!view || !view->header() || !ini.sectionExists(name))
            continue;
        QHeaderView* header = view->header();
        bool ok = false;
        const std::vector<int> widths = numbers(ini.readString(name, "Widths", ""), ok);
        // The widths go by logical column, so they do not depend on the order set below. Surplus
        // numbers are ignored, and columns without a number keep their width.
        if (ok)
            for (int i = 0; i < header->count() && i < static_cast<int>(widths.size()); ++i)
                header->resizeSection(i, widths[static_cast<size_t>(i)]);
        const std::vector<int> order = numbers(ini.readString(name, "Order", ""), ok);
        // The order applies only when it names every column once.
        if (!ok || static_cast<int>(order.size()) != header->count())
            continue;
        // The size already matches, so in-range numbers without a repeat must name every column.
        // "0,0,2" fails at the second 0. Negative numbers were rejected by numbers().
        std::vector<bool> seen(order.size(), false);
        bool whole = true;
        for (int logical : order) {
            if (logical >= header->count() || seen[static_cast<size_t>(logical)])
                whole = false;
            else
                seen[static_cast<size_t>(logical)] = true;
        }
        if (!whole)
            continue;
        // Fills the positions from the left. Starting at 0,1,2, the order "2,0,1" first moves
        // column 2 to the front, giving 2,0,1, and the remaining steps find their column in place.
        // A move comes from the right of the settled part, so it does not disturb it.
        for (int visual = 0; visual < static_cast<int>(order.size()); ++visual)
            header->moveSection(header->visualIndex(order[static_cast<size_t>(visual)]), visual);
    }
}
