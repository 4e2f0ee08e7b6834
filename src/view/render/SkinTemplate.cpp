/*
 * Turns skin template text into page HTML by rewriting old forms to tags and then replacing tags
 * with values, thread values first and post values after. Post tags are filled one after another
 * over the whole text, so an earlier value can itself supply a later tag. PostTemplate cuts a
 * template into pieces once and joins them for each post, and falls back to the one-after-another
 * way when a value or an edge could form a later tag. The Cfg cells for the skin type and date
 * format are shared state: the header sets the type before normalising, and each normalisation
 * through Cfg overwrites the format.
 */
#include "view/render/SkinTemplate.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/files/Skin.h"
#include "view/render/HtmlText.h"
#include "view/render/details/SjisScan.h"

namespace {


// The old "&NAME" forms, in the order they are converted: a longer name
// comes before a shorter one that begins it (&SIZEKB before &SIZE).
constexpr std::pair<std::string_view, std::string_view> kOldForms[] = {
    {"&BOARDNAME", "<BOARDNAME/>"},     {"&BOARDURL", "<BOARDURL/>"},
    {"&THREADNAME", "<THREADNAME/>"},   {"&THREADURL", "<THREADURL/>"},
    {"&GETRESCOUNT", "<GETRESCOUNT/>"}, {"&MODULEPATH", "<MODULEPATH/>"},
    {"&MODULEURL", "<MODULEURL/>"},     {"&SKINPATH", "<SKINPATH/>"},
    {"&SKINURL", "<SKINURL/>"},         {"&SIZEKB", "<SIZEKB/>"},
    {"&SIZE", "<SIZE/>"},               {"&NEWRESCOUNT", "<NEWRESCOUNT/>"},
    {"&ALLRESCOUNT", "<ALLRESCOUNT/>"}, {"&LABELNUMBER", "<LABELNUMBER/>"},
    {"&LABEL", "<LABEL/>"},             {"&PLAINNUMBER", "<PLAINNUMBER/>"},
    {"&NUMBER", "<NUMBER/>"},           {"&MAILNAME", "<MAILNAME/>"},
    {"&NAME", "<NAME/>"},               {"&MAIL", "<MAIL/>"},
    {"&ID", "<ID/>"},                   {"&PLAINID", "<PLAINID/>"},
    {"&HOST", "<HOST/>"},               {"&MESSAGE", "<MESSAGE/>"},
};

// The post tags in the order they are filled.
enum PostTag {
    // The values index kPostTags and also carry meaning by order: "later tag" means a higher
    // value, and the checks against TagMailName and TagOldHost rely on the positions. A new tag
    // must go into both lists at the same place.
    TagLabel, TagLabelNumber, TagNumber, TagPlainNumber, TagMailName, TagName, TagMail,
    TagId, TagPlainId, TagOldHost, TagHost, TagMessage, TagDate, PostTagCount
};
constexpr std::array<std::string_view, PostTagCount> kPostTags = {
    "<LABEL/>", "<LABELNUMBER/>", "<NUMBER/>", "<PLAINNUMBER/>", "<MAILNAME/>", "<NAME/>", "<MAIL/>",
    "<ID/>",    "<PLAINID/>",     "&_HOST_",   "<HOST/>",        "<MESSAGE/>", "<DATE/>",
};

// Folds ASCII letters only; views of different length are never equal, so callers cut both to the
// same length first.
bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAsciiByte(a[i]) != lowerAsciiByte(b[i])) return false;
    return true;
}

std::string replaceNoCase(std::string_view s, std::string_view tag, std::string_view value)
{
    return sjisReplaceAll(s, tag, value, true);
}

bool containsNoCase(std::string_view s, std::string_view tag)
{
    return sjisFind(s, tag, 0, true) != std::string::npos;
}

std::string decimal(int n) { return std::to_string(n); }

// The "file:" address of a folder, from its name on disk: every byte that is
// not plain in an address is written as "%" and its value, so the page's
// engine reads it back to that very name, whatever bytes the name holds (a
// folder unpacked with Shift_JIS names, a backslash, which an address would
// take for a "/").
std::string fileUrlOf(const std::string& diskPath)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kPlain = "/-._~!$&'()*+,;=:@";
    std::string url = diskPath.rfind('/', 0) == 0 ? "file://" : "file:///";
    for (const char ch : diskPath) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            kPlain.find(ch) != std::string_view::npos) {
            url += ch;
        } else {
            url += '%';
            // High four bits, then low four: a backslash is 0x5C, so 5 and 12 give "%5C".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string labelValue(std::string_view n) { return "<a name=\"" + std::string(n) + "\"></a>"; }
std::string labelNumberValue(std::string_view n)
{
    const std::string s(n);
    return "<a href=\"menu:" + s + "\" name=\"" + s + "\">" + s + "</a>";
}
std::string numberValue(std::string_view n)
{
    const std::string s(n);
    return "<a href=\"menu:" + s + "\">" + s + "</a>";
}

// The value of a post tag that is one of the post texts.
std::string_view postValueView(int t, const PostTexts& p)
{
    // The views point into the caller's texts and are valid only as long as those are. The three
    // number links have no stored text and come out empty here; postValue builds them.
    switch (t) {
    case TagPlainNumber: return p.number;
    case TagMailName: return p.mailName;
    case TagName: return p.name;
    case TagMail: return p.mail;
    case TagId: return p.id;
    case TagPlainId: return p.plainId;
    case TagOldHost:
    case TagHost: return p.host;
    case TagMessage: return p.message;
    case TagDate: return p.date;
    default: return {};
    }
}

// The value of post tag t.
std::string postValue(int t, const PostTexts& p)
{
    switch (t) {
    case TagLabel: return labelValue(p.number);
    case TagLabelNumber: return labelNumberValue(p.number);
    case TagNumber: return numberValue(p.number);
    default: return std::string(postValueView(t, p));
    }
}

// True when text, put in for tag `after`, holds a later tag, or ends with
// the beginning of one (which the text after it could complete).
bool mayFormLaterTag(std::string_view text, int after)
{
    // Only "&_HOST_" begins with "&"; every other tag with "<".
    for (const char lead : {'<', '&'}) {
        // From TagOldHost on, no later tag begins with "&", so that scan is skipped.
        if (lead == '&' && after >= TagOldHost) continue;
        const char* const data = text.data();
        for (size_t i = 0; i < text.size(); ++i) {
            const void* hit = std::memchr(data + i, lead, text.size() - i);
            if (!hit) break;
            i = static_cast<size_t>(static_cast<const char*>(hit) - data);
            for (int m = after + 1; m < PostTagCount; ++m) {
                const std::string_view tag = kPostTags[static_cast<size_t>(m)];
                if (tag[0] != lead) continue;
                // Near the end of text only the bytes that remain are compared, which catches a
                // cut-off tag. A message ending in "<DA" gives n = min(7, 3) = 3, and "<DA"
                // matches the start of <DATE/>. Further from the end, n is the full tag length and
                // only a whole tag matches.
                const size_t n = std::min(tag.size(), text.size() - i);
                if (equalNoCase(text.substr(i, n), tag.substr(0, n))) return true;
            }
        }
    }
    return false;
}

// True when text ends with a proper beginning of a tag later than `before`.
bool endsWithLaterTagStart(std::string_view text, int before)
{
    for (int m = before + 1; m < PostTagCount; ++m) {
        const std::string_view tag = kPostTags[static_cast<size_t>(m)];
        // Stops short of the full tag, as only an unfinished one needs the text after it. Each
        // length is tried, because the ending may be as short as a lone "<".
        for (size_t n = 1; n < tag.size() && n <= text.size(); ++n)
            if (equalNoCase(text.substr(text.size() - n), tag.substr(0, n))) return true;
    }
    return false;
}

}  // namespace

std::string NormalizeSkinTemplate(std::string_view tmpl, bool std2chSkin, std::string& dateFormat)
{
    // Cleared first, so a template that names no format gives an empty one and not the caller's
    // old value.
    dateFormat.clear();
    std::string t(tmpl);

    if (std2chSkin) {
        // Positions found in the upper-cased copy are used on t, so the folding must keep every
        // byte at its place.
        const std::string upper = sjisToUpperAscii(t);
        const size_t f = sjisFind(upper, "<FORMAT ");
        const size_t v = f == std::string::npos || sjisFind(upper, "<DATE/>") == std::string::npos
                             ? std::string::npos
                             : sjisFind(upper, "VALUE");
        if (v != std::string::npos) {
            size_t close = std::string::npos;
            // Begins after the five letters of VALUE and drops each "=". The quotes are still
            // collected: VALUE="yy/mm" gives "yy/mm" with both quotes, which the next step strips.
            for (size_t i = v + 5; i < t.size(); ++i) {
                if (t[i] == '=') continue;
                if (t[i] == '>') {
                    close = i;
                    break;
                }
                dateFormat += t[i];
            }
            // A quoted value keeps what lies between its quotes.
            const size_t q = dateFormat.empty() ? std::string::npos
                                                : dateFormat.substr(0, dateFormat.size() - 1).find_first_of("'\"");
            // The search for the opening quote leaves out the last character, so a lone quote at
            // the very end does not count as one. After the opening quote is erased, rfind cuts at
            // the last quote of the same kind, so a quote of the other kind inside the value is
            // kept.
            if (q != std::string::npos) {
                const char quote = dateFormat[q];
                dateFormat.erase(0, q + 1);
                const size_t last = dateFormat.rfind(quote);
                if (last != std::string::npos) dateFormat.erase(last);
            }
            if (close != std::string::npos && close >= f) t.erase(f, close - f + 1);
        }
    } else {
        for (const auto& [old, tag] : kOldForms) t = replaceNoCase(t, old, tag);
        if (t.find("&DATE") != std::string::npos) {
            // The form with a blank goes first and swallows the blank: "&DATE [yy]" becomes
            // "<DATE/>[yy]", and the search below finds the bracket right behind the tag. In the
            // other order the blank would stay between them and the format would not be seen.
            t = replaceNoCase(t, "&DATE ", "<DATE/>");
            t = replaceNoCase(t, "&DATE", "<DATE/>");
        }
        const size_t d = t.find("<DATE/>[");
        if (d != std::string::npos) {
            // The bracket after the tag is the date format: moved out of the
            // template up to and including the first "]"; inner "[" dropped.
            std::string rest;
            // The tag is 7 bytes long, so i starts at the bracket. "<DATE/>[yy/mm]x" gives the
            // format "yy/mm" and leaves "<DATE/>x". If there is no "]", the loop runs to the end
            // and all the text after the tag becomes the format.
            size_t i = d + 7;
            while (i < t.size()) {
                // Steps by whole characters, since the second byte of a Shift_JIS character can
                // have the value of "[" or "]" and must not be taken for a bracket.
                const size_t len = viewdetail::charLenAt(t, i);
                if (len == 1 && t[i] == '[') {
                    ++i;
                    continue;
                }
                if (len == 1 && t[i] == ']') {
                    ++i;
                    break;
                }
                dateFormat.append(t, i, len);
                i += len;
            }
            t = t.substr(0, d + 7) + t.substr(i);
        }
    }
    // Done for both kinds of skin: href="#5" becomes href="about:blank#5".
    return replaceNoCase(t, "href=\"#", "href=\"about:blank#");
}

std::string NormalizeSkinTemplate(std::string_view tmpl)
{
    std::string format;
    std::string out = NormalizeSkinTemplate(tmpl, Cfg.Std2chSkin.get(), format);
    // Written even when empty, so the cell holds the format of the template normalised last.
    Cfg.DateFormat = format;
    return out;
}

SkinFolders currentSkinFolders()
{
    SkinFolders f;
    f.skinPath = Cfg.SkinPath;
    f.selSkin = Cfg.Skin.SelSkin;
    return f;
}

std::string ExpandThreadPlaceholders(std::string_view tmpl, const TCh2Thread* thread, const SkinFolders& folders)
{
    std::string t(tmpl);
    // Every thread tag begins with "<", so text without one is returned as it is.
    if (t.find_first_of("<") == std::string::npos) return t;
    const TCh2Board* board = thread ? thread->Board : nullptr;
    // Both on disk; the pages read their names as Shift_JIS text.
    const std::string modulePath = folders.skinPath + "module/";
    // The folder name is converted to its disk form before joining, because skinPath is a disk
    // name already and fileUrlOf needs the exact bytes. With no skin selected, the base folder
    // itself is used.
    const std::string skinPath =
        folders.selSkin.empty() ? folders.skinPath : folders.skinPath + sjisToDiskName(folders.selSkin) + "/";

    // The functions capture nothing and get all they need as arguments, so the static table is
    // built once and holds nothing of a particular thread.
    struct Fill {
        std::string_view tag;
        std::string (*value)(const TCh2Thread*, const TCh2Board*, const std::string&, const std::string&);
    };
    static const Fill fills[] = {
        {"<BOARDNAME/>", [](const TCh2Thread*, const TCh2Board* b, const std::string&, const std::string&) {
             return b ? htmlEscape(b->Name) : std::string();
         }},
        {"<BOARDURL/>", [](const TCh2Thread*, const TCh2Board* b, const std::string&, const std::string&) {
             return b ? htmlEscape(b->Url) : std::string();
         }},
        {"<THREADNAME/>", [](const TCh2Thread* th, const TCh2Board*, const std::string&, const std::string&) {
             return th ? htmlEscape(th->Title) : std::string();
         }},
        {"<THREADURL/>", [](const TCh2Thread* th, const TCh2Board* b, const std::string&, const std::string&) {
             return th && b ? htmlEscape(th->GetUrl(0, false)) : std::string();
         }},
        {"<GETRESCOUNT/>", [](const TCh2Thread* th, const TCh2Board*, const std::string&, const std::string&) {
             return decimal(th ? th->PostCount : 0);
         }},
        {"<MODULEPATH/>", [](const TCh2Thread*, const TCh2Board*, const std::string& m, const std::string&) {
             return htmlEscape(diskNameToSjis(m));
         }},
        {"<MODULEURL/>", [](const TCh2Thread*, const TCh2Board*, const std::string& m, const std::string&) {
             return htmlEscape(fileUrlOf(m));
         }},
        {"<SKINPATH/>", [](const TCh2Thread*, const TCh2Board*, const std::string&, const std::string& s) {
             return htmlEscape(diskNameToSjis(s));
         }},
        {"<SKINURL/>", [](const TCh2Thread*, const TCh2Board*, const std::string&, const std::string& s) {
             return htmlEscape(fileUrlOf(s));
         }},
    };
    // A value is worked out only when its tag occurs. Later tags also search values already put
    // in; the escaping of names and titles keeps a title that spells a tag from being filled as
    // one.
    for (const Fill& f : fills)
        if (containsNoCase(t, f.tag)) t = replaceNoCase(t, f.tag, f.value(thread, board, modulePath, skinPath));
    return t;
}

std::string ExpandThreadPlaceholders(std::string_view tmpl, const TCh2Thread* thread)
{
    return ExpandThreadPlaceholders(tmpl, thread, currentSkinFolders());
}

std::string ExpandResPlaceholders(int kind, std::string_view tmpl, const TCh2Thread* thread, const PostTexts& post)
{
    std::string t(tmpl);
    if (kind == SkinResKind || kind == SkinNewResKind) {
        // The order is part of the result: a <DATE/> inside a message is filled, as the date comes
        // last, while a <NAME/> there stays as text, its turn being over. PostTemplate has to give
        // the same output.
        for (int tag = 0; tag < PostTagCount; ++tag) {
            const std::string_view name = kPostTags[static_cast<size_t>(tag)];
            if (!containsNoCase(t, name)) continue;
            t = replaceNoCase(t, name, postValue(tag, post));
        }
    } else if (kind == SkinFooterKind) {
        const int size = thread ? thread->LogSize : 0;
        t = replaceNoCase(t, "<NEWRESCOUNT/>", decimal(thread ? thread->NewPostCount : 0));
        t = replaceNoCase(t, "<ALLRESCOUNT/>", decimal(thread ? thread->PostCount : 0));
        // Rounds up to whole units of 1024: 1 and 1024 both give 1, 1025 gives 2. Zero or a
        // negative size gives 0.
        t = replaceNoCase(t, "<SIZEKB/>", decimal(size <= 0 ? 0 : (size + 1023) / 1024));
        t = replaceNoCase(t, "<SIZE/>", decimal(size));
    }
    return t;
}

PostTemplate::PostTemplate(std::string tmpl) : text_(std::move(tmpl))
{
    // Walk the tags in their order over the template alone, as the full
    // replacement does; what the post texts might add is checked per post.
    struct Item {
        size_t begin, end;  // literal part of text_
        int tag;            // >= 0: a tag, no literal
    };
    // Searched in place of text_ with the same offsets, so matching ignores case while the
    // literals are later copied from text_ in their own case.
    const std::string folded = sjisToLowerAscii(text_);
    std::vector<Item> items{{0, text_.size(), -1}};
    for (int k = 0; k < PostTagCount; ++k) {
        const std::string tag = sjisToLowerAscii(kPostTags[static_cast<size_t>(k)]);
        std::vector<Item> next;
        // Each round splits the literals that earlier tags left over. For "a<NAME/>b" the single
        // item 0 to 9 becomes literal 0 to 1, the tag, and literal 8 to 9. Tag items pass through
        // unchanged.
        for (const Item& it : items) {
            if (it.tag >= 0) {
                next.push_back(it);
                continue;
            }
            const std::string_view lit(folded.data() + it.begin, it.end - it.begin);
            size_t start = 0;
            for (size_t p = lit.find(tag); p != std::string_view::npos; p = lit.find(tag, start)) {
                // Pushed even when empty, so two tags side by side have an empty literal between
                // them.
                next.push_back({it.begin + start, it.begin + p, -1});
                next.push_back({0, 0, k});
                start = p + tag.size();
            }
            next.push_back({it.begin + start, it.end, -1});
        }
        items.swap(next);
    }

    Piece piece;
    size_t litBegin = 0, litEnd = 0;
    bool haveLiteral = false;
    for (const Item& it : items) {
        if (it.tag < 0) {
            // Consecutive literal parts are adjacent in text_.
            if (!haveLiteral) litBegin = it.begin;
            litEnd = it.end;
            haveLiteral = true;
            continue;
        }
        piece.literalBegin = haveLiteral ? litBegin : 0;
        piece.literalEnd = haveLiteral ? litEnd : 0;
        piece.tag = it.tag;
        // With "<DA" in front of <NAME/>, a name beginning "TE/>" would complete <DATE/>. Since
        // that depends on the value, such a template is always expanded in order.
        if (haveLiteral &&
            endsWithLaterTagStart(std::string_view(text_).substr(litBegin, litEnd - litBegin), it.tag))
            alwaysInOrder_ = true;
        pieces_.push_back(piece);
        haveLiteral = false;
    }
    // The text behind the last tag, or the whole template when it has no tags, closes the list
    // with tag -1. No value follows it, so its ending needs no check.
    piece.literalBegin = haveLiteral ? litBegin : 0;
    piece.literalEnd = haveLiteral ? litEnd : 0;
    piece.tag = -1;
    pieces_.push_back(piece);
}

void PostTemplate::expandInto(std::string& out, const PostTexts& post) const
{
    bool inOrder = alwaysInOrder_;
    if (!inOrder) {
        // One risky value sends the whole post the slow way. The lower bound on the tag also skips
        // the closing piece, whose tag is -1.
        for (const Piece& p : pieces_) {
            // The number links hold no tag; only the post texts are checked.
            if (p.tag >= TagMailName && mayFormLaterTag(postValueView(p.tag, post), p.tag)) {
                inOrder = true;
                break;
            }
        }
    }
    if (inOrder) {
        // Kinds 1 and 2 take the same branch there and do not use the thread, so the fixed kind
        // and the null thread make no difference.
        out += ExpandResPlaceholders(SkinResKind, text_, nullptr, post);
        return;
    }
    for (const Piece& p : pieces_) {
        out.append(text_, p.literalBegin, p.literalEnd - p.literalBegin);
        switch (p.tag) {
        case -1: break;
        // This and the next two cases write the same markup as labelValue, labelNumberValue and
        // numberValue, without temporary strings. Change them together, or posts would differ by
        // the path they took.
        case TagLabel:
            out += "<a name=\"";
            out += post.number;
            out += "\"></a>";
            break;
        case TagLabelNumber:
            out += "<a href=\"menu:";
            out += post.number;
            out += "\" name=\"";
            out += post.number;
            out += "\">";
            out += post.number;
            out += "</a>";
            break;
        case TagNumber:
            out += "<a href=\"menu:";
            out += post.number;
            out += "\">";
            out += post.number;
            out += "</a>";
            break;
        default: out += postValueView(p.tag, post); break;
        }
    }
}

std::string SkinHeaderHtml(const TCh2Thread* thread)
{
    const std::string header = Cfg.SkinHeader.get();
    // Must come before the normalising, which reads this cell to choose between the <FORMAT> tag
    // and the "&NAME" forms.
    Cfg.Std2chSkin = isStd2chSkinHeader(header);
    const std::string html = ExpandThreadPlaceholders(NormalizeSkinTemplate(header), thread);
    return ExpandResPlaceholders(SkinHeaderKind, html, thread, PostTexts{});
}

std::string SkinFooterHtml(const TCh2Thread* thread)
{
    // Relies on Cfg.Std2chSkin as it stands and does not work it out from the footer, so the
    // header of the same skin should be made first.
    const std::string html = ExpandThreadPlaceholders(NormalizeSkinTemplate(Cfg.SkinFooter.get()), thread);
    return ExpandResPlaceholders(SkinFooterKind, html, thread, PostTexts{});
}
