// The thread-list pane's scrapbook list: read from Scrapbook.txt when its
// page comes forward, and a row's post shown once per row clicked.
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QTreeView>

#include "mainwin/panes/TFrmB.h"
#include "model/ModelFixture.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "support/TestSupport.h"

using namespace modeltest;

namespace {

// Drives the scrapbook page of a real thread-list pane set in a bare dock, with lambdas standing
// where the window would be: one records each address the pane asks to show, the other counts
// popup closes. The test writes a tab-separated file, brings the page forward so that PgcChange
// reads it, then selects rows and calls the click handler itself. The pane remembers the last
// address shown, so the order of the clicks matters.
class ScrapbookListTest : public ModelFixture {
protected:
    QDockWidget dock;
    TFrmB* pane = nullptr;
    RecordingStatusBar bar;
    std::vector<std::string> shown;
    int closes = 0;

    void SetUp() override
    {
        ModelFixture::SetUp();
        pane = installThreadListPane(&dock);
        pane->showScrapbookPost = [this](const std::string& url) { shown.push_back(url); };
        pane->closePostPopup = [this] { ++closes; };
        setStatusBarSink(&bar);
    }
    std::string cell(int row, int column) const { return pane->TabScrapbook->row(row).cells.at(size_t(column)); }
    // A negative row clears the selection, so the handler also runs with nothing selected.
    void click(int row)
    {
        if (row < 0)
            pane->TabScrapbook->view()->selectionModel()->clearSelection();
        else
            pane->TabScrapbook->selectRow(row);
        pane->LsvScrapbookClick();
    }
};

TEST_F(ScrapbookListTest, RowsComeFromTheFileAndClicksShowEachPostOnce)
{
    // The first line has no fourth field and the second has 42 there, so column 3 is checked both
    // empty and filled.
    testsupport::writeFile(Cfg.ConfPath + "Scrapbook.txt",
                           sj("ニュース \tスレ一\thttp://h.example/test/read.cgi/news/1/5\r\n") +
                               "b \tt\thttp://h.example/test/read.cgi/b/2/7\t42\r\n");
    pane->Pgc->setCurrentWidget(pane->TabScrapbook);
    pane->PgcChange();
    ASSERT_EQ(pane->TabScrapbook->rowCount(), 2);
    struct Cell {
        int row, column;
        std::string text;
    };
    const Cell cells[] = {
        {0, 0, ""}, {0, 1, sj("ニュース ")}, {0, 2, sj("スレ一")}, {0, 3, ""}, {0, 4, ""},
        {0, 5, "http://h.example/test/read.cgi/news/1/5"}, {1, 3, "42"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(cell(c.row, c.column), c.text) << c.row << "," << c.column;

    click(0);
    click(0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "http://h.example/test/read.cgi/news/1/5");
    EXPECT_EQ(bar.panes[StatusPaneMain], shown[0]);
    click(1);
    EXPECT_EQ(shown.size(), 2u);
    // Earlier clicks may have closed popups too, so the count is compared with its value just
    // before.
    const int before = closes;
    click(-1);
    EXPECT_EQ(closes, before + 1);
    EXPECT_EQ(pane->LastScrapbookUrl, "");
    EXPECT_EQ(bar.panes[StatusPaneMain], "");

    // No file: an empty list.
    std::remove((Cfg.ConfPath + "Scrapbook.txt").c_str());
    // The two rows read earlier must be gone as well.
    pane->LoadScrapbookList();
    EXPECT_EQ(pane->TabScrapbook->rowCount(), 0);
}

}  // namespace
