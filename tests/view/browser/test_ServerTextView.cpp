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
    view.showHtml("<base href=\"javascript:document.title='base'//\">"
                  "<a id=rel href=\"x\" style=\"display:block;height:100px\">relative</a><p>rules end</p>");
    ASSERT_TRUE(spinUntil([&] { return view.showsPageGiven() && !view.page()->isLoading(); }));
    bool left = false;
    QObject::connect(&view, &QWebEngineView::urlChanged, [&](const QUrl&) { left = true; });

    ASSERT_TRUE(testsupport::clickElement(&view, "rel"));
    // The view's own page is back (its address may be told as the data
    // address it came in).
    ASSERT_TRUE(spinUntil([&] {
        return left && view.showsPageGiven() && !view.page()->isLoading() &&
               testsupport::pageState(&view) == "||about:|true";
    }));
    EXPECT_TRUE(opened.empty()) << opened.front().toString().toStdString();
    ServerTextOpenLink = systemBrowser;
}

}  // namespace
