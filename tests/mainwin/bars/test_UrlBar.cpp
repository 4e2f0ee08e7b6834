// The URL bar: what a typed address becomes, which addresses may open, the
// history of UrlList.txt and the Enter and Delete keys of the box.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "mainwin/bars/UrlBar.h"
#include "platform/Sjis.h"
#include "platform/StringList.h"
#include "shared/Settings.h"
#include "shared/UrlHelpers.h"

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
    for (int i = 0; i < 25; ++i) {
        type(QStringLiteral("http://h.example/%1/").arg(i));
        bar->ButURLEnterClick();
    }
    EXPECT_EQ(history.count(), UrlBar::kMaxHistory);
    EXPECT_EQ(history[0], "http://h.example/24/");
    EXPECT_EQ(history[19], "http://h.example/5/");
    type(QStringLiteral("http://h.example/10/"));
    bar->ButURLEnterClick();
    EXPECT_EQ(history.count(), UrlBar::kMaxHistory);
    EXPECT_EQ(history[0], "http://h.example/10/");
    EXPECT_EQ(bar->CmbURL->itemText(0), QStringLiteral("http://h.example/10/"));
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
