// The thread-list pane's board pages: the row adapter, a board's list shown
// through a page, and pages and boards that go before one another.
#include "model/ModelFixture.h"

#include <QHeaderView>
#include <functional>
#include <QFontMetrics>
#include <QDockWidget>
#include <QTreeView>

#include "mainwin/panes/ThreadListPage.h"
#include "model/lists/ThreadListRows.h"

using namespace modeltest;

namespace {

// What the main window forwards to the pane.
struct PaneHost : ModelUiHost {
    // Null until SetUp fills it in. The overrides below use it unchecked, so it has to be set
    // before the host is handed to the model.
    ThreadListPages* pages = nullptr;
    int boardPageCount() override { return pages->boardPageCount(); }
    BoardListPage* boardPage(int i) override { return pages->boardPage(i); }
    BoardListPage* addBoardPage() override { return pages->addBoardPage(); }
    bool threadListPaneShowing() override { return pages->paneShowing(); }
};

// Puts a real pane of pages into a dock and lets the model reach it through PaneHost, so a test
// can drive either side: the page directly, or a board that asks the host for its page.
class ThreadListPageTest : public ModelFixture {
protected:
    QDockWidget dock;
    ThreadListPages* pages = nullptr;
    PaneHost host;

    // The order matters: the pages exist and the host points to them before the host is installed,
    // and the model is made last, when a host is already in place.
    void SetUp() override
    {
        ModelFixture::SetUp();
        pages = new ThreadListPages(&dock);
        dock.setWidget(pages);
        host.pages = pages;
        setModelUiHost(&host);
        makeModel();
    }
};

// A cell stands one place before its column, because the model puts the row's picture in column 0:
// cells[1], the number, shows in column 2, cells[2], the title, in column 3, and cells[9] in
// column 10. The mark picture, 46 here, belongs to column 1.
ThreadListRow makeRow(int image, const std::string& no, const std::string& title)
{
    ThreadListRow r;
    r.image = image;
    r.markImage = 46;
    r.cells = {"", no, title, "10", "", "", "", "", "1000000001.dat", "B"};
    return r;
}

TEST_F(ThreadListPageTest, RowsAppearWhenTheUpdateEnds)
{
    auto* page = static_cast<ThreadListPage*>(pages->addBoardPage());
    ThreadListModel* model = page->model();
    // Ten cells and the leading picture column.
    EXPECT_EQ(model->columnCount(), 11);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("No"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("タイトル"));
    EXPECT_EQ(model->headerData(10, Qt::Horizontal).toString(), QStringLiteral("ボード"));

    page->beginUpdate();
    page->addRow(makeRow(15, "0001", sj("新しいスレ")));
    page->addRow(makeRow(20, "0002", "Old"));
    EXPECT_EQ(model->rowCount(), 0);  // not drawn yet
    // The page counts rows as they are added, while the model gets them at endUpdate. Code that
    // asks for the count in the middle of an update must ask the page.
    EXPECT_EQ(page->rowCount(), 2);
    page->endUpdate();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 3)).toString(), QStringLiteral("新しいスレ"));
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("0001"));
    EXPECT_EQ(model->data(model->index(1, 0), ThreadListModel::ImageRole).toInt(), 20);
    EXPECT_EQ(model->data(model->index(1, 1), ThreadListModel::ImageRole).toInt(), 46);
    // The picture number is still there under ImageRole, but without an icon provider it can't be
    // turned into an icon.
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isValid());  // no pictures given

    // Outside beginUpdate and endUpdate a changed row reaches the model at once.
    page->setRow(1, makeRow(10, "0002", "Changed"));
    EXPECT_EQ(model->data(model->index(1, 3)).toString(), QStringLiteral("Changed"));
    page->clear();
    EXPECT_EQ(model->rowCount(), 0);
}

// At a large font the numbers and dates of the narrow columns show whole.
TEST_F(ThreadListPageTest, NarrowColumnsWidenToTheirTextAtTheListsFont)
{
    Cfg.ThreadListFont.Size = 14;
    Cfg.ThreadListFont.Height = -19;
    auto* page = static_cast<ThreadListPage*>(pages->addBoardPage());
    // Fitting goes by the rows in view, so the dock needs a real size and has to be shown before
    // the rows come in.
    dock.resize(900, 400);
    dock.show();
    // Brings the font set in Cfg above to the view; the metrics below are then taken from the
    // view's own font.
    page->applyLook();
    page->beginUpdate();
    ThreadListRow r = makeRow(15, "0151", sj("スレ"));
    r.cells = {"", "0151", sj("スレ"), "151", "151", "12", "2026/12/13 12:34", "2026/12/13 12:35",
               "1000000001.dat", sj("ニュース速報＋")};
    page->addRow(r);
    page->endUpdate();
    const QFontMetrics fm(page->view()->font());
    QHeaderView* header = page->view()->header();
    struct Column {
        int index;
        QString text;
    };
    // Sections 4, 7, 9 and 10 show cells 3, 6, 8 and 9. The width must be greater than the bare
    // text, since a cell also needs room around it.
    for (const Column& c : {Column{4, QStringLiteral("151")}, Column{7, QStringLiteral("2026/12/13 12:34")},
                            Column{9, QStringLiteral("1000000001.dat")}, Column{10, QStringLiteral("ニュース速報＋")}}) {
        EXPECT_GT(header->sectionSize(c.index), fm.horizontalAdvance(c.text)) << c.text.toStdString();
    }
    EXPECT_EQ(header->sectionSize(3), 250) << "the title keeps the width given";

    // A row brought up to date later (a thread just fetched gets its dates)
    // widens its columns too.
    ThreadListRow fetched = page->row(0);
    fetched.cells[7] = "2026/12/13 23:59:59 (Sun)";  // the column of the last fetch
    // No update is open and no fit is asked for here, so setRow itself has to lead to the wider
    // column.
    page->setRow(0, fetched);
    EXPECT_GT(header->sectionSize(8), fm.horizontalAdvance(QStringLiteral("2026/12/13 23:59:59 (Sun)")));
    // Cfg is shared with the code under test, so the large font is taken back. The checks above
    // are EXPECTs, which let a failing test still get here.
    Cfg.ThreadListFont = FontSpec{};
    Cfg.ThreadListFont.Height = -12;
}

// The columns are fitted again whenever what is in view, its font or the
// widths changed since the last fit, also when the same rows stand in view.
TEST_F(ThreadListPageTest, ColumnsFitAgainWhenWhatIsInViewChanges)
{
    constexpr int kHeld = 5;  // the "既得" column
    const QString longText = QStringLiteral("123456789012");
    struct Case {
        const char* what;
        const char* held;  // the cell the rows hold at first
        // Makes the earlier fit out of date in one way; the loop then asks for a fit again.
        std::function<void(ThreadListPage&)> change;
    };
    const Case cases[] = {
        {"the column narrowed by hand", "123456789012",
         [](ThreadListPage& p) { p.view()->header()->resizeSection(kHeld, 5); }},
        {"the rows in view filled again with longer texts", "1",
         [](ThreadListPage& p) {
             // Three rows are replaced by three rows, so the row count is the same as before. A
             // fit skipped because the same row numbers are in view would leave the column sized
             // for "1".
             p.beginUpdate();
             p.clear();
             for (int i = 0; i < 3; ++i) {
                 ThreadListRow r = makeRow(20, "0001", "T");
                 r.cells[4] = "123456789012";
                 p.addRow(r);
             }
             p.endUpdate();
         }},
        {"a larger font", "123456789012",
         [](ThreadListPage& p) {
             Cfg.ThreadListFont.Size = 20;
             Cfg.ThreadListFont.Height = -27;
             p.applyLook();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new page for each case, so no width fitted in one case helps the next to pass.
        auto* page = static_cast<ThreadListPage*>(pages->addBoardPage());
        dock.resize(900, 400);
        dock.show();
        page->beginUpdate();
        for (int i = 0; i < 3; ++i) {
            ThreadListRow r = makeRow(20, "0001", "T");
            r.cells[4] = c.held;
            page->addRow(r);
        }
        page->endUpdate();
        // Drawn and fitted again with nothing changed, as a list filling is.
        page->repaint();
        page->fitColumnsToContent();
        c.change(*page);
        page->fitColumnsToContent();
        // Measured after the change, because the last case makes the font larger and the text must
        // fit at that size.
        const QFontMetrics fm(page->view()->font());
        EXPECT_GT(page->view()->header()->sectionSize(kHeld), fm.horizontalAdvance(longText));
        delete page;
        Cfg.ThreadListFont = FontSpec{};
        Cfg.ThreadListFont.Height = -12;
    }
}

TEST_F(ThreadListPageTest, BoardListIsShownInItsPage)
{
    // The board knows nothing of the pane: ShowSubject gets its page through the installed host. A
    // subject line is the dat name, "<>", then the title with its post count in brackets.
    TCh2Board* board = TCh2Board::Create("http://host.example/news/", sj("ニュース"), "", &mainNet());
    board->SubjectLines.add("1000000001.dat<>First (3)");
    board->SubjectLines.add("1000000002.dat<>" + sj("二番目") + " (5)");
    board->ShowSubject(1);

    ASSERT_EQ(pages->count(), 1);
    auto* page = static_cast<ThreadListPage*>(pages->widget(0));
    // The link runs both ways, board to page and page to board. The next two tests break it from
    // either end.
    EXPECT_EQ(board->ListView, page);
    EXPECT_EQ(page->board(), board);
    EXPECT_EQ(page->pageKind(), 1);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("ニュース"));
    ThreadListModel* model = page->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(1, 3)).toString(), QStringLiteral("二番目"));
    EXPECT_EQ(model->data(model->index(1, 10)).toString(), QStringLiteral("ニュース"));

    // Shown again: the page is reused and refilled, not appended to.
    board->ShowSubject(1);
    EXPECT_EQ(pages->count(), 1);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(ThreadListPageTest, ClosedPageIsForgottenByItsBoard)
{
    TCh2Board* board = TCh2Board::Create("http://host.example/news/", "News", "", &mainNet());
    board->AttachTab(true);
    ASSERT_EQ(pages->count(), 1);
    // Deleting the widget is enough to close a page: it leaves the tabs, and the board's pointer
    // is cleared so that it can't reach a page that is gone.
    delete pages->widget(0);  // the pane closes the page
    EXPECT_EQ(board->ListView, nullptr);
    EXPECT_EQ(pages->count(), 0);
}

TEST_F(ThreadListPageTest, FreedBoardLeavesNoDanglingPage)
{
    TCh2Board* board = TCh2Board::Create("http://host.example/news/", "News", "", &mainNet());
    board->AttachTab(true);
    auto* page = static_cast<ThreadListPage*>(pages->widget(0));
    board->Free();  // its memory goes with the network's reference
    EXPECT_EQ(page->board(), nullptr);
    // The page stays a board page after losing its board, so kind 1 doesn't promise that board()
    // is set.
    EXPECT_EQ(page->pageKind(), 1);
    delete page;  // must not reach the freed board
    EXPECT_EQ(pages->count(), 0);
}

TEST_F(ThreadListPageTest, NewBoardPagesGoBeforeTheFixedLists)
{
    // Added first, so a board page that was simply appended would land at index 1 and fail the
    // check below.
    pages->addFixedPage(ThreadListPageKind::Bookmark, QStringLiteral("fixed"), 41);
    BoardListPage* added = pages->addBoardPage();
    EXPECT_EQ(pages->boardPage(0), added);
    // boardPage() counts through the fixed lists too; they are told apart by their kind, -1
    // instead of 1.
    EXPECT_EQ(pages->boardPage(1)->pageKind(), -1);
    added->activate();
    EXPECT_TRUE(added->isActive());
    EXPECT_FALSE(pages->boardPage(1)->isActive());
}

TEST_F(ThreadListPageTest, PicturesComeFromTheProvider)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    const QIcon red(pixmap);
    // The provider gives the same icon for any number, so an icon alone doesn't prove which
    // picture was asked for. The numbers are noted to check that 22 was.
    std::vector<int> asked;
    pages->setIconProvider([&](int image) {
        asked.push_back(image);
        return red;
    });
    auto* page = static_cast<ThreadListPage*>(pages->addBoardPage());
    // Added without beginUpdate, so the model has the row at once and index(0, 0) is valid.
    page->addRow(makeRow(15, "0001", "T"));
    EXPECT_TRUE(page->model()->data(page->model()->index(0, 0), Qt::DecorationRole).isValid());
    page->setTabImage(22);
    EXPECT_FALSE(pages->tabIcon(0).isNull());
    EXPECT_NE(std::find(asked.begin(), asked.end(), 22), asked.end());
}

}  // namespace

// Sort keys made once per row have to order a list just as comparing the rows does. The results
// are compared as values, so the two functions must agree on the number returned and not merely on
// its sign.
TEST(ThreadListSortKeys, CompareAsTheRowsCompare)
{
    // Cells that test each rule: blanks counted as "0", numbers with signs
    // and junk, nine-digit dat keys, ASCII case and Shift_JIS text.
    const std::vector<std::vector<std::string>> cells = {
        {"", "0001", "abc", "10", "", "-3", "2024/01/01", "", "123456789.dat", "News"},
        {"", "0002", "ABD", "9", "5", "0", "", "x", "1000000000.dat", "news"},
        {"", "0010", " ", "  ", "x1", "12", "2023", "a", "999999999.dat", sj("ニュース")},
        {"", "0003", sj("ソフト"), "0", "5", "", "2024/01/01", "", " 1.dat", "News"},
        {"", "0003", "abc ", "+4", "4", "3", "", "", "0999999999.dat", ""},
    };
    std::vector<ThreadListRow> rows;
    for (size_t i = 0; i < cells.size(); ++i) {
        ThreadListRow r;
        // Gives 10, 13, 11, 14, 12: all different and not in row order.
        r.image = static_cast<int>(10 + (i * 3) % 5);
        // Gives 41, 43, 45, 41, 43, so the mark pictures include ties.
        r.markImage = static_cast<int>(41 + (i * 2) % 6);
        r.cells = cells[i];
        rows.push_back(r);
    }
    // Columns 0 and 1 are the pictures, 2 to 10 the texts. Five rows against five cover both
    // orders of a pair and a row against itself.
    for (int column = 0; column < 11; ++column) {
        for (const ThreadListRow& a : rows) {
            for (const ThreadListRow& b : rows) {
                EXPECT_EQ(compareSortKeys(threadListSortKey(a, column), threadListSortKey(b, column)),
                          CompareThreadListRows(a, b, column))
                    << "column " << column << ": " << a.cells[1] << " / " << b.cells[1];
            }
        }
    }
}
