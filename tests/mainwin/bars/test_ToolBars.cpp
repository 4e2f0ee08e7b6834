// Tool bars: the layout file ToolbarConf.ini (its keys, its defaults for what
// is missing or bad, bars the file leaves out, a round trip), the buttons of
// Button.ini, the pictures of the bars' commands, and the show/hide commands
// and the customise dialog of the live window.
#include "MainWindowFixture.h"

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeView>

#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/bars/ToolBarCustomize.h"
#include "mainwin/bars/ToolBars.h"
#include "mainwin/bars/ToolbarConf.h"
#include "mainwin/bars/UrlBar.h"
#include "mainwin/update/TDlgUpdate.h"
#include "mainwin/window/TFrmMessBox.h"
#include "support/Accelerators.h"
#include <QTest>
#include <functional>
#include "view/look/CommandImages.h"

namespace {

using namespace mainwintest;
using testsupport::readFile;
using testsupport::writeFile;

// "ClbMain:TlbMain/465/1/1 TlbURL/..." for comparing layouts at a glance.
std::string describe(const std::vector<CoolBarBands>& layout)
{
    // Sections are separated by a newline and bands by a trailing space, so the text carries the
    // order of sections and bands as well as the three values of a band. The round trip test
    // compares two layouts by comparing these strings, and a field left out here would go
    // unchecked there.
    std::string out;
    for (const CoolBarBands& c : layout) {
        out += c.section + ":";
        for (const ToolBand& b : c.bands)
            out += b.name + "/" + std::to_string(b.width) + "/" + (b.rowBreak ? "1" : "0") + "/" +
                   (b.show ? "1" : "0") + " ";
        out += "\n";
    }
    return out;
}

// The reference points into the caller's layout, so it is good only while that vector lives and is
// not changed. An unknown name gives a section without bands instead of a failure, so callers
// check bands before using the first one.
const CoolBarBands& section(const std::vector<CoolBarBands>& layout, const std::string& name)
{
    for (const CoolBarBands& c : layout)
        if (c.section == name)
            return c;
    // Static because a reference to it leaves the function; a plain local would be gone by then.
    static const CoolBarBands none;
    return none;
}

// Keeps the file's band order, so comparing the result with a list checks order, missing bars and
// doubled bars together.
std::vector<std::string> names(const CoolBarBands& c)
{
    std::vector<std::string> out;
    for (const ToolBand& b : c.bands)
        out.push_back(b.name);
    return out;
}

// One input file and what reading it must give for a single section. The other sections are not
// compared, though their number is checked.
struct ConfCase {
    const char* what;
    const char* file;
    const char* section;
    std::vector<std::string> bands;  // the section's bands after reading
    const char* firstBand;           // expected width/break/show of its first band
};

class ToolbarConfRead : public ::testing::TestWithParam<ConfCase> {};

// Writes the case's text to a fresh directory, reads it once and checks the chosen section. The
// bytes are then compared with the input, so a reader that normalised the file on the way would
// fail.
TEST_P(ToolbarConfRead, FollowsTheFileWithDefaults)
{
    const ConfCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.file("ToolbarConf.ini");
    writeFile(path, c.file);
    std::vector<CoolBarBands> layout;
    ASSERT_TRUE(readToolbarConf(path, layout));
    // A case file names one or two sections, yet the layout must hold an entry for each known cool
    // bar.
    ASSERT_EQ(layout.size(), kCoolBarSections.size());
    const CoolBarBands& s = section(layout, c.section);
    EXPECT_EQ(names(s), c.bands) << describe(layout);
    // Has to stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(s.bands.empty());
    const ToolBand& b = s.bands.front();
    EXPECT_EQ(std::to_string(b.width) + "/" + (b.rowBreak ? "1" : "0") + "/" + (b.show ? "1" : "0"), c.firstBand);
    EXPECT_EQ(readFile(path), c.file) << "reading never rewrites the file";
}

// 200/1/1 is what a band without usable keys gets. In the second case 1= is missing, so 2=TlbMain
// is not read: TlbMain comes in as a left-out bar behind TlbMainMenu, not straight after TlbURL.
// In the third the bad Width and Break fall back to 200 and 1 while the good Show=0 still counts,
// giving 200/1/0. In the fourth TlbFind moves to the front but shows 10, the width listed for
// TlbFrmC, because widths stay with the position.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarConfRead,
    ::testing::Values(
        ConfCase{"only TlbMain: the other main bars follow in the list's order",
                 "[ClbMain]\r\n0=TlbMain\r\nTlbMain:Index=0\r\nTlbMain:Width=300\r\nTlbMain:Break=0\r\nTlbMain:Show=1\r\n",
                 "ClbMain", {"TlbMain", "TlbMainMenu", "TlbURL", "TlbAvi", "TlbBoard"}, "300/0/1"},
        ConfCase{"a missing key ends the section",
                 "[ClbMain]\r\n0=TlbURL\r\n2=TlbMain\r\n", "ClbMain",
                 {"TlbURL", "TlbMainMenu", "TlbMain", "TlbAvi", "TlbBoard"}, "200/1/1"},
        ConfCase{"bad values take the defaults; Show=0 hides",
                 "[Clb_B]\r\n0=TlbFrmB\r\nTlbFrmB:Width=wide\r\nTlbFrmB:Break=maybe\r\nTlbFrmB:Show=0\r\n"
                 "garbage line without equals\r\n",
                 "Clb_B", {"TlbFrmB", "TlbFrmBFind"}, "200/1/0"},
        ConfCase{"an index moves the band; widths follow the final order",
                 "[Clb_C]\r\n0=TlbFrmC\r\nTlbFrmC:Width=10\r\n1=TlbFind\r\nTlbFind:Index=0\r\nTlbFind:Width=20\r\n",
                 "Clb_C", {"TlbFind", "TlbFrmC", "TlbThreadTitle"}, "10/1/1"},
        ConfCase{"a bar named twice keeps its first band; an unknown name is kept",
                 "[Clb_A]\r\n0=TlbFrmA\r\n1=TlbFremd\r\n[Clb_A2]\r\n0=TlbFrmA\r\n1=TlbBBS\r\n",
                 "Clb_A", {"TlbFrmA", "TlbFremd"}, "200/1/1"},
        ConfCase{"a bar of another window's section stays where the file puts it",
                 "[Clb_B2]\r\n0=TlbMain\r\n", "Clb_B2", {"TlbMain"}, "200/1/1"}));

TEST(ToolbarConf, MissingFileChangesNothingAndWritingRoundTrips)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("ToolbarConf.ini");
    std::vector<CoolBarBands> layout;
    EXPECT_FALSE(readToolbarConf(path, layout));

    // Starts from the design and alters two things that a reader falling back on defaults would
    // lose: a hidden bar and a bar with an unknown name. Band 2 of the first section is TlbMain,
    // which is why the text must hold TlbMain:Show=0 further down.
    std::vector<CoolBarBands> design = designToolbarLayout();
    design[0].bands[2].show = false;
    // The 77 and the false differ from the 200/1/1 defaults, so the round trip fails if this
    // band's keys are dropped on writing or reading.
    design[3].bands.push_back({"TlbFremd", 77, false, true});
    ASSERT_TRUE(writeToolbarConf(path, design));
    const std::string text = readFile(path);
    EXPECT_NE(text.find("[ClbMain]\r\n0=TlbMainMenu\r\nTlbMainMenu:Index=0\r\nTlbMainMenu:Width=683\r\n"
                        "TlbMainMenu:Break=1\r\nTlbMainMenu:Show=1\r\n1=TlbAvi\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("TlbMain:Show=0\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[Clb_B2]"), std::string::npos) << "an empty cool bar writes no section";
    // The closing bracket keeps [Clb_A2] from matching. If [Clb_A] is absent, find gives npos, the
    // largest value, and the comparison fails as well.
    EXPECT_LT(text.find("[Clb_A]"), text.find("[Clb_C]"));
    ASSERT_TRUE(readToolbarConf(path, layout));
    EXPECT_EQ(describe(layout), describe(design));
}

// --- the live window ---

class ToolBarsTest : public MainWindowFixture {
protected:
    // Goes through window at each call instead of keeping a reference, because some tests close
    // the window and start it again.
    CommandRegistry& commands() { return *window->Commands; }
};

TEST_F(ToolBarsTest, EveryCommandOnTheBarsHasAPicture)
{
    writeBoardList(20);
    writeConfig();
    start();
    for (const char* name : {"TlbMain", "TlbFrmA", "TlbFrmB", "TlbFrmC"}) {
        SCOPED_TRACE(name);
        // A null result covers both a name without a bar and a bar that is not a QToolBar.
        auto* bar = qobject_cast<QToolBar*>(window->Bars->bar(name));
        ASSERT_NE(bar, nullptr);
        // Counts what the loop really checked; a bar with nothing but separators would otherwise
        // pass without a single picture being looked at.
        int buttons = 0;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            ++buttons;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            // An icon can be non-null and still have nothing to draw, so a pixmap is asked for
            // too.
            EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->objectName().toStdString();
        }
        EXPECT_GT(buttons, 0);
    }
    // Every picture number of the catalogue has a drawn picture for a
    // machine without an icon theme.
    for (const CommandEntry& e : mainCommandCatalogue()) {
        // A negative number marks a command without a picture, which is left out of the check.
        if (e.imageIndex >= 0) {
            EXPECT_FALSE(drawnCommandImage(e.imageIndex).isNull()) << e.name;
        }
    }
    // The first button and the count of 19 describe the design bar. The reset test below uses the
    // same 19 to tell that the design buttons are back.
    EXPECT_EQ(window->Bars->buttonsOf("TlbMain").front(), "ActFileExit");
    EXPECT_EQ(window->Bars->buttonsOf("TlbMain").size(), 19u);
}

TEST_F(ToolBarsTest, ShowCommandsHideAndShowTheirBarsAndTheLayoutComesBack)
{
    writeBoardList(20);
    writeConfig();
    start();
    struct Row {
        const char* command;
        const char* bar;
    } rows[] = {{"ActShowBarA", "TlbFrmA"}, {"ActShowBarB", "TlbFrmB"}, {"ActShowBarC", "TlbFrmC"},
                {"ActShowBarBut", "TlbBoard"}, {"ActShowBarBBS", "TlbBBS"}, {"ActShowBarThTitle", "TlbThreadTitle"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        QWidget* bar = window->Bars->bar(r.bar);
        ASSERT_NE(bar, nullptr);
        // The commands toggle, so the hide and show steps below mean something only when the bar
        // starts out shown and marked.
        ASSERT_TRUE(commands().action(r.command)->isChecked());
        EXPECT_TRUE(commands().execute(r.command));
        // isHidden() tells whether the bar itself was hidden, whatever the state of its parents;
        // isVisible() would also depend on the window being on screen.
        EXPECT_TRUE(bar->isHidden());
        EXPECT_FALSE(commands().action(r.command)->isChecked());
        EXPECT_TRUE(commands().execute(r.command));
        EXPECT_FALSE(bar->isHidden());
        EXPECT_TRUE(commands().action(r.command)->isChecked());
    }
    // Without the main bar the menu shows, whatever its setting.
    window->menuBar()->hide();
    EXPECT_TRUE(commands().execute("ActShowBarM"));
    EXPECT_TRUE(window->Bars->TlbMain->isHidden());
    EXPECT_FALSE(window->menuBar()->isHidden());

    // A bar the window does not have is not marked, and its command says so.
    if (!window->Bars->bar("TlbURL")) {
        EXPECT_FALSE(commands().action("ActShowBarURL")->isChecked());
        // Emptied first, so that the message found afterwards can only come from this command.
        window->PnlStMain->setText(QString());
        commands().execute("ActShowBarURL");
        EXPECT_FALSE(commands().action("ActShowBarURL")->isChecked());
        EXPECT_TRUE(window->PnlStMain->text().contains(QStringLiteral("まだ使えません")));
    }

    // Hidden bars are written as not showing and come back hidden.
    commands().execute("ActShowBarB");
    ASSERT_TRUE(window->Bars->TlbFrmB->isHidden());
    // The layout file is read after the window has closed, as closing is what puts the current bar
    // states into it.
    closeWindow();
    const std::string text = readFile(conf("ToolbarConf.ini"));
    EXPECT_NE(text.find("TlbFrmB:Show=0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TlbMain:Show=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("TlbFrmA:Show=1\r\n"), std::string::npos);
    // Imitates a new run: the settings in memory are put back first, so the hidden bars of the
    // second window have to come from the file.
    resetSettings();
    started = false;
    start();
    EXPECT_TRUE(window->Bars->TlbFrmB->isHidden());
    EXPECT_FALSE(commands().action("ActShowBarB")->isChecked());
    EXPECT_TRUE(window->Bars->TlbMain->isHidden());
    // The main bar came back hidden, so the rule that the menu then shows must hold at start too,
    // not just when the command runs.
    EXPECT_FALSE(window->menuBar()->isHidden());
    EXPECT_TRUE(commands().action("ActShowBarA")->isChecked());
}

TEST_F(ToolBarsTest, ButtonIniGivesTheBarsTheirButtonsAndTheCustomiseDialogKeepsThem)
{
    writeBoardList(20);
    writeConfig();
    // Four names, one of them unknown. The unknown one is passed over without ending the list, so
    // ActHelpHelp behind it still arrives and three buttons result.
    writeFile(conf("Button.ini"), "[TlbMain]\r\nItems=ActFileExit,Action1,NoSuchCommand,ActHelpHelp\r\n");
    start();
    EXPECT_TRUE(window->ButtonsLoadedAtStart);
    EXPECT_EQ(window->Bars->buttonsOf("TlbMain"), (std::vector<std::string>{"ActFileExit", "Action1", "ActHelpHelp"}));
    EXPECT_EQ(window->Bars->TlbMain->actions().size(), 3);
    EXPECT_EQ(window->Bars->buttonsOf("TlbFrmA").size(), 10u) << "bars the file leaves out keep their design buttons";

    ASSERT_TRUE(commands().execute("ActShowCustomize"));
    auto* dialog = window->findChild<ToolBarCustomize*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(commands().updateAttached()) << "no state update while customising";
    // With the state update detached, commands that the window's state would disable or hide can
    // all be seen and picked in the dialog.
    for (QAction* a : commands().mainActions())
        EXPECT_TRUE(a->isEnabled() && a->isVisible()) << a->objectName().toStdString();
    // Add the find command after the first button.
    dialog->LsvButtons->setCurrentRow(0);
    // Looked up by the command name kept under Qt::UserRole; the item's text is the caption, which
    // is checked separately.
    QListWidgetItem* find = nullptr;
    for (int i = 0; i < dialog->LsvCommands->count(); ++i)
        if (dialog->LsvCommands->item(i)->data(Qt::UserRole).toString() == QStringLiteral("ActCtrlFind"))
            find = dialog->LsvCommands->item(i);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->text(), QStringLiteral("検索(F)..."));
    dialog->LsvCommands->setCurrentItem(find);
    dialog->addSelected();
    // The bar has changed while the dialog is still open; closing is needed for the file, not for
    // the bar.
    EXPECT_EQ(window->Bars->buttonsOf("TlbMain"),
              (std::vector<std::string>{"ActFileExit", "ActCtrlFind", "Action1", "ActHelpHelp"}));
    // Compares pointers: the bar must hold the registry's own action, so that its enabled and
    // checked state reaches the button.
    EXPECT_TRUE(window->Bars->TlbMain->actions().contains(commands().action("ActCtrlFind")));
    // The update and the file are looked at after the close and a short run of the event loop,
    // which gives the dialog's closing work time to finish.
    dialog->close();
    pumpFor(20);
    EXPECT_TRUE(commands().updateAttached());
    EXPECT_NE(readFile(conf("Button.ini")).find("Items=ActFileExit,ActCtrlFind,Action1,ActHelpHelp"), std::string::npos);

    // The reset asks, deletes the file and, as buttons were read at start,
    // gives the first bars their design buttons at once.
    BoxAnswerer yes(QMessageBox::Ok);
    ASSERT_TRUE(commands().execute("ActShowReset"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(conf("Button.ini"))));
    // Up from the four buttons set above to the design's 19, without a restart.
    EXPECT_EQ(window->Bars->buttonsOf("TlbMain").size(), 19u);
}

// Every caption in the customise dialog's two lists is shown whole, the
// longest command's included.
// The main window's own dialogs: the bar customiser, the update list and
// the message window. No letter is shared where one Alt press could reach
// both, and each letter shown is reached by Alt and the letter.
TEST_F(ToolBarsTest, NoDialogOfTheWindowSharesALetterAndEveryLetterShownWorks)
{
    writeBoardList(20);
    writeConfig();
    start();
    // The windows are made by functions so that one opens only when its turn comes, after the one
    // before it has been dealt with.
    const struct {
        const char* name;
        std::function<QWidget*()> open;
    } windows[] = {
        {"tool bar customiser", [&]() -> QWidget* {
             commands().execute("ActShowCustomize");
             return window->findChild<ToolBarCustomize*>();
         }},
        {"update list", [&]() -> QWidget* {
             return new TDlgUpdate(nullptr, QStringLiteral("更新"), {"a", "b"});
         }},
        {"message window", [&]() -> QWidget* { return new TFrmMessBox(nullptr, "text"); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        // A QPointer turns null if the window deletes itself while events run, so the test below
        // neither touches nor deletes it a second time.
        QPointer<QWidget> shown = w.open();
        ASSERT_NE(shown, nullptr);
        // Reports the faults one by one and goes on, so one run lists them for all three windows.
        for (const std::string& fault : testsupport::acceleratorFaultsWhenShown(*shown))
            ADD_FAILURE() << fault;
        pumpFor(20);
        // The update list and the message window are created without a parent, so nobody else
        // frees them. A window with a parent is left to that parent.
        if (shown && !shown->parentWidget())
            delete shown;
    }
}

TEST_F(ToolBarsTest, TheCustomiseListsShowEveryCaptionWhole)
{
    // A font at which the lists can fit the test platform's small screen.
    struct FontBack {
        // Takes the font in force when back is constructed. The destructor restores it even when
        // an ASSERT leaves the test early, so later tests are not run with the small font.
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } back;
    QFont small = back.font;
    small.setPixelSize(9);
    // Set before start(), so that the window and its dialog are built and laid out with this font.
    QApplication::setFont(small);
    writeBoardList(20);
    writeConfig();
    start();
    ASSERT_TRUE(commands().execute("ActShowCustomize"));
    auto* dialog = window->findChild<ToolBarCustomize*>();
    ASSERT_NE(dialog, nullptr);
    // The longest caption also goes on the bar, to be listed on the right.
    int longest = 0;
    // Compares character counts, not drawn widths. Item 0 is the first candidate, and the strict
    // comparison keeps the earlier of two equally long captions.
    for (int i = 1; i < dialog->LsvCommands->count(); ++i)
        if (dialog->LsvCommands->item(i)->text().size() > dialog->LsvCommands->item(longest)->text().size())
            longest = i;
    dialog->LsvButtons->setCurrentRow(0);
    dialog->LsvCommands->setCurrentRow(longest);
    dialog->addSelected();
    pumpFor(20);
    for (QListWidget* list : {dialog->LsvCommands, dialog->LsvButtons}) {
        SCOPED_TRACE(list == dialog->LsvCommands ? "commands" : "buttons");
        // An empty list would pass the width check without having shown a caption.
        ASSERT_GT(list->count(), 0);
        // The left side is the width the column's items ask for; the viewport is the room left
        // inside the frame and beside a scroll bar.
        EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width());
    }
    dialog->close();
    pumpFor(20);
}

}  // namespace

namespace {

TEST_F(ToolBarsTest, ColumnsOfTheFixedListsComeBackFromRowIni)
{
    writeBoardList(20);
    writeConfig();
    start();
    auto* view = window->findChild<QTreeView*>(QStringLiteral("LsvStore"));
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->header();
    ASSERT_GE(header->count(), 4);
    // resizeSection() takes logical column numbers, while moveSection() below takes positions on
    // screen. Sizing before moving keeps the two kinds of number easy to tell apart.
    header->resizeSection(3, 123);
    header->resizeSection(2, 77);
    header->moveSection(2, 0);
    // Read back from the header rather than assumed, to be compared after the restart.
    const int firstShown = header->logicalIndex(0);
    closeWindow();
    const std::string text = testsupport::readFile(conf("Row.ini"));
    // Widths are listed by logical column: 77 for column 2 and 123 for column 3 stand third and
    // fourth, although column 2 has been moved to the front of the screen.
    EXPECT_NE(text.find("[LsvStore]\r\nWidths=18,18,77,123,"), std::string::npos) << text;

    resetSettings();
    started = false;
    start();
    // The view has to be looked up again, as the earlier pointer belonged to the window that was
    // closed.
    view = window->findChild<QTreeView*>(QStringLiteral("LsvStore"));
    EXPECT_EQ(view->header()->sectionSize(3), 123);
    EXPECT_EQ(view->header()->sectionSize(2), 77);
    EXPECT_EQ(view->header()->logicalIndex(0), firstShown);

    // Damaged sections are passed over; the file's other sections stay.
    closeWindow();
    // The width list is readable up to its last entry, abc. Column 3 would become 50 if the good
    // entries were used, so the check below shows that the section is refused as a whole.
    testsupport::writeFile(conf("Row.ini"), "[LsvStore]\r\nWidths=18,18,40,50,abc\r\nOrder=9,9\r\n[LsvElsewhere]\r\nWidths=1\r\n");
    resetSettings();
    started = false;
    start();
    view = window->findChild<QTreeView*>(QStringLiteral("LsvStore"));
    EXPECT_NE(view->header()->sectionSize(3), 50) << "a section with a bad width is not applied";
    closeWindow();
    // No list of this name is looked at here; its section must survive the rewriting of the file
    // on close.
    EXPECT_NE(testsupport::readFile(conf("Row.ini")).find("[LsvElsewhere]"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ToolBarsTest, MainBandsFollowTheFilesOrderAndBreaks)
{
    writeBoardList(20);
    writeConfig();
    // Reverses the usual order: the board bar opens the row with Break=1 and the main bar joins it
    // with Break=0. The remaining main bars are not named and are filled in by the reader.
    writeFile(conf("ToolbarConf.ini"),
              "[ClbMain]\r\n0=TlbBoard\r\nTlbBoard:Break=1\r\n1=TlbMain\r\nTlbMain:Break=0\r\nTlbMain:Show=1\r\n");
    start();
    QToolBar* board = window->TlbBoard;
    QToolBar* main = window->Bars->TlbMain;
    pumpFor(20);
    EXPECT_EQ(board->y(), main->y()) << "one row";
    EXPECT_LT(board->x(), main->x()) << "the board bar first";
    // Asks for a break in front of the main bar; one there would put it on a row of its own.
    EXPECT_FALSE(window->toolBarBreak(main));
    closeWindow();
    const std::string text = readFile(conf("ToolbarConf.ini"));
    EXPECT_NE(text.find("[ClbMain]\r\n0=TlbBoard\r\n"), std::string::npos) << text;
    // The input gave no Index keys, so this one was worked out from the band's place when the file
    // was written.
    EXPECT_NE(text.find("1=TlbMain\r\nTlbMain:Index=1\r\n"), std::string::npos);
}

TEST_F(ToolBarsTest, FirstStartShowsTheMainBandsAsEveryLaterStartDoes)
{
    writeBoardList(20);
    writeConfig();
    struct Seen {
        int mainX, urlX, mainY, urlY;
    };
    // Runs the event loop first, since positions are settled by the layout and not at the moment
    // start() returns. The bars are fetched inside, so the same lambda works for the second
    // window.
    auto look = [this] {
        pumpFor(20);
        const QToolBar* main = window->Bars->TlbMain;
        const QToolBar* url = window->TlbURL;
        return Seen{main->x(), url->x(), main->y(), url->y()};
    };
    start();  // no ToolbarConf.ini yet
    const Seen first = look();
    EXPECT_EQ(first.mainY, first.urlY) << "one row";
    EXPECT_LT(first.mainX, first.urlX) << "the main bar first, the address bar beside it";
    closeWindow();
    // Without this file the second start would be another first start and the comparison would
    // prove nothing.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(conf("ToolbarConf.ini"))));
    started = false;
    start();
    const Seen second = look();
    EXPECT_EQ(second.mainY, second.urlY);
    EXPECT_LT(second.mainX, second.urlX) << "the saved order is the one shown";
}

// Without a layout file the address bar follows the main bar on its row and
// is stretched over the rest of it, wide enough to read an address.
TEST_F(ToolBarsTest, WithoutALayoutFileTheAddressBarEndsTheMainRowAndFillsIt)
{
    writeBoardList(20);
    writeConfig();
    start();
    window->resize(1200, 800);
    QToolBar* main = window->Bars->TlbMain;
    QToolBar* url = window->TlbURL;
    ASSERT_NE(url, nullptr);
    // The new size need not be in force when resize() returns. The test waits for it, then lets
    // the layout run before reading positions.
    ASSERT_TRUE(pumpUntil([&] { return window->width() == 1200; }));
    pumpFor(20);
    EXPECT_EQ(url->y(), main->y()) << "one row";
    EXPECT_GT(url->x(), main->x()) << "the main bar first";
    EXPECT_FALSE(window->toolBarBreak(url));
    // Allows ten pixels for margins at the right edge.
    EXPECT_GE(url->x() + url->width(), window->width() - 10) << "to the end of the row";
    EXPECT_GT(window->UrlBox->CmbURL->width(), 300);
}

TEST_F(ToolBarsTest, ResetWithoutButtonsReadAtStartChangesNoBarUntilTheNextStart)
{
    writeBoardList(20);
    writeConfig();
    start();
    // The whole test rests on this: no Button.ini existed at start, so the reset must delete files
    // but leave the bars alone.
    ASSERT_FALSE(window->ButtonsLoadedAtStart);
    // Brings the bar down to one button, so that a reset reaching it would show at once as 19
    // instead of 1.
    window->Bars->setButtons("TlbMain", {"ActFileExit"});
    writeFile(conf("Button.ini"), "[TlbMain]\r\nItems=ActFileExit\r\n");
    writeFile(conf("Toolbar.ini"), "old");
    {
        // The inner block ends this answerer before the one for Ok is made, so two of them are
        // never waiting for the same box.
        BoxAnswerer no(QMessageBox::Cancel);
        ASSERT_TRUE(window->Commands->execute("ActShowReset"));
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts.front(), "ツールバーを初期状態に戻します。");
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(conf("Button.ini")))) << "Cancel ends it";
    BoxAnswerer yes(QMessageBox::Ok);
    ASSERT_TRUE(window->Commands->execute("ActShowReset"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(conf("Button.ini"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(conf("Toolbar.ini"))));
    // Still the single button set above, even though the reset was confirmed and both files are
    // gone.
    EXPECT_EQ(window->Bars->buttonsOf("TlbMain"), std::vector<std::string>{"ActFileExit"});
}

}  // namespace
