// The board list's add command on the other-BBS network opens the wizard;
// a board registered there is in that network's tree, also after a restart.
#include "MainWindowFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "dialogs/DialogRunner.h"
#include "dialogs/boards/TDlgMakeBBS.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/window/MainUiHost.h"

using namespace mainwintest;

namespace {

class OtherBbsWizardTest : public MainWindowFixture {
protected:
    void TearDown() override
    {
        // The dialog runner is not held by the fixture, so it is taken out by hand before the
        // window goes; a later test would otherwise still answer its dialogs with this one's
        // lambda.
        setDialogRunner(nullptr);
        MainWindowFixture::TearDown();
    }
    QStringList treeTexts() const
    {
        QStringList out;
        QTreeWidget* tree = window->PaneA->TreBoard;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
    void showOtherNetwork()
    {
        const auto& names = window->UiHost->networkNames();
        // The network is found by its name, not by a fixed place; when no name matches, the
        // selection stays as it was.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == sj("その他BBS"))
                window->UiHost->selectNetwork(static_cast<int>(i));
    }
};

TEST_F(OtherBbsWizardTest, ARegisteredBoardIsInTheTreeAfterARestart)
{
    writeBoardList(30);
    writeConfig();
    start();
    showOtherNetwork();
    setDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgMakeBBS&>(d);
        dlg.CmbScriptType->setCurrentIndex(0);
        dlg.CmbCategory->setEditText(QString::fromUtf8("外部"));
        dlg.EdtCaption->setText(QString::fromUtf8("外の板"));
        dlg.EdtBbsUrl->setText(QStringLiteral("http://127.0.0.1:9/out/"));
        // The handler is called directly, so no real clicks are needed. The fields are filled
        // before the first step, and the result is read once all six calls are done.
        for (int i = 0; i < 6; ++i)
            dlg.ButNextClick();
        return dlg.result();
    });
    ASSERT_TRUE(window->Commands->execute("ActBoardlistAdd"));
    EXPECT_TRUE(treeTexts().contains(QString::fromUtf8("外の板")));

    closeWindow();
    started = false;
    // The second start builds its tree anew, so a board kept only in the first window's memory
    // fails the checks below.
    start();
    showOtherNetwork();
    EXPECT_TRUE(treeTexts().contains(QString::fromUtf8("外の板")));
    // The caption must match a whole node text, but the category is looked for as a part, since
    // its node may carry more than the typed name.
    EXPECT_FALSE(treeTexts().filter(QString::fromUtf8("外部")).isEmpty()) << treeTexts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
