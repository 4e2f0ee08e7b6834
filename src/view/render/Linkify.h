#pragma once
// Links in post bodies. A post's message is HTML as the server sent it: the
// poster's "<" and ">" escaped, "<br>" for line breaks, and sometimes the
// server's own anchor links. These routines add:
//   - links for web addresses (http, https, ftp; also written without the
//     first one or two letters of "http"), with a small picture after an
//     image address and a warning in place of a link for an address on the
//     browser-crasher list;
//   - links for anchors ("&gt;&gt;5", "＞＞３-５") to this thread's posts;
// and list the post numbers that a message's anchors name.
//
// Link forms they produce (the click and hover handlers read them):
//   <a href="URL" target="_blank">TEXT</a>                         a web address
//   <a href="gURL" target="_blank"><img src="URL" ...></a>         an image's thumbnail
//   <a href="ROOTtest/read.cgi/BBS/KEY/N-M" target="_blank">...</a> an anchor
#include <string>
#include <string_view>
#include <vector>

class StringList;

// What the address links read of the settings.
struct LinkifyOptions {
    bool imageThumbnail = false;                     // Cfg.Frm_C.ImageThumbnail
    std::string imageExt = ".jpg;.jpeg;.gif;.png;";  // Cfg.HtmlHint.ImageExt
};
// From Cfg (main thread).
LinkifyOptions currentLinkifyOptions();

// Web addresses of message into links. crasherLines are browser-crasher
// lines (URL part, TAB, type): the first whose URL part occurs in an
// address replaces its link by the address and " [type]". thumbnails asks
// for pictures after image addresses (they also need options.imageThumbnail
// and the extension in options.imageExt).
std::string LinkifyUrls(std::string_view message, bool thumbnails, const StringList& crasherLines,
                        const LinkifyOptions& options);
std::string LinkifyUrls(std::string_view message, bool thumbnails, const StringList& crasherLines);

// The start of this thread's anchor links, HTML-escaped:
// rootUrl "test/read.cgi/" bbsName "/" key "/".
std::string anchorLinkBase(std::string_view rootUrl, std::string_view bbsName, std::string_view key);
// Anchors of message into links to the thread's posts.
std::string LinkifyAnchors(std::string_view message, std::string_view rootUrl, std::string_view bbsName,
                           std::string_view key);
// The same, appending to out, with a base from anchorLinkBase.
void appendLinkifiedAnchors(std::string& out, std::string_view message, std::string_view escapedBase);

// The post numbers that the anchors of text name, in the order found, each
// followed by ";". Numbers above count are left out; a range ("3-5") counts
// only when ranges is set. ownNumber does not change the result.
std::string CollectAnchorNumbers(std::string_view text, std::string_view ownNumber, int count, bool ranges);
// The same as numbers.
void collectAnchorNumberList(std::string_view text, int count, bool ranges, std::vector<int>& out);

// True when message holds "&gt;" or "＞": only then can it hold an anchor.
bool containsAnchorMark(std::string_view message);

// Full-width digits and "－" as "0"-"9" and "-"; other text unchanged.
std::string anchorToHalfWidth(std::string_view text);

// True for an address that may leave the thread view for a browser or a
// tab: scheme http, https or ftp (any case). "file:", "javascript:" and
// every other scheme are refused.
bool IsWebLink(std::string_view url);

// True for a thumbnail link: "g" before an http, https or ftp address.
bool IsThumbnailLink(std::string_view href);
// The image address of a thumbnail link; empty for any other link.
std::string ThumbnailLinkTarget(std::string_view href);
