#pragma once
// Rules for the links of a written thread that thread tabs, popups and the
// post menu share, so that they cannot drift apart. Shift_JIS text.
#include <string>
#include <string_view>
#include <vector>

// The post number of a post-number link ("menu:N" anywhere in the address);
// 0 when the number is missing or not above 0, -1 when it is no such link.
int PostMenuLinkNumber(std::string_view url);

// Whether a mail link of a thread may start the mail program, by
// Frm_C.MailerBoot: 0 always, 1 not for an address holding "sage", 2 only
// for an address holding "@", 3 never. Other values: always.
bool MailerMayOpen(std::string_view url, int mailerBoot);

// The picture extensions of a list such as HtmlHint.ImageExt
// (".jpg;.jpeg;"), lower-cased, blanks trimmed; an empty list (or one of
// blanks and semicolons only) is the default list.
std::vector<std::string> ImageExtensions(std::string_view list);
// Whether ext (".JPG", with its dot) is one of the list's extensions, whole:
// ".jp" is not ".jpg".
bool IsImageExtension(std::string_view list, std::string_view ext);
// The lower-cased extension of a link's last path segment (query and
// fragment left out), with its dot; "" when it has none.
std::string LinkExtension(std::string_view link);
// Whether the link's last path segment ends in one of the list's extensions.
bool LinksToImage(std::string_view list, std::string_view link);
