#pragma once
// An HTML page from a server (a write script's answer, a page where a log
// was asked for) decoded as a browser decodes it, into Shift_JIS.
#include <string>
#include <string_view>

#include "shared/text/Jconvert.h"

// An answer page decoded from the charset it is in, in Shift_JIS.
struct DecodedAnswerPage {
    std::string sjis;
    // False when not every byte of the page is of that one charset: bytes
    // it has no character for, or text in UTF-8 inside a Shift_JIS or
    // EUC-JP page.
    bool oneCharset = true;
};
// The encoding of an answer page, sniffed as a browser sniffs it: a byte
// order mark (UTF-8, UTF-16 either way); else the charset the Content-Type
// names (any label a browser knows; "UTF-16" is little-endian); else the
// charset a meta tag names where the browser engine finds it (one that says
// UTF-16 means UTF-8, x-user-defined windows-1252); else, named nowhere,
// what the bytes are as every answer from a server is judged
// (IncomingCharsetJudge.h): UTF-8, EUC-JP or Shift_JIS.
DecodedAnswerPage DecodeAnswerPage(std::string_view body, std::string_view contentType);
// A part of an answer (its first line, say) in Shift_JIS, read in the
// encoding DecodeAnswerPage sniffs for the whole answer: a short part alone
// tells too little.
std::string AnswerPartToSjis(std::string_view part, std::string_view whole, std::string_view contentType);
// The charset a page's meta tag names, found where DecodeAnswerPage finds
// it (one that says UTF-16 means UTF-8), when it is one of those the judge
// of incoming text reads (Shift_JIS, EUC-JP, UTF-8); Unknown when no meta
// tag names a charset, or it names another.
IncomingCharset MetaIncomingCharset(std::string_view body);
// DecodeAnswerPage's text alone.
std::string AnswerPageToSjis(const std::string& body, const std::string& contentType);
