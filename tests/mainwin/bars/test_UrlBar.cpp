// The URL bar: what a typed address becomes, which addresses may open, the
// history of UrlList.txt and the Enter and Delete keys of the box.
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "mainwin/bars/UrlBar.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"

namespace {

class UrlBarTest : public ::testing::Test {
protected:
    StringList history;
    std::unique_ptr<UrlBar> bar;
    std::vector<std::string> opened;

    void SetUp() override
    {
        resetSettings();
        history.add("http://old.example/b/");
        bar = std::make_unique<UrlBar>(history);
        bar->openUrl = [this](const std::string& url) { opened.push_back(url); };
    }
    void TearDown() override { resetSettings(); }

    void type(const QString& text) { bar->CmbURL->setEditText(text); }
    void pressKey(QWidget* w, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
};

TEST_F(UrlBarTest, TypedAddressesOpenWithASchemeAndJoinTheHistory)
{
    struct Case {
        const char* typed;
        const char* opens;  // "" when refused
        const char* shown;
    };
    const Case cases[] = {
        {"  host.example/board/  ", "http://host.example/board/", "http://host.example/board/"},
        {"https://a.example/test/read.cgi/b/1/", "https://a.example/test/read.cgi/b/1/",
         "https://a.example/test/read.cgi/b/1/"},
        {"FTP://files.example/x", "FTP://files.example/x", "FTP://files.example/x"},
        {"", "http://", "http://"},
        {"file:///etc/passwd", "", "file:///etc/passwd"},
        {"javascript://alert(1)", "", "javascript://alert(1)"},
    };
    for (const Case& c : cases) {
        opened.clear();
        type(QString::fromUtf8(c.typed));
        bar->ButURLEnterClick();
        if (*c.opens) {
            ASSERT_EQ(opened.size(), 1u) << c.typed;
            EXPECT_EQ(opened[0], c.opens);
            EXPECT_EQ(history[0], c.opens);
        } else {
            EXPECT_TRUE(opened.empty()) << c.typed;
            EXPECT_NE(history[0], c.typed);
        }
        EXPECT_EQ(bar->boxText(), c.shown);
    }
    EXPECT_EQ(history.count(), 5);  // four opened and the old one
    EXPECT_EQ(bar->CmbURL->count(), 5);
}

TEST_F(UrlBarTest, HistoryMovesRepeatsUpAndHoldsTwenty)
{
    // The whole list, newest first, in the history and in the box's list.
    auto expectHistory = [&](const std::vector<std::string>& want) {
        std::vector<std::string> got;
        for (int i = 0; i < history.count(); ++i)
            got.push_back(history[i]);
        EXPECT_EQ(got, want);
        std::vector<std::string> shown;
        for (int i = 0; i < bar->CmbURL->count(); ++i)
            shown.push_back(bar->CmbURL->itemText(i).toStdString());
        EXPECT_EQ(shown, want);
    };
    auto url = [](int i) { return "http://h.example/" + std::to_string(i) + "/"; };
    auto open = [&](const std::string& u) {
        type(QString::fromStdString(u));
        bar->ButURLEnterClick();
    };

    open(url(0));
    open(url(1));
    expectHistory({url(1), url(0), "http://old.example/b/"});
    // The oldest entry comes back to the top; the others keep their order.
    open("http://old.example/b/");
    expectHistory({"http://old.example/b/", url(1), url(0)});
    // Opening the newest again changes nothing.
    open("http://old.example/b/");
    expectHistory({"http://old.example/b/", url(1), url(0)});
    // A middle entry moves up once, never twice.
    open(url(1));
    expectHistory({url(1), "http://old.example/b/", url(0)});

    for (int i = 2; i < 25; ++i)
        open(url(i));
    std::vector<std::string> want;
    for (int i = 24; i >= 5; --i)
        want.push_back(url(i));
    expectHistory(want);  // twenty, the oldest pushed out one by one
    ASSERT_EQ(history.count(), UrlBar::kMaxHistory);

    // A repeat from the middle moves up and pushes nothing out.
    open(url(10));
    want.erase(std::find(want.begin(), want.end(), url(10)));
    want.insert(want.begin(), url(10));
    expectHistory(want);
    // A repeat of the last entry is moved, not lost to the cap.
    open(url(5));
    want.pop_back();
    want.insert(want.begin(), url(5));
    expectHistory(want);
    // A new address drops exactly the oldest.
    open(url(99));
    want.pop_back();
    want.insert(want.begin(), url(99));
    expectHistory(want);
}

TEST_F(UrlBarTest, EnterOpensOnlyMoreThanSevenCharacters)
{
    type(QStringLiteral("a.b/cd"));  // 6 characters
    pressKey(bar->CmbURL->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    type(QStringLiteral("a.b/cde"));  // 7
    pressKey(bar->CmbURL->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    type(QStringLiteral("a.b/cdef"));  // 8
    pressKey(bar->CmbURL->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://a.b/cdef");
}

// Enter typed into the box opens its address, whichever of the box and its
// edit the key is delivered to.
TEST_F(UrlBarTest, EnterInTheBoxOpensTheAddress)
{
    struct Case {
        const char* what;
        int key;
        bool toEdit;
    } cases[] = {
        {"Return to the box", Qt::Key_Return, false},
        {"keypad Enter to the box", Qt::Key_Enter, false},
        {"Return to the edit", Qt::Key_Return, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        type(QStringLiteral("host.example/board/"));
        pressKey(c.toEdit ? static_cast<QWidget*>(bar->CmbURL->lineEdit()) : bar->CmbURL, c.key);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], "http://host.example/board/");
        EXPECT_EQ(bar->boxText(), "http://host.example/board/");
    }
}

TEST_F(UrlBarTest, DeleteOnAListItemForgetsIt)
{
    type(QStringLiteral("http://new.example/"));
    bar->ButURLEnterClick();
    ASSERT_EQ(history.count(), 2);
    QAbstractItemView* list = bar->CmbURL->view();
    list->setCurrentIndex(list->model()->index(1, 0));
    pressKey(list, Qt::Key_Delete);
    ASSERT_EQ(history.count(), 1);
    EXPECT_EQ(history[0], "http://new.example/");
    EXPECT_EQ(bar->CmbURL->count(), 1);
}

TEST_F(UrlBarTest, ShowingAnAddressOpensNothing)
{
    bar->showUrl("http://a.2ch.net/news/");
    EXPECT_EQ(bar->boxText(), "http://a.2ch.net/news/");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(history.count(), 1);
}

TEST(UrlHelpersScheme, OnlyWebSchemesPass)
{
    for (const char* ok : {"http://a/", "HTTPS://a/", "ftp://a/", "Ftp://x"})
        EXPECT_TRUE(IsWebSchemeUrl(ok)) << ok;
    for (const char* bad : {"", "file:///x", "javascript:alert(1)", "mailto:a@b", "http:/a", "ftps://a", " http://a"})
        EXPECT_FALSE(IsWebSchemeUrl(bad)) << bad;
}

}  // namespace
