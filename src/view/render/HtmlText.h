#pragma once
// HTML escaping of the texts the thread view puts into its pages itself
// (board names, thread titles, addresses, IDs, folder paths). Post fields
// are not passed through here: they are HTML already, as the server sent
// them. Shift_JIS safe: none of the escaped bytes can be a second byte.
#include <string>
#include <string_view>

// & < > " ' as entities.
std::string htmlEscape(std::string_view text);
void appendHtmlEscaped(std::string& out, std::string_view text);
// A plain text of lines ("\n" between them) escaped, its lines joined by
// "<br>".
std::string htmlEscapedLines(std::string_view text);

// Only the double quote as "&quot;": for a post field put inside a
// double-quoted attribute, so it cannot end the attribute while a field
// the server escaped properly comes through unchanged.
std::string attributeQuoteEscape(std::string_view text);
