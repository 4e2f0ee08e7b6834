// Files below the fixture folder as the boards serve them: dates and
// ranges, lists, live and past logs, the read script and the account
// service.
#include "server/TestBbsServerAnswer.h"
#include "server/ServerText.h"

#include <algorithm>
#include <cstdlib>

using namespace servertext;

// Reads the bytes, swaps the placeholders, then packs or converts, and leaves dates and ranges to
// answerBytes, so lengths and offsets there count the bytes really sent. The caller must not hold
// mutex_, which is taken here several times and is not recursive.
TestBbsServer::Answer TestBbsServer::answerFile(const std::string& relPath, const std::string& board,
                                                const RecordedRequest& rec)
{
    std::string bytes;
    int64_t lastModified = -1;
    if (!currentBytes(relPath, bytes, lastModified))
        return answerNotFound();
    {
        std::lock_guard lock(mutex_);
        // Set dates are kept by the path as requested, not by relPath, and win over the file's own
        // time.
        auto it = lastModified_.find(rec.path);
        if (it != lastModified_.end())
            lastModified = it->second;
    }
    const BoardSettings settings = boardSettings(board);
    std::vector<std::pair<std::string, std::string>> extra;
    // A log may link to the server's own pictures, wherever it runs.
    if (endsWith(relPath, ".dat"))
        bytes = replaceAll(std::move(bytes), "{{BASE}}", baseUrl());
    bool packLog = false;
    {
        std::lock_guard lock(mutex_);
        packLog = packedLogs_;
    }
    // A request with a Range header skips this branch, so its offsets count bytes of the plain
    // log.
    if (packLog && endsWith(relPath, ".dat") && rec.header("Range").empty() &&
        rec.header("Accept-Encoding").find("gzip") != std::string::npos) {
        std::unique_lock lock(mutex_);
        // A reference into a std::map stays valid while other entries are inserted, so it can be
        // used again after the unlock below.
        PackedLog& cached = packedLogCache_[relPath];
        // The kept pack serves as long as date and length match. The length is taken after
        // "{{BASE}}" was replaced, and a date set for the path counts as a change too.
        if (cached.lastModified != lastModified || cached.size != bytes.size() || cached.packed.empty()) {
            // Packing runs without the lock so that other requests need not wait for it. Two
            // requests may then pack the same log at once; the later one simply overwrites the
            // entry.
            lock.unlock();
            std::string packed = gzipBytes(bytes);
            lock.lock();
            cached = PackedLog{lastModified, bytes.size(), std::move(packed)};
        }
        bytes = cached.packed;
        lock.unlock();
        Answer a = answerBytes(std::move(bytes), lastModified, contentTypeOf(relPath), false, rec);
        // A 304 has no body, so it must not name an encoding.
        if (a.status == 200)
            a.headers.emplace_back("Content-Encoding", "gzip");
        return a;
    }
    if (endsWith(relPath, ".html") || endsWith(relPath, ".htm") || relPath.rfind("rss/", 0) == 0)
    {
        bytes = replaceAll(std::move(bytes), "{{BASE}}", baseUrl());
        bytes = replaceAll(std::move(bytes), "{{CRYPT}}", megaCrypt());
    }
    // The slash keeps names such as "oldsubject.txt" out; the second test takes a list lying
    // directly in the root.
    if (endsWith(relPath, "/subject.txt") || relPath == "subject.txt") {
        switch (settings.subject) {
        case SubjectMode::Plain:
            break;
        case SubjectMode::Gzip:
            bytes = gzipBytes(bytes);
            extra.emplace_back("Content-Encoding", "gzip");
            break;
        case SubjectMode::GzipWithoutEncodingHeader:
            // Packed without any header saying so, which leaves the client to notice it from the
            // bytes.
            bytes = gzipBytes(bytes);
            break;
        case SubjectMode::EucJp:
            bytes = sjisToEucJp(bytes);
            break;
        }
    }
    Answer a = answerBytes(std::move(bytes), lastModified, contentTypeOf(relPath),
                           !settings.ignoreRange, rec);
    a.headers.insert(a.headers.end(), extra.begin(), extra.end());
    return a;
}

// Checks the date first, then the range, and falls back to 200 with everything. Ranges count the
// bytes as passed in, so a caller that packs does so beforehand. Takes mutex_, so the caller must
// not hold it.
TestBbsServer::Answer TestBbsServer::answerBytes(std::string bytes, int64_t lastModified,
                                                 const std::string& contentType, bool honourRange,
                                                 const RecordedRequest& rec)
{
    Answer a;
    a.lastModified = lastModified;
    a.contentType = contentType;
    {
        std::lock_guard lock(mutex_);
        if (!namedCharset_.empty() && contentType.rfind("text/", 0) == 0)
            a.contentType += "; charset=" + namedCharset_;
    }

    int64_t since = 0;
    const std::string ims = rec.header("If-Modified-Since");
    // An equal date counts as not newer: a file of time 1000 asked with 1000 gives 304, one of
    // time 1001 is sent. An unknown date (-1) or an unreadable header never gives 304.
    if (!ims.empty() && parseHttpDate(ims, since) && lastModified >= 0 && lastModified <= since) {
        a.status = 304;
        return a;
    }

    const std::string range = rec.header("Range");
    if (honourRange && range.rfind("bytes=", 0) == 0) {
        const std::string byteSpan = range.substr(6);
        const size_t dash = byteSpan.find('-');
        char* end = nullptr;
        unsigned long long first = std::strtoull(byteSpan.c_str(), &end, 10);
        // There must be digits right up to the dash. A suffix range such as "bytes=-500" has none
        // and gets the whole body with 200.
        if (dash != std::string::npos && dash > 0 && end == byteSpan.c_str() + dash) {
            int64_t shift = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto it = rangeShifts_.find(rec.path);
                if (it != rangeShifts_.end())
                    shift = it->second;
            }
            // Computed signed so that a negative shift works, and held at 0: byte 3 shifted by -5
            // starts at 0.
            first = static_cast<unsigned long long>(std::max<int64_t>(static_cast<int64_t>(first) + shift, 0));
            const size_t size = bytes.size();
            // An empty body always ends here, whatever the start, so size - 1 below cannot wrap
            // around.
            if (first >= size) {
                a.status = 416;
                a.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                return a;
            }
            size_t last = size - 1;
            // An end past the body is cut to its last byte. Of 100 bytes, "10-" and "10-500" both
            // give 10-99/100 (90 bytes), and "10-19" gives 10 bytes.
            if (dash + 1 < byteSpan.size())
                last = std::min<size_t>(last, std::strtoull(byteSpan.c_str() + dash + 1, nullptr, 10));
            // An end before the start makes the range void, and the whole body follows with 200.
            if (last >= first) {
                a.status = 206;
                a.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-"
                                                            + std::to_string(last) + "/"
                                                            + std::to_string(size));
                a.body = bytes.substr(first, last - first + 1);
                return a;
            }
        }
    }
    a.body = std::move(bytes);
    return a;
}

// The Location is built from the key alone, without looking whether a past log exists there; a
// client following it learns that from the next answer.
TestBbsServer::Answer TestBbsServer::answerGone(const std::string& board, const std::string& key)
{
    Answer a;
    a.contentType = "text/html";
    a.status = boardSettings(board).goneStatus;
    if (a.status >= 300 && a.status < 400) {
        a.headers.emplace_back("Location", baseUrl() + "/" + board + "/" + pastLogPath(key));
        a.body = htmlPage(std::to_string(a.status) + " Found");
    } else {
        a.body = htmlPage(std::to_string(a.status) + " Gone");
    }
    return a;
}

TestBbsServer::Answer TestBbsServer::answerPastLog(const std::string& relPath, const std::string& board,
                                                   const RecordedRequest& rec)
{
    const std::string file = relPath.substr(relPath.rfind('/') + 1);
    if (endsWith(file, ".dat.gz")) {
        // Cuts ".dat.gz" (7 characters) for the key; the next line cuts just ".gz" (3) for the
        // plain log's path.
        const std::string key = file.substr(0, file.size() - 7);
        const std::string plain = relPath.substr(0, relPath.size() - 3);
        std::string bytes;
        int64_t lastModified = -1;
        // The plain log is preferred and packed on each request; a ready .dat.gz in the fixture
        // folder is sent as it stands when there is none.
        if (readFileBytes(root_ + "/" + plain, bytes)) {
            bytes = gzipBytes(bytes);
            lastModified = fileTime(root_ + "/" + plain);
        } else if (readFileBytes(root_ + "/" + relPath, bytes)) {
            lastModified = fileTime(root_ + "/" + relPath);
        } else {
            return answerGone(board, key);
        }
        Answer a = answerBytes(std::move(bytes), lastModified, "text/plain",
                               !boardSettings(board).ignoreRange, rec);
        // A range here counts packed bytes, so a 206 carries a piece of the gzip data and names
        // the encoding as well. 304 and 416 carry none of it.
        if (a.status == 200 || a.status == 206)
            a.headers.emplace_back("Content-Encoding", "gzip");
        return a;
    }
    if (endsWith(file, ".dat")) {
        const std::string key = file.substr(0, file.size() - 4);
        // Looks at the fixture folder itself, so a log held just in overlay_ counts as gone here.
        if (boardSettings(board).pastLogGzipOnly || !fileExists(root_ + "/" + relPath))
            return answerGone(board, key);
    }
    return answerFile(relPath, board, rec);
}

// The caller must pass at least four segments, as board and key are read without a check. Refusals
// keep status 200 as well; the client tells them apart by the "-ERR" line.
TestBbsServer::Answer TestBbsServer::answerOffLaw(const std::vector<std::string>& seg,
                                                  const RecordedRequest& rec)
{
    Answer a;
    a.contentType = "text/plain";
    const std::string& board = seg[2];
    const std::string& key = seg[3];
    const auto fields = formFields(rec.query);
    auto sid = fields.find("sid");
    if (sid == fields.end() || sid->second != sessionId()) {
        a.body = "-ERR invalid session id\n";
        return a;
    }
    std::string log;
    // The live log comes first, the past log second, so one address serves a thread before and
    // after it is archived.
    if (!readFileBytes(root_ + "/" + board + "/dat/" + key + ".dat", log)
        && !readFileBytes(root_ + "/" + board + "/" + pastLogPath(key), log)) {
        a.body = "-ERR thread not found\n";
        return a;
    }
    size_t from = 0;
    auto raw = fields.find("raw");
    if (raw != fields.end()) {
        std::string v = raw->second;
        if (!v.empty() && v[0] == '.')
            v.erase(0, 1);
        // Text that is no number starts at 0, and a start past the end is cut to the log's length,
        // which keeps substr in range and leaves an empty rest.
        from = std::min<size_t>(std::strtoull(v.c_str(), nullptr, 10), log.size());
    }
    const std::string rest = log.substr(from);
    {
        std::lock_guard lock(mutex_);
        if (!namedCharset_.empty())
            a.contentType += "; charset=" + namedCharset_;
    }
    // The first number counts the bytes that follow, the second the whole log: raw=.120 on a log
    // of 150 bytes gives "+OK 30/150" and 30 bytes.
    a.body = "+OK " + std::to_string(rest.size()) + "/" + std::to_string(log.size()) + "\n" + rest;
    return a;
}

TestBbsServer::Answer TestBbsServer::answerLogin(const RecordedRequest& rec)
{
    Answer a;
    a.contentType = "text/plain";
    const auto fields = formFields(rec.body);
    auto id = fields.find("ID");
    auto pw = fields.find("PW");
    // Held to the end so that id, password and session id come from the same account even if a
    // test changes it meanwhile.
    std::lock_guard lock(mutex_);
    if (id == fields.end() || pw == fields.end() || id->second.empty() || pw->second.empty())
        a.body = "SESSION-ID=ERROR:ID or password missing";
    else if (id->second != accountId_ || pw->second != accountPassword_)
        a.body = "SESSION-ID=ERROR:ID or password is wrong";
    else
        a.body = "SESSION-ID=" + sessionId_;
    return a;
}

void TestBbsServer::setNamedCharset(const std::string& label)
{
    std::lock_guard lock(mutex_);
    namedCharset_ = label;
}

void TestBbsServer::setPackedLogs(bool on)
{
    std::lock_guard lock(mutex_);
    packedLogs_ = on;
}

std::string TestBbsServer::servedFile(const std::string& relPath) const
{
    std::string bytes;
    int64_t modified = 0;
    // These are the bytes before any placeholder is replaced or any packing or conversion is done.
    // An empty file and a missing one both give "".
    return currentBytes(relPath, bytes, modified) ? bytes : std::string();
}

// Bytes in overlay_ hide the file of the same relPath, along with its time. Takes mutex_ itself,
// so the caller must not hold it; the disk is read after the lock is released.
bool TestBbsServer::currentBytes(const std::string& relPath, std::string& bytes, int64_t& lastModified) const
{
    {
        std::lock_guard lock(mutex_);
        auto it = overlay_.find(relPath);
        if (it != overlay_.end()) {
            bytes = it->second.bytes;
            lastModified = it->second.modified;
            return true;
        }
    }
    const std::string path = root_ + "/" + relPath;
    if (!readFileBytes(path, bytes))
        return false;
    lastModified = fileTime(path);
    return true;
}
