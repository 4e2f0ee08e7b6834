// The extraction dialog: post-number specs as lists or refusals, and what
// the dialog stores for the renderer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "view/thread/TDlgExtract.h"

namespace {


TEST(ParseResNumberList, ListsRangesAndRefusals)
{
    const std::string bad = sj("レス番号指定に不正な指定があるようです。");
    struct Case {
        const char* numbers;  // UTF-8
        std::string result;
    };
    const Case cases[] = {
        {"1,3,5-9", ",1,3,5,6,7,8,9,"},
        {"１，３，５－９", ",1,3,5,6,7,8,9,"},
        {" 2 , 4 ", ",2,4,"},
        {"", ""},
        {",,", ""},
        {"3-3", "3-3" + sj(" は不正です。")},
        {"9-5", "9-5" + sj(" は不正です。")},
        {"-4", bad},
        {"5-", bad},
        {"1-2-5", ",2,3,4,5,"},  // the second dash starts the range anew
        {"x", ",x,"},            // a piece alone is not checked, and matches nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        EXPECT_EQ(ParseResNumberList(sj(c.numbers)), c.result);
    }
}

TEST(TDlgExtract, StoresTheCriteriaOrClearsThemWhenThereAreNone)
{
    resetExtraction();
    TDlgExtract dlg(nullptr, nullptr);
    dlg.CmbName->setEditText(QStringLiteral(" Nanashi "));
    dlg.CmbID->setEditText(QStringLiteral("ID:AbC"));
    dlg.EdtResNo->setText(QStringLiteral("2-3"));
    dlg.CmbType->setCurrentIndex(1);
    dlg.ButExecClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Cfg.ExtractName.get(), "nanashi") << "lower-cased without the case box";
    EXPECT_EQ(Cfg.ExtractId.get(), "id:abc");
    EXPECT_EQ(Cfg.ExtractResList.get(), ",2,3,");
    EXPECT_EQ(Cfg.ExtractMode.get(), 1);
    EXPECT_FALSE(Cfg.ExtractCaseSensitive.get());

    TDlgExtract none(nullptr, nullptr);
    none.ButExecClick();
    EXPECT_EQ(none.result(), QDialog::Rejected);
    EXPECT_EQ(Cfg.ExtractMode.get(), -1);
    EXPECT_EQ(Cfg.ExtractName.get(), "");
    EXPECT_EQ(Cfg.ExtractResList.get(), "");
    resetExtraction();
}

// A stored regular-expression switch keeps the case box off for one showing;
// the switch itself is never offered and the close stores it cleared.
TEST(TDlgExtract, StoredRegexSwitchDisablesTheCaseBoxOnceAndIsClearedAtClose)
{
    resetExtraction();
    struct Case {
        bool regMode;
        bool caseBoxEnabled;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        Cfg.Extract.RegMode = c.regMode;
        TDlgExtract dlg(nullptr, nullptr);
        dlg.show();
        EXPECT_EQ(dlg.ChkUpperLower->isEnabled(), c.caseBoxEnabled) << "RegMode=" << c.regMode;
        EXPECT_FALSE(dlg.ChkBregexp->isChecked());
        EXPECT_FALSE(dlg.ChkBregexp->isVisible()) << "never offered";
        dlg.reject();
        EXPECT_FALSE(Cfg.Extract.RegMode) << "the close stores the cleared switch";
    }
    Cfg.Extract.RegMode = true;
    TDlgExtract again(nullptr, nullptr);
    again.CmbName->setEditText(QStringLiteral("x"));
    again.ButExecClick();  // run without showing, as the ID command does
    EXPECT_TRUE(Cfg.Extract.RegMode) << "a dialog never shown leaves the switch alone";
    Cfg.Extract.RegMode = false;
    resetExtraction();
}

}  // namespace
