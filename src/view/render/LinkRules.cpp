/*
 * Answers questions about a link from its text and the setting passed in, keeping no state between
 * calls. The picture test is a chain: the extension is cut from the link, lower-cased and compared
 * whole with each entry of the list, which is split anew on every call.
 */
#include "view/render/LinkRules.h"

#include "platform/text/Sjis.h"

namespace {

constexpr std::string_view kDefaultImageExtensions = ".jpg;.jpeg;.gif;.png;";

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool containsNoCase(std::string_view hay, std::string_view needle)
{
    return sjisFind(hay, needle, 0, true) != std::string_view::npos;
}

}  // namespace

int PostMenuLinkNumber(std::string_view url)
{
    const size_t at = url.find("menu:");
    if (at == std::string_view::npos)
        return -1;
    long long n = 0;
    size_t i = at + 5;
    bool digits = false;
    for (; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i) {
        digits = true;
        n = n * 10 + (url[i] - '0');
        // Tested after each digit, so n stays far inside long long and the cast to int below
        // cannot overflow.
        if (n > 1000000000)
            return 0;  // no thread holds so many posts
    }
    // Digits end at the first other byte: "menu:12x" gives 12, "menu:x" gives 0.
    return digits ? static_cast<int>(n) : 0;
}

bool MailerMayOpen(std::string_view url, int mailerBoot)
{
    switch (mailerBoot) {
    case 1: return !containsNoCase(url, "sage");
    case 2: return url.find('@') != std::string_view::npos;
    case 3: return false;
    default: return true;
    }
}

std::vector<std::string> ImageExtensions(std::string_view list)
{
    std::vector<std::string> out;
    auto split = [&out](std::string_view text) {
        size_t at = 0;
        // at may equal the size, which yields one last empty piece that is dropped; end + 1 then
        // ends the loop.
        while (at <= text.size()) {
            size_t end = text.find(';', at);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view ext = trimBlanks(text.substr(at, end - at));
            if (!ext.empty())
                out.push_back(sjisToLowerAscii(std::string(ext)));
            at = end + 1;
        }
    };
    split(list);
    if (out.empty())
        split(kDefaultImageExtensions);
    return out;
}

bool IsImageExtension(std::string_view list, std::string_view ext)
{
    if (ext.empty())
        return false;
    const std::string lower = sjisToLowerAscii(std::string(ext));
    for (const std::string& e : ImageExtensions(list))
        if (e == lower)
            return true;
    return false;
}

std::string LinkExtension(std::string_view link)
{
    std::string_view segment = link;
    // The query goes first, since a slash or dot inside it would be taken for the path's:
    // "a/b.JPG?x=c/d.e" shrinks to "a/b.JPG", then "b.JPG", and gives ".jpg".
    const size_t query = segment.find_first_of("?#");
    if (query != std::string_view::npos)
        segment = segment.substr(0, query);
    const size_t slash = segment.rfind('/');
    if (slash != std::string_view::npos)
        segment = segment.substr(slash + 1);
    const size_t dot = segment.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == segment.size())
        return {};
    return sjisToLowerAscii(std::string(segment.substr(dot)));
}

bool LinksToImage(std::string_view list, std::string_view link)
{
    return IsImageExtension(list, LinkExtension(link));
}
