#pragma once
// The answer the test server's parts make for one request, before it is
// sent; shared by the files that make them.
#include "server/TestBbsServer.h"

struct TestBbsServer::Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "text/plain";
    int64_t lastModified = -1;  // -1: the answer's own date
    // Above 0: the body's first stallAfter bytes, then nothing for stallMs.
    int stallMs = 0;
    size_t stallAfter = 0;
    bool chunked = false;  // sent chunked: no Content-Length
};
