#include "view/find/PageFind.h"

#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"

std::string FindBookmark;

namespace {

// Bumped by every reset: an answer of a search asked for before it is stale.
unsigned findGeneration = 0;

struct Service {
    const char* name;    // UTF-8
    const char* prefix;  // the query is appended
    const char* suffix;
    const char* words;   // UTF-8 words put before the query, "" for none
};

// Searches go to the web search with Shift_JIS input declared; the
// dictionaries are its dictionary answers for the word; the encyclopedia is
// the Japanese Wikipedia's own search, which takes UTF-8.
constexpr Service kServices[kWebSearchServices] = {
    {"Google (日本語のページ)", "https://www.google.co.jp/search?ie=Shift_JIS&q=", "&lr=lang_ja", ""},
    {"Google", "https://www.google.co.jp/search?ie=Shift_JIS&q=", "", ""},
    {"Google イメージ検索", "https://www.google.co.jp/search?tbm=isch&ie=Shift_JIS&q=", "", ""},
    {"英和辞典", "https://www.google.co.jp/search?ie=Shift_JIS&q=", "&kind=ej", "英和 "},
    {"和英辞典", "https://www.google.co.jp/search?ie=Shift_JIS&q=", "&kind=je", "和英 "},
    {"国語辞典", "https://www.google.co.jp/search?ie=Shift_JIS&q=", "&kind=jn", "意味 "},
    {"Wikipedia", "https://ja.wikipedia.org/wiki/Special:Search?search=", "", ""},
};

}  // namespace

void ResetFindBookmark()
{
    FindBookmark.clear();
    ++findGeneration;
}

std::string FindEndMessage() { return utf8ToSjis("ドキュメントの検索が完了しました。"); }

void FindInBrowserPage(const std::string& text, Browser* browser, int flags, int count,
                       std::function<void(bool found)> done)
{
    (void)flags;
    if (!browser)
        return;
    Browser::FindRequest request;
    request.text = text;
    request.backward = count < 0;
    request.bookmark = FindBookmark;
    const unsigned generation = findGeneration;
    browser->findInPage(request, [generation, done = std::move(done)](const Browser::FindResult& result) {
        // The text changed or the search was reset meanwhile: the answer
        // belongs to a search that no longer counts.
        if (generation != findGeneration)
            return;
        if (result.found) {
            FindBookmark = result.bookmark;
        } else {
            ResetFindBookmark();
            uiMessageBox(kDefaultMessageCaption, FindEndMessage(), mbOk);
        }
        if (done)
            done(result.found);
    });
}

std::string WebSearchServiceName(int service)
{
    return service >= 0 && service < kWebSearchServices ? kServices[service].name : "";
}

std::string WebSearchUrl(int service, const std::string& text)
{
    std::string query(trimView(text));
    if (query.empty())
        return {};
    if (service < 1 || service >= kWebSearchServices)
        service = 0;
    const Service& s = kServices[service];
    if (service == 6) {
        for (char& c : query)
            if (c == ' ')
                c = '_';
        query = sjisToUtf8(query);
    } else {
        query = utf8ToSjis(s.words) + query;
    }
    return s.prefix + HttpClient::formEncode(query) + s.suffix;
}
