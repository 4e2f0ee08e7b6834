#pragma once
// Registering a board of an outside server with the other-BBS network: the
// addresses derived from the board's URL, and the lines written into the
// network's board.txt and OtherBBS.ini.
#include <string>

class TCh2Net;

// Script types: 0 compatible with the main network's CGI, 1 Mega BBS.
struct OtherBbsUrls {
    std::string subjectUrl;  // thread list
    std::string writeUrl;    // write CGI
    std::string key;         // BBS key (the board folder)
};

// The addresses for a board URL and type; false (nothing derived) when the
// URL gives no board folder or the type is neither 0 nor 1.
bool DeriveOtherBbsUrls(const std::string& boardUrl, int type, OtherBbsUrls& out);

struct OtherBbsBoard {
    int type = 0;
    std::string category;  // without 【】
    std::string name;
    std::string url;
    OtherBbsUrls urls;
};

// Puts the board line right after its category line in net's board list
// (the category is appended when missing), replaces or appends the board's
// OtherBBS.ini line and writes both files. False with why (Shift_JIS) when a
// file could not be written.
bool RegisterOtherBbsBoard(TCh2Net& net, const OtherBbsBoard& board, std::string& why);
