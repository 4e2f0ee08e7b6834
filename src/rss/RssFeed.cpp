#include "rss/RssFeed.h"

#include "platform/net/HttpClient.h"
#include "platform/text/QuietXml.h"
#include "platform/text/Sjis.h"
#include "shared/text/AGzip.h"
#include "shared/text/Jconvert.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <climits>
#include <exception>

std::string RssItemLine::ToLine() const
{
    std::string line;
    line.reserve(title.size() + link.size() + subject.size() + description.size() + date.size() + 4);
    line += title;
    line += '\t';
    line += link;
    line += '\t';
    line += subject;
    line += '\t';
    line += description;
    line += '\t';
    line += date;
    return line;
}

int AnalyzeEncoding(std::string_view text)
{
    const std::string_view probe = text.substr(0, std::min(text.size(), kRssEncodingProbeBytes));
    if (probe.empty())
        return RSS_ENC_NONE;
    auto startsWith = [&](std::string_view mark) { return probe.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (startsWith("\x00\x00\xFE\xFF"sv))
        return RSS_ENC_UTF32BE;
    if (startsWith("\xFF\xFE\x00\x00"sv))
        return RSS_ENC_UTF32LE;
    if (startsWith("\xFF\xFE"sv))
        return RSS_ENC_UTF16LE;
    if (startsWith("\xFE\xFF"sv))
        return RSS_ENC_UTF16BE;
    bool high = false;
    bool escape = false;
    for (size_t i = 0; i < probe.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(probe[i]);
        if (c >= 0x80) {
            high = true;
            break;
        }
        if (c == 0x1B && i + 1 < probe.size() && (probe[i + 1] == '$' || probe[i + 1] == '('))
            escape = true;
    }
    if (!high)
        return escape ? RSS_ENC_JIS : RSS_ENC_ASCII;
    // The probe may end inside a character, which must not count against UTF-8.
    if (IsMultiByteUtf8(probe, probe.size() < text.size()))
        return RSS_ENC_UTF8;
    if (InCodeCheck(probe) == JCODE_EUC)
        return RSS_ENC_EUC;
    return RSS_ENC_SJIS;
}

namespace {

// UTF-8 text as Shift_JIS; a byte order mark would become a stray "?" before
// the XML declaration and spoil the whole document, so it goes first.
std::string utf8FeedToSjis(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return utf8ToSjis(text);
}

enum class Otherwise { Jis, Nothing, Keep };

// The charset a text declares decides its conversion. The first "encoding="
// anywhere counts. A declaration that names neither UTF-8 nor EUC-JP, or
// none at all, gives what otherwise says (without a declaration, Jis gives
// nothing too).
std::string convertByDeclaration(std::string_view text, Otherwise otherwise)
{
    const size_t at = sjisFind(text, "encoding=", 0, true);
    if (at == std::string_view::npos)
        return otherwise == Otherwise::Keep ? std::string(text) : std::string();
    const std::string named = sjisToLowerAscii(text.substr(at, 30));
    if (named.find("utf") != std::string::npos)
        return utf8FeedToSjis(text);
    if (named.find("euc") != std::string::npos)
        return euc2sjis(text);
    switch (otherwise) {
    case Otherwise::Jis:
        // Copies every byte outside an escape sequence, so Shift_JIS passes as it is.
        return jis2sjis(text);
    case Otherwise::Keep:
        return std::string(text);
    case Otherwise::Nothing:
        break;
    }
    return {};
}

// A feed is read up to its first NUL: what follows is no text (and a UTF-16
// or UTF-32 body ends at once).
std::string_view beforeFirstNul(std::string_view body)
{
    return body.substr(0, body.find('\0'));
}

}  // namespace

std::string RssBodyToSjis(std::string_view body)
{
    const std::string_view text = beforeFirstNul(body);
    try {
        switch (AnalyzeEncoding(text)) {
        case RSS_ENC_SJIS:
            return convertByDeclaration(text, Otherwise::Jis);
        case RSS_ENC_ASCII:
            // Plain 7-bit as far as the probe sees; a feed whose first
            // Japanese comes later (a long list of item addresses first) is
            // read in the charset it declares. Plain ASCII reads the same.
            return convertByDeclaration(text, Otherwise::Keep);
        case RSS_ENC_EUC:
            return euc2sjis(text);
        case RSS_ENC_UTF8:
            return utf8FeedToSjis(text);
        default:
            return std::string(text);
        }
    } catch (const std::exception&) {
        try {
            return convertByDeclaration(text, Otherwise::Nothing);
        } catch (const std::exception&) {
            return {};
        }
    }
}

std::string RssCheckBodyToSjis(std::string_view body)
{
    const std::string_view text = beforeFirstNul(body);
    try {
        switch (AnalyzeEncoding(text)) {
        case RSS_ENC_JIS:
            return convertByDeclaration(text, Otherwise::Jis);
        case RSS_ENC_EUC:
            return euc2sjis(text);
        case RSS_ENC_UTF8:
            return utf8FeedToSjis(text);
        case RSS_ENC_SJIS:
        case RSS_ENC_ASCII:
            // Shift_JIS is read as Shift_JIS, and plain 7-bit text by the
            // charset it declares, so the title the check proposes is the
            // one the list will show.
            return convertByDeclaration(text, Otherwise::Keep);
        default:
            return utf8FeedToSjis(text);
        }
    } catch (const std::exception&) {
        try {
            return convertByDeclaration(text, Otherwise::Nothing);
        } catch (const std::exception&) {
            return {};
        }
    }
}

namespace {

enum class Field { None, Title, Link, Subject, Description, Date, Item };

Field fieldOf(std::string_view lowerName)
{
    if (lowerName == "title")
        return Field::Title;
    if (lowerName == "link")
        return Field::Link;
    if (lowerName == "description")
        return Field::Description;
    if (lowerName == "dc:subject" || lowerName == "category")
        return Field::Subject;
    if (lowerName == "dc:date" || lowerName == "pubdate")
        return Field::Date;
    if (lowerName == "item")
        return Field::Item;
    return Field::None;
}

// The element's name as written, prefix included, lower-cased.
std::string lowerElementName(const xmlNode* node)
{
    std::string name;
    if (node->ns && node->ns->prefix) {
        name += reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    if (node->name)
        name += reinterpret_cast<const char*>(node->name);
    return sjisToLowerAscii(name);
}

// The text of the element and everything inside it (UTF-8), at most
// kRssMaxValueBytes. Entity references are not followed: their content is
// never built into the text, so a nest of entities cannot blow it up.
std::string elementText(const xmlNode* element)
{
    std::string text;
    const xmlNode* node = element->children;
    while (node && text.size() < kRssMaxValueBytes) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content) {
            text += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && node != element && !node->next)
            node = node->parent;
        if (!node || node == element)
            break;
        node = node->next;
    }
    if (text.size() > kRssMaxValueBytes) {
        size_t cut = kRssMaxValueBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A value is cut at its first TAB, so no field ever holds one.
std::string cutAtTab(std::string_view value)
{
    return std::string(value.substr(0, value.find('\t')));
}

// Titles and links are one-line texts: the blanks and line breaks a feed
// puts around them for layout go before the TAB cut (else an indented link
// would be cut to nothing), and a line break left inside becomes a blank.
std::string oneLineValue(std::string_view value)
{
    while (!value.empty() && isXmlBlank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isXmlBlank(value.back()))
        value.remove_suffix(1);
    std::string out = cutAtTab(value);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

void countReaderError(void* count, xmlErrorPtr error)
{
    if (error && error->level >= XML_ERR_ERROR)
        ++*static_cast<int*>(count);
}

int readOptions()
{
    // Recover from errors and read what can be read; never substitute
    // entities, load a DTD or touch the network.
    int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                  XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA;
#if LIBXML_VERSION >= 21300
    options |= XML_PARSE_NO_XXE;
#endif
    return options;
}

}  // namespace

namespace {

// The records of one reading: the pending record takes the fields as their
// elements come, and goes into the list at each item and at the end.
class FeedWalk {
public:
    // False when the element is an item that would pass kRssMaxRecords:
    // the reading stops there.
    bool element(const xmlNode* node, bool& wantsText, Field& field)
    {
        field = fieldOf(lowerElementName(node));
        wantsText = false;
        if (field == Field::Item) {
            if (items_.size() + 1 >= kRssMaxRecords)
                return false;
            items_.push_back(pending_);
            pending_.title.clear();
            pending_.link.clear();
            pending_.subject.clear();
            pending_.description.clear();
        } else if (field != Field::None) {
            wantsText = true;
        }
        return true;
    }

    void value(Field field, const std::string& value)
    {
        switch (field) {
        case Field::Title:
            pending_.title = DecodeHtmlEntities(oneLineValue(value));
            break;
        case Field::Link: {
            std::string link = oneLineValue(value);
            const size_t star = link.find('*');
            if (star != std::string::npos)
                link.erase(0, star + 1);
            pending_.link = std::move(link);
            break;
        }
        case Field::Subject:
            pending_.subject = cutAtTab(value);
            break;
        case Field::Description:
            pending_.description = cutAtTab(value);
            break;
        case Field::Date:
            pending_.date = cutAtTab(value);
            break;
        default:
            break;
        }
    }

    std::vector<RssItemLine> finish()
    {
        items_.push_back(pending_);
        return std::move(items_);
    }

private:
    std::vector<RssItemLine> items_;
    RssItemLine pending_;
};

// A well-formed document read as a stream: each field element is built
// whole when it begins and freed once passed, so a large feed never stands
// as one tree. False at the first error, with walk holding what was read
// so far.
bool walkAsStream(const std::string& utf8, FeedWalk& walk)
{
    const int size = static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX));
    xmlTextReaderPtr reader = xmlReaderForMemory(utf8.data(), size, nullptr, nullptr, readOptions());
    if (!reader)
        return false;
    // Any error, even one the reader would go on after, sends the document
    // to the tree reading, so both ways always give the same records.
    int errors = 0;
    xmlTextReaderSetStructuredErrorHandler(reader, countReaderError, &errors);
    bool wellFormed = true;
    // Every element in document order; entity references are not entered.
    for (;;) {
        const int step = xmlTextReaderRead(reader);
        if (step != 1) {
            wellFormed = step == 0;
            break;
        }
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        const xmlNode* current = xmlTextReaderCurrentNode(reader);
        if (!current)
            continue;
        bool wantsText = false;
        Field field = Field::None;
        if (!walk.element(current, wantsText, field))
            break;
        if (wantsText) {
            const xmlNode* whole = xmlTextReaderExpand(reader);
            if (!whole) {
                wellFormed = false;
                break;
            }
            walk.value(field, utf8ToSjis(elementText(whole)));
        }
    }
    xmlFreeTextReader(reader);
    return wellFormed && errors == 0;
}

// Any document read whole into a tree, recovering from errors as far as the
// reader can: the way for feeds that are not well-formed (an undefined
// entity such as "&nbsp;", a bare "&" in a link, tags that do not match).
void walkAsTree(const std::string& utf8, FeedWalk& walk)
{
    const int size = static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX));
    xmlDocPtr doc = xmlReadMemory(utf8.data(), size, nullptr, nullptr, readOptions());
    if (!doc)
        return;
    const xmlNode* node = doc->children;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            bool wantsText = false;
            Field field = Field::None;
            if (!walk.element(node, wantsText, field))
                break;
            if (wantsText)
                walk.value(field, utf8ToSjis(elementText(node)));
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        while (node && !node->next)
            node = node->parent && node->parent->type != XML_DOCUMENT_NODE ? node->parent : nullptr;
        if (node)
            node = node->next;
    }
    xmlFreeDoc(doc);
}

}  // namespace

void WalkRssElements(std::string_view sjisText, const RssElementVisitor& visit)
{
    if (sjisText.empty())
        return;
    prepareQuietXml();
    // Read whole into a tree, as UTF-8 with no charset named (see
    // ParseRssFeed); the walk may stop early, so it is never replayed.
    const std::string utf8 = sjisToUtf8(sjisText);
    const int size = static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX));
    xmlDocPtr doc = xmlReadMemory(utf8.data(), size, nullptr, nullptr, readOptions());
    if (!doc)
        return;
    const xmlNode* node = doc->children;
    bool goOn = true;
    while (node && goOn) {
        if (node->type == XML_ELEMENT_NODE) {
            const xmlNode* element = node;
            goOn = visit(lowerElementName(element), [element] { return utf8ToSjis(elementText(element)); });
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        while (node && !node->next)
            node = node->parent && node->parent->type != XML_DOCUMENT_NODE ? node->parent : nullptr;
        if (node)
            node = node->next;
    }
    xmlFreeDoc(doc);
}

std::string RssOneLineValue(std::string_view value) { return oneLineValue(value); }

std::vector<RssItemLine> ParseRssFeed(std::string_view sjisText)
{
    if (sjisText.empty())
        return FeedWalk().finish();
    // libxml2 reports some errors (charset conversion ones) past the parse
    // options.
    prepareQuietXml();
    // The text goes to the reader as UTF-8, converted whole at once, and
    // with no charset named (the declaration is ignored): any charset
    // handler, even UTF-8's own, makes the reader convert in small pieces and
    // move the rest of its buffer after each, which made a large feed take
    // time out of proportion to its size.
    const std::string utf8 = sjisToUtf8(sjisText);
    FeedWalk stream;
    if (walkAsStream(utf8, stream))
        return stream.finish();
    // The stream stops at the first error; the tree reads on past it.
    FeedWalk tree;
    walkAsTree(utf8, tree);
    return tree.finish();
}

std::vector<RssItemLine> ParseRssBody(std::string_view body)
{
    return ParseRssFeed(RssBodyToSjis(body));
}

namespace {

// A failure in the words every fetch uses: Japanese first, the English
// detail in brackets after.
std::string failureWords(const char* japanese, const char* english)
{
    return utf8ToSjis(japanese) + " (" + english + ")";
}

}  // namespace

RssFetchResult FetchRssBody(const HttpClient& client, const std::string& url, int64_t wireCap,
                            const std::function<void(HttpRequest&)>& prepare)
{
    RssFetchResult result;
    std::string current = url;
    if (!IsHttpUrl(current)) {
        result.error = failureWords("http と https 以外のアドレスです", "Not an http or https address");
        return result;
    }
    for (int hop = 0;; ++hop) {
        HttpRequest request;
        request.url = current;
        request.maxBodyBytes = wireCap;
        request.headers.push_back({"Accept-Encoding", "gzip"});
        request.headers.push_back({"Pragma", "no-cache"});
        if (prepare)
            prepare(request);
        HttpResponse answer = client.get(request);
        if (!answer.ok()) {
            result.error = httpErrorMessage(answer);
            return result;
        }
        if (IsRedirectAnswer(answer)) {
            const RedirectStep step = NextRedirect(current, answer.header("Location"), hop, kRssMaxRedirects);
            switch (step.kind) {
            case RedirectStep::Go:
                current = step.url;
                continue;
            case RedirectStep::TooMany:
                result.error = failureWords("転送が多すぎます", "Too many redirects");
                return result;
            case RedirectStep::NotWeb:
                result.error =
                    failureWords("http と https 以外へ転送されました", "Redirected to an address that is not http or https");
                return result;
            case RedirectStep::Unreadable:
                result.error =
                    failureWords("転送先のアドレスが読めませんでした", "Redirected to an address that cannot be read");
                return result;
            }
        }
        if (answer.status < 200 || answer.status >= 300) {
            result.error = httpStatusMessage(answer.status, answer.reason);
            return result;
        }
        result.ok = true;
        result.finalUrl = current;
        if (namesGzip(answer.header("Content-Encoding"))) {
            // A body that does not unpack whole reads as nothing; one that
            // unpacks past the cap is refused outright.
            bool tooLarge = false;
            if (AGzip::Decompress(answer.body, result.body, kRssUnpackedBodyCap, &tooLarge) != 1) {
                result.body.clear();
                if (tooLarge) {
                    result.ok = false;
                    result.finalUrl.clear();
                    result.error =
                        failureWords("展開すると大きすぎるため受け取りを止めました", kRssUnpackedTooLargeText);
                }
            }
        } else {
            result.body = std::move(answer.body);
        }
        return result;
    }
}
