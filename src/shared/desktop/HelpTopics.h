#pragma once
// The program's own help: HTML pages in Japanese compiled into the program,
// one page per topic, shown in a thread-viewer tab under "zavel2:help/".
//
// Topics come from a fixed list; a name that is not on it is never used to
// find a page (it shows the contents page instead), so no text from outside
// can reach a file or resource of its choosing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The contents page and the page about the program.
inline constexpr char kHelpIndexTopic[] = "index.html";
inline constexpr char kHelpAboutTopic[] = "about.html";
// Where the help pages live: kHelpUrlPrefix + topic.
inline constexpr char kHelpUrlPrefix[] = "zavel2:help/";

// Every page the help has. A topic is a page, optionally followed by "#"
// and an anchor of letters, digits and "_" ("use_thread.html#Extract").
const std::vector<std::string>& helpTopics();
bool isHelpTopic(std::string_view topic);
// The page address of a topic; the contents page for an unknown one.
std::string helpTopicUrl(std::string_view topic);
// The page of a help address (without its anchor); empty when url is no
// help page.
std::string helpTopicOfUrl(std::string_view url);
// The page of a topic, UTF-8 HTML; empty for an unknown topic.
std::string helpPageHtml(std::string_view topic);

// Opens a topic of the help. The main window registers how; without it the
// status bar says that the help cannot be shown. Main thread.
void ShowHelpTopic(const std::string& topic);
void setHelpTopicShower(std::function<void(const std::string& topic)> shower);
