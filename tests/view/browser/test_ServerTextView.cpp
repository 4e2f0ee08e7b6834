// The view of a board's text on the real engine: the page it was given stays
// shown.
#include <gtest/gtest.h>

#include <QUrl>
#include <QWebEnginePage>

#include <vector>

#include "support/HostilePages.h"
#include "view/browser/ServerTextView.h"

namespace {

using testsupport::spinUntil;

// A link the engine blocks by itself (relative, under a base it refuses)
// takes the view to an empty page of the engine's; the view shows the page
// it was given again, and nothing leaves for the user's browser.
TEST(ServerTextViewTest, APageTheEngineLeavesIsShownAgain)
{
    std::vector<QUrl> opened;
    const auto systemBrowser = ServerTextOpenLink;
    ServerTextOpenLink = [&](const QUrl& u) { opened.push_back(u); };
    ServerTextView view;
    view.resize(400, 400);
    view.show();
    int loads = 0;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { ++loads; });
    view.showHtml("<base href=\"javascript:document.title='base'//\">"
                  "<a id=rel href=\"x\" style=\"display:block;height:100px\">relative</a><p>rules end</p>");
    ASSERT_TRUE(spinUntil([&] { return loads > 0; }));
    const QUrl given = view.url();
    ASSERT_EQ(given.scheme(), QStringLiteral("about"));
    bool left = false;
    QObject::connect(&view, &QWebEngineView::urlChanged, [&](const QUrl& u) { left = left || u != given; });

    ASSERT_TRUE(testsupport::clickElement(&view, "rel"));
    ASSERT_TRUE(spinUntil([&] { return left && view.url() == given && !view.page()->isLoading(); }));
    EXPECT_EQ(testsupport::pageState(&view), "||about:|true");
    EXPECT_TRUE(opened.empty()) << opened.front().toString().toStdString();
    ServerTextOpenLink = systemBrowser;
}

}  // namespace
