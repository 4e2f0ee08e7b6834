/*
 * Serves the help pages compiled into the program, with a fixed list of page names guarding every
 * lookup. Addresses are built from and taken apart into those names, and a page is read from the
 * Qt resources only after its name was found in the list. Showing a topic goes to a function
 * registered beforehand, else to the status bar.
 */
#include "shared/HelpTopics.h"

#include <QFile>

#include <algorithm>

#include "platform/Sjis.h"
#include "shared/StatusText.h"

// Q_INIT_RESOURCE declares an outside function, so it has to stand outside any namespace; moved
// into the one below, it would not link.
static void registerHelpResources() { Q_INIT_RESOURCE(resources); }

namespace {

std::function<void(const std::string&)>& shower()
{
    static std::function<void(const std::string&)> fn;
    return fn;
}

}  // namespace

const std::vector<std::string>& helpTopics()
{
    static const std::vector<std::string> topics = {
        "index.html",  "about.html", "basics.html",  "boardbutton.html", "editor.html", "extract.html",
        "find.html",   "gear.html",  "logutil.html", "otherbbs.html",    "plugin.html", "update.html",
        "zavel.html",  "conf.html",
    };
    return topics;
}

bool isHelpTopic(std::string_view topic)
{
    const auto& topics = helpTopics();
    return std::find(topics.begin(), topics.end(), topic) != topics.end();
}

std::string helpTopicUrl(std::string_view topic)
{
    return std::string(kHelpUrlPrefix) + (isHelpTopic(topic) ? std::string(topic) : std::string(kHelpIndexTopic));
}

std::string helpTopicOfUrl(std::string_view url)
{
    const std::string_view prefix = kHelpUrlPrefix;
    // A url shorter than the prefix fails here, so the substr below cannot run past its end.
    if (url.substr(0, prefix.size()) != prefix)
        return {};
    std::string_view topic = url.substr(prefix.size());
    // Query and anchor are cut before the lookup: "find.html?x#y" after the prefix gives
    // "find.html".
    topic = topic.substr(0, topic.find_first_of("?#"));
    return isHelpTopic(topic) ? std::string(topic) : std::string();
}

std::string helpPageHtml(std::string_view topic)
{
    if (!isHelpTopic(topic))
        return {};
    // The static's initialiser registers the resources once, on the first listed topic asked for.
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
