#pragma once
// Where a redirect sends a request, for every fetch that follows one itself
// (a board's files, feeds, pictures, a board's move) and every text that
// names where one went: the Location header read as a browser's URL parser
// reads it and made whole against the address asked, followed only to http
// and https, a few hops at most. A Location that cannot be read as an
// address is not guessed at: the fetch ends there.
//
// QUrl resolves a reference as the generic URI rules say; a browser reads
// one against an http or https address by rules of its own for those
// schemes, which come first here: a backslash before the query is a slash,
// "http:x" under http is a path of the address asked, "https:host/x" under
// http names the server host, and any run of slashes before a server is
// one "//".
#include <string>
#include <string_view>

#include <QUrl>

struct HttpResponse;

// Redirects followed for one request, as a browser follows a few.
constexpr int kMaxRedirectHops = 5;

// A 3xx answer that names where to go: one to follow (or refuse) by
// NextRedirect. A 3xx without a Location is an answer of its own.
bool IsRedirectAnswer(const HttpResponse& answer);

// An address's bytes read as a browser reads those of a header: UTF-8
// when they are UTF-8, else each byte above 0x7F taken as it is,
// percent-encoded (never read as Latin-1, which would send other bytes
// than the server wrote). Control bytes and blanks at either end go, and
// tabs and line breaks wherever they are; an empty text, any other control
// byte or an address QUrl does not read gives an invalid QUrl.
QUrl AddressFromBytes(std::string_view bytes);

struct RedirectStep {
    enum Kind {
        Go,          // follow it: url is where
        TooMany,     // hopsDone has reached the bound
        NotWeb,      // it leads to an address that is not http or https (or has no host)
        Unreadable,  // the Location is empty or no address
    };
    Kind kind = Unreadable;
    // Go, NotWeb: the whole address, percent-encoded ASCII (NotWeb: where
    // it would lead, to be told, never asked).
    std::string url;
};

// The next step of a redirect from asked whose Location header is location
// (its bytes as they came); hopsDone is how many redirects this request has
// followed already.
RedirectStep NextRedirect(std::string_view asked, std::string_view location, int hopsDone,
                          int maxHops = kMaxRedirectHops);
