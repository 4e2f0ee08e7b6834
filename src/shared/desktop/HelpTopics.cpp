/*
 * Serves the compiled-in help pages, with splitTopic as the gate for topics, addresses and page
 * reads. It parts a topic into page and anchor and accepts it only if the anchor is well formed
 * and the page is listed. Building an address keeps the anchor, while finding or reading a page
 * drops it. Showing a topic is left to a registered function, with a status message when there is
 * none.
 */
#include "shared/desktop/HelpTopics.h"

#include <QFile>

#include <algorithm>

#include "platform/text/Sjis.h"
#include "shared/desktop/StatusText.h"

// Kept outside any namespace because Q_INIT_RESOURCE declares an outside function, which would
// otherwise not be found at link time.
static void registerHelpResources() { Q_INIT_RESOURCE(resources); }

namespace {

std::function<void(const std::string&)>& shower()
{
    // Created on first use, so it can be set even while other static objects are still being
    // constructed.
    static std::function<void(const std::string&)> fn;
    return fn;
}

}  // namespace

const std::vector<std::string>& helpTopics()
{
    static const std::vector<std::string> topics = {
        "about.html",
        "basics.html",
        "boardbutton.html",
        "conf_bbs.html",
        "conf_browser.html",
        "conf_bsc.html",
        "conf_editor.html",
        "conf_form_a.html",
        "conf_form_b.html",
        "conf_form_c.html",
        "conf_form_c_design.html",
        "conf_form_c_image.html",
        "conf_function.html",
        "conf_function2.html",
        "conf_mouse.html",
        "conf_other.html",
        "conf_shortcut.html",
        "conf_write.html",
        "index.html",
        "plugin.html",
        "update.html",
        "use_find.html",
        "use_logutil.html",
        "use_otherbbs.html",
        "use_thread.html",
        "useother.html",
        "zavel.html",
    };
    return topics;
}

namespace {

// A topic may end in "#" and an anchor of letters, digits and "_" (a place
// in its page).
bool splitTopic(std::string_view topic, std::string_view& page, std::string_view& anchor)
{
    // "use_thread.html#Extract" gives page "use_thread.html" and anchor "Extract"; without "#" the
    // whole topic is the page. Both are views into the caller's text and must not outlive it.
    const size_t hash = topic.find('#');
    page = topic.substr(0, hash);
    anchor = hash == std::string_view::npos ? std::string_view() : topic.substr(hash + 1);
    // An empty anchor passes, so "index.html#" is a topic; a second "#" is refused as a character
    // of the anchor. The outputs are set even when the answer is false, so callers use them only
    // on true.
    for (const char c : anchor)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    const auto& topics = helpTopics();
    return std::find(topics.begin(), topics.end(), page) != topics.end();
}

}  // namespace

bool isHelpTopic(std::string_view topic)
{
    std::string_view page, anchor;
    return splitTopic(topic, page, anchor);
}

std::string helpTopicUrl(std::string_view topic)
{
    // A known topic goes in whole, anchor included, so the address still leads to the place in the
    // page.
    return std::string(kHelpUrlPrefix) + (isHelpTopic(topic) ? std::string(topic) : std::string(kHelpIndexTopic));
}

std::string helpTopicOfUrl(std::string_view url)
{
    const std::string_view prefix = kHelpUrlPrefix;
    if (url.substr(0, prefix.size()) != prefix)
        return {};
    std::string_view page, anchor;
    // The prefix test above ensures that url is long enough for this substr. A query is not cut
    // off: "index.html?x" is no listed page and gives an empty result.
    if (!splitTopic(url.substr(prefix.size()), page, anchor))
        return {};
    return std::string(page);
}

std::string helpPageHtml(std::string_view topic)
{
    std::string_view page, anchor;
    if (!splitTopic(topic, page, anchor))
        return {};
    // Resources are named by page alone, so the lookup goes on without the anchor.
    topic = page;
    // Runs the registration once, before the first file is opened; without it a page linked in
    // from a static library may not be found.
    static const bool registered = (registerHelpResources(), true);
    (void)registered;
    QFile file(QStringLiteral(":/help/") + QString::fromUtf8(topic.data(), static_cast<qsizetype>(topic.size())));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void setHelpTopicShower(std::function<void(const std::string& topic)> fn)
{
    shower() = std::move(fn);
}

void ShowHelpTopic(const std::string& topic)
{
    if (shower()) {
        shower()(topic);
        return;
    }
    SetStatusText(utf8ToSjis("ヘルプを表示出来ません。"), StatusPaneMain, 0, false);
}
