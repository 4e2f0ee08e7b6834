// The program's own help: a fixed list of topics, each a Japanese page
// compiled into the program; a name from outside never picks a page of its
// own choosing.
#include <gtest/gtest.h>

#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/StatusText.h"

// The page list itself drives this test, so a topic added to it is covered without an edit here.
TEST(HelpTopics, EveryTopicHasAJapanesePageOfItsOwn)
{
    // An empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(helpTopics().empty());
    for (const std::string& topic : helpTopics()) {
        const std::string html = helpPageHtml(topic);
        ASSERT_FALSE(html.empty()) << topic;
        EXPECT_NE(html.find("charset=\"utf-8\""), std::string::npos) << topic;
        EXPECT_NE(html.find("<title>"), std::string::npos) << topic;
        EXPECT_EQ(html.find("example.com"), std::string::npos) << topic << ": no made-up site";
        // Address and topic must convert both ways: helpTopicOfUrl undoes what helpTopicUrl built
        // for each name on the list.
        EXPECT_EQ(helpTopicOfUrl(helpTopicUrl(topic)), topic);
        // Every link between the pages leads to a page that is there.
        for (size_t at = html.find(kHelpUrlPrefix); at != std::string::npos; at = html.find(kHelpUrlPrefix, at + 1)) {
            // The link runs from the prefix up to the quote that closes its attribute. The search
            // then resumes one character past the start of this match, so several links on a page
            // are all looked at.
            const std::string link = html.substr(at, html.find('"', at) - at);
            EXPECT_FALSE(helpTopicOfUrl(link).empty()) << topic << " links to " << link;
        }
    }
}

TEST(HelpTopics, TheDialogsTopicsAreThere)
{
    // Two of these names carry a fragment, so isHelpTopic has to accept a page name followed by an
    // anchor as well as the bare page.
    for (const char* topic : {"conf_editor.html", "use_otherbbs.html", "use_logutil.html", "use_find.html",
                              "use_thread.html#Extract", "useother.html#Tool", "conf_bsc.html", "conf_form_a.html",
                              "conf_form_b.html", "conf_form_c.html", "conf_form_c_design.html",
                              "conf_form_c_image.html", "conf_browser.html", "conf_bbs.html", "conf_function.html",
                              "conf_shortcut.html", "conf_mouse.html", "conf_other.html"})
        EXPECT_TRUE(isHelpTopic(topic)) << topic;
}

TEST(HelpTopics, NamesOffTheListShowTheContentsAndReadNothing)
{
    struct Case {
        const char* topic;
        const char* url;
    };
    // A name is matched exactly, including its letter case, and anything else turns into the
    // contents page. A fragment survives only on a known page and when it is plain: "#Extract" is
    // kept, while "#a/../b" loses the page too, although use_thread.html exists.
    const Case cases[] = {
        {"index.html", "zavel2:help/index.html"},
        {"about.html", "zavel2:help/about.html"},
        {"", "zavel2:help/index.html"},
        {"../resources.qrc", "zavel2:help/index.html"},
        {"/etc/passwd", "zavel2:help/index.html"},
        {"INDEX.HTML", "zavel2:help/index.html"},
        {"index.html/../../x", "zavel2:help/index.html"},
        {"use_thread.html#Extract", "zavel2:help/use_thread.html#Extract"},
        {"use_thread.html#a/../b", "zavel2:help/index.html"},
        {"nothing.html#Extract", "zavel2:help/index.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(helpTopicUrl(c.topic), c.url) << c.topic;
        // The two functions differ for an unknown name: helpTopicUrl falls back to the contents,
        // but helpPageHtml returns an empty string and does not substitute a page.
        if (!isHelpTopic(c.topic)) {
            EXPECT_EQ(helpPageHtml(c.topic), "") << c.topic;
        }
    }
    // Going back from an address drops the fragment, since the page text is the same with or
    // without it; the anchor must still exist in that text for the jump to land.
    EXPECT_EQ(helpTopicOfUrl("zavel2:help/use_find.html#top"), "use_find.html");
    EXPECT_EQ(helpPageHtml("use_thread.html#Extract"), helpPageHtml("use_thread.html"));
    EXPECT_NE(helpPageHtml("use_thread.html").find("id=\"Extract\""), std::string::npos);
    // An empty result means "not a help page". The prefix must stand at the very start, and what
    // follows it must be on the list, so the right prefix alone is not enough.
    EXPECT_EQ(helpTopicOfUrl("zavel2:help/../text/SKIN_RES"), "");
    EXPECT_EQ(helpTopicOfUrl("https://zavel2:help/index.html"), "");
    EXPECT_EQ(helpTopicOfUrl("zavel2:info"), "");
}

namespace {

// What the status bar's main pane shows.
struct MainPaneText : StatusBarSink {
    std::string text;
    // Counts writes to the main pane, so a repeated message or a rewrite of the same text shows up
    // where comparing the text would miss it.
    int writes = 0;
    MainPaneText() { setStatusBarSink(this); }
    // The sink is registered by address, so it has to be taken out before this object goes away.
    ~MainPaneText() override { setStatusBarSink(nullptr); }
    void setPanelText(int pane, const std::string& t) override
    {
        if (pane == StatusPaneMain) {
            text = t;
            ++writes;
        }
    }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
    void refresh() override {}
};

}  // namespace

TEST(HelpTopics, WithoutAWindowTheStatusBarSaysSo)
{
    MainPaneText status;
    // An empty function stands for "no window is there to show help".
    setHelpTopicShower({});
    ShowHelpTopic("index.html");  // no window: nothing to crash on, and the user is told
    EXPECT_EQ(status.text, utf8ToSjis("ヘルプを表示出来ません。"));
    EXPECT_EQ(status.writes, 1);

    // With a window the topic goes to it as asked, and the status bar is
    // left alone.
    status.text = "before";
    status.writes = 0;
    std::string shown;
    // The lambda holds a reference to the local string, which is why the shower is emptied again
    // before the test returns.
    setHelpTopicShower([&](const std::string& topic) { shown = topic; });
    ShowHelpTopic("use_find.html");
    EXPECT_EQ(shown, "use_find.html");
    EXPECT_EQ(status.text, "before");
    EXPECT_EQ(status.writes, 0);
    setHelpTopicShower({});
}
