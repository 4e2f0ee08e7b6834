#pragma once
// One short mail through an SMTP server (libcurl).
//
// A password goes out only over TLS: with one set, the server must be
// reached as smtps (port 465) or must take STARTTLS, else the mail is not
// sent. Addresses, the subject and the host are refused when they could
// carry a line of their own (CR or LF) or are empty. The transfer blocks:
// callers run it off the main thread.
#include <string>
#include <vector>

struct SmtpMail {
    std::string host;  // a host name or address; no scheme, no path
    int port = 25;
    std::string from;  // bare addresses, "user@example.jp"
    std::vector<std::string> to;
    std::string subject;   // as it goes into the header (7-bit)
    std::string body;      // 7-bit text (ISO-2022-JP), lines ending in CR LF
    std::string charset = "ISO-2022-JP";
    std::string user;      // empty: no authentication
    std::string password;
    int connectTimeoutMs = 5000;
    int totalTimeoutMs = 30000;
};

struct SmtpResult {
    enum Kind { Sent, Refused, NoConnection, Failed };
    Kind kind = Failed;
    std::string error;  // what went wrong, in English; empty when sent
    bool sent() const { return kind == Sent; }
};

// Why the mail cannot go as it stands (a refusal before any connection);
// empty when it can.
std::string SmtpRefusal(const SmtpMail& mail);

// The message as sent after the envelope: headers, an empty line, the body.
std::string SmtpMessageText(const SmtpMail& mail);

// Sends the mail; blocks until the server has answered or the time is up.
SmtpResult SendSmtpMail(const SmtpMail& mail);
