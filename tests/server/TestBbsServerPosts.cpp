/*
 * Answers the posts that a client under test sends to a board's write scripts. A request is parsed
 * into a ReceivedPost, meets the next answer a test has queued, and leaves as a page, a redirect
 * or an error status. A queued Written is the one kind that has the post checked; in
 * answerWriteCgi it then goes through storePost, which changes the in-memory overlay_ and not the
 * files under root_. The queue, the overlay, the kept posts and the pending confirmation code are
 * shared, so they are touched under mutex_. Tests queue answers before the client posts and read
 * receivedPosts() afterwards.
 */
#include "server/TestBbsServerAnswer.h"
#include "server/ServerText.h"

#include <algorithm>
#include <cstdio>

using namespace servertext;

// ---- the write scripts ------------------------------------------------------

namespace {

// Every byte but letters and digits as "%" and two lower-case hex digits.
std::string percentLower(const std::string& text)
{
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        // Without the cast a byte from 0x80 up could be negative and index outside kHex. A blank,
        // 0x20, gives "%20", and 0x82 gives "%82".
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Goes through the text once, so the "&" of an entity just written is not escaped again. Working
// by bytes does not split Shift_JIS characters: these four signs lie below 0x40, where no second
// byte of a pair falls.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A post's body as a .dat line holds it: escaped, line breaks as " <br> ".
std::string datBody(const std::string& message)
{
    // Escaping comes first, or the "<br>" tags put in below would be escaped too.
    std::string text = escapeHtml(message);
    // The pair goes before the lone "\r", or one Windows line break would become two: "a\r\nb" has
    // to end as "a <br> b".
    text = replaceAll(std::move(text), "\r\n", "\n");
    text = replaceAll(std::move(text), "\r", "\n");
    return replaceAll(std::move(text), "\n", " <br> ");
}

// "yyyy/mm/dd(曜) hh:nn:ss" in Japan's time.
std::string datDate(int64_t secs)
{
    secs += 9 * 3600;
    // Rounds down for times before 1970 as well, so that rest stays within 0 to 86399: -1 second
    // is day -1, not day 0.
    const int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const int64_t rest = secs - days * 86400;
    // Counts days from 1 March of year 0. With the year starting in March the leap day falls at
    // its end, and an era of 400 years has 146097 days. For the example, days is 12784 and z is
    // 732252, which gives era 5 and day 1767 within it.
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The divisions take out the leap days before dividing by 365. Day 1767 gives year 4 of the
    // era, so y is 2004 for now, and doy is 306.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five of them, March to July, have 153 days. doy 306 gives
    // mp 10 and d 1, which is 1 January.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the calendar year is one
    // more: 2004 becomes 2005.
    y += m <= 2;
    // Starts with Thursday because day 0, 1 January 1970, was one. Day 12784 leaves 2 and picks 土;
    // the doubled remainder below keeps the index from going negative for earlier days.
    static const char* const kWeekdays[] = {"木", "金", "土", "日", "月", "火", "水"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u(", static_cast<long long>(y), m, d);
    char time[32];
    std::snprintf(time, sizeof time, ") %02d:%02d:%02d", static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf + sj(kWeekdays[((days % 7) + 7) % 7]) + time;
}

// A missing field and an empty one both read as empty. Where the difference matters, callers ask
// fields.count() instead.
std::string fieldOf(const std::map<std::string, std::string>& fields, const std::string& name)
{
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

bool isDigits(const std::string& s)
{
    // An empty string is no number. Comparing characters directly also avoids std::isdigit, which
    // must not be given a negative char.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for a name that can stand as one part of a path: "news" passes, while "", "..", "a/b" and a
// name with a zero byte do not. A zero byte would end the name early wherever it is read as a C
// string.
bool safeSegment(const std::string& s)
{
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos
           && s.find('\\') == std::string::npos && s.find('\0') == std::string::npos;
}

// The "charset=Shift_JIS" in here is searched for by answerWriteCgi when a queued answer names
// another charset, so the wording has to match there.
const std::string kPageHead =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";

std::string writtenPage()
{
    return kPageHead + sj("<title>書きこみました。</title></head>\n<body>書きこみが終わりました。<br><br>\n"
                          "画面を切り替えるまでしばらくお待ち下さい。</body></html>\n");
}

std::string errorPage(const std::string& message)
{
    // The message goes in unescaped, so markup in a queued message reaches the client as markup.
    return kPageHead + sj("<title>ＥＲＲＯＲ！</title></head>\n<body><!-- 2ch_X:error -->\n<b>") + message
           + "</b><br>\n</body></html>\n";
}

// The code stands in the form without quotes, so it must hold no blank or ">". The client sends it
// back as the field "code", which answerWriteCgi compares with pendingCode_.
std::string checkQuestionPage(const std::string& title, const std::string& message, const std::string& code,
                              const std::string& action)
{
    return kPageHead + "<title>" + title + "</title></head>\n<body>\n<font size=+1>\n" + message
           + "<br></font>\n<form method=POST action=\"" + action + "\">\n<input type=hidden name=code value="
           + code + ">\n" + sj("<input type=submit value=\"書き込む\" name=submit>\n</form></body></html>\n");
}

}  // namespace

// Adds to what is already queued. Each post takes one answer from the front, so a test lists them
// in the order of the posts it expects.
void TestBbsServer::queueWriteAnswers(std::vector<WriteAnswer> answers)
{
    std::lock_guard lock(mutex_);
    for (auto& a : answers)
        writeQueue_.push_back(std::move(a));
}

// Gives a copy made under the lock, so a test can read it while further posts come in.
std::vector<ReceivedPost> TestBbsServer::receivedPosts() const
{
    std::lock_guard lock(mutex_);
    return posts_;
}

void TestBbsServer::setMegaCrypt(const std::string& value)
{
    std::lock_guard lock(mutex_);
    megaCrypt_ = value;
}

std::string TestBbsServer::megaCrypt() const
{
    std::lock_guard lock(mutex_);
    return megaCrypt_;
}

// Adds the post as a reply, or as the first line of a new thread, and returns an empty string when
// it was taken or else the text for the error page. The caller must have checked the board and the
// key before, since both go into paths here.
std::string TestBbsServer::storePost(const std::string& boardPath, const std::map<std::string, std::string>& fields,
                                     bool newThread)
{
    const int64_t date = now();
    std::string name = fieldOf(fields, "FROM");
    if (name.find('#') != std::string::npos)
        name = name.substr(0, name.find('#')) + sj(" ◆TestTrip0");
    name = name.empty() ? sj("名無しさん") : escapeHtml(name);
    // One .dat line: name, mail, date with ID, body and title, parted by "<>". The title is
    // appended for a new thread's first post; a reply leaves it empty.
    const std::string line = name + "<>" + escapeHtml(fieldOf(fields, "mail")) + "<>" + datDate(date)
                             + " ID:TestPost<> " + datBody(fieldOf(fields, "MESSAGE")) + " <>";
    const std::string subjectPath = boardPath + "/subject.txt";

    std::string subject;
    int64_t modified = 0;
    // A reply needs the board's list to exist. A new thread does not, as the list can begin with
    // it. The text to be changed is read again below under the lock.
    if (!currentBytes(subjectPath, subject, modified) && !newThread)
        return sj("ＥＲＲＯＲ：そんな板orスレッドないです。");

    // Held to the end, so that reading a log, adding to it and updating the list are one step. Two
    // posts at once could otherwise start from the same text, and one would be lost.
    std::lock_guard lock(mutex_);
    // The overlay comes before the file on disk, because earlier posts are found only there.
    auto current = [&](const std::string& rel, std::string& out) {
        auto it = overlay_.find(rel);
        if (it != overlay_.end()) {
            out = it->second.bytes;
            return true;
        }
        return readFileBytes(root_ + "/" + rel, out);
    };
    if (newThread) {
        const std::string title = escapeHtml(fieldOf(fields, "subject"));
        // The key is the time of posting, moved on until no log has it: a second thread within one
        // second gets key + 1. The post's date and the modified time stay at the real second.
        int64_t key = date;
        std::string existing;
        while (current(boardPath + "/dat/" + std::to_string(key) + ".dat", existing))
            ++key;
        const std::string keyText = std::to_string(key);
        overlay_[boardPath + "/dat/" + keyText + ".dat"] = {line + title + "\n", date};
        std::string list;
        current(subjectPath, list);
        // The new thread goes to the top of the list with a count of one, as in
        // "1100000001.dat<>Title (1)".
        overlay_[subjectPath] = {keyText + ".dat<>" + title + " (1)\n" + list, date};
        return {};
    }
    const std::string datPath = boardPath + "/dat/" + fieldOf(fields, "key") + ".dat";
    std::string dat;
    if (!current(datPath, dat))
        return sj("ＥＲＲＯＲ：そんな板orスレッドないです。");
    // Without this, a log lacking its last line break would run the reply into the line before,
    // and the count below would be one short.
    if (!dat.empty() && dat.back() != '\n')
        dat += '\n';
    dat += line + "\n";
    // One line is one post: a log of three lines counts 4 after a reply.
    const int count = static_cast<int>(std::count(dat.begin(), dat.end(), '\n'));
    // A second post within the same second still reads as newer, so a client
    // that renews with If-Modified-Since gets it.
    int64_t datModified = date;
    // With 1000 stored and the clock still at 1000, the log gets 1001, and a third post in that
    // second gets 1002.
    if (auto it = overlay_.find(datPath); it != overlay_.end() && it->second.modified >= datModified)
        datModified = it->second.modified + 1;
    overlay_[datPath] = {dat, datModified};
    // The thread's count in the list follows.
    const std::string head = fieldOf(fields, "key") + ".dat<>";
    std::string list;
    if (current(subjectPath, list)) {
        // The key must stand at the start of a line. Otherwise the reply to 100.dat could match
        // inside the entry of 1100.dat.
        size_t at = list.rfind(head, 0) == 0 ? 0 : list.find("\n" + head);
        if (at != std::string::npos) {
            if (list[at] == '\n')
                ++at;
            size_t end = list.find('\n', at);
            if (end == std::string::npos)
                end = list.size();
            // Takes the last " (" before the line's end, so brackets in the title stay: "Talk
            // (old) (3)" becomes "Talk (old) (4)". The test against at keeps the search from
            // settling on an earlier thread's line; an entry without a count is left alone.
            const size_t open = list.rfind(" (", end);
            if (open != std::string::npos && open > at) {
                list.replace(open, end - open, " (" + std::to_string(count) + ")");
                overlay_[subjectPath] = {list, date};
            }
        }
    }
    return {};
}

// What a write script was sent, as the tests read it back.
ReceivedPost TestBbsServer::receivedPostOf(const RecordedRequest& rec)
{
    ReceivedPost post;
    post.path = rec.path;
    post.host = rec.header("Host");
    post.fields = formFields(rec.body);
    for (const auto& [name, value] : rec.headers) {
        if (equalsNoCase(name, "Cookie")) {
            post.cookieLines.push_back(value);
            // Several Cookie headers are joined as one would read, "A=1" and "B=2" as "A=1; B=2",
            // while cookieLines keeps them apart for the echo in answerWriteCgi.
            post.cookie += (post.cookie.empty() ? "" : "; ") + value;
        }
        if (equalsNoCase(name, "Expect"))
            post.hadExpect = true;
    }
    post.referer = rec.header("Referer");
    post.contentType = rec.header("Content-Type");
    return post;
}

// The answer a test queued for the next post; a plain "written" when none.
WriteAnswer TestBbsServer::takeQueuedWriteAnswer()
{
    std::lock_guard lock(mutex_);
    if (writeQueue_.empty())
        return {};
    WriteAnswer queued = std::move(writeQueue_.front());
    writeQueue_.erase(writeQueue_.begin());
    return queued;
}

// The queued kind decides the page. Every kind but Written answers without storing the post;
// cookies, charset and the record of the post are then handled alike for all of them.
TestBbsServer::Answer TestBbsServer::answerWriteCgi(const RecordedRequest& rec)
{
    ReceivedPost post = receivedPostOf(rec);
    const WriteAnswer queued = takeQueuedWriteAnswer();

    // The script's folder ("/" or "/other/") and the board below it.
    const std::string scriptDir = rec.path.substr(0, rec.path.rfind("test/"));
    const std::string bbs = fieldOf(post.fields, "bbs");
    // Relative to root_, without the leading slash: bbs "news" sent to "/other/test/bbs.cgi" gives
    // "other/news".
    const std::string boardPath = scriptDir.substr(1) + bbs;
    // A post carrying both fields counts as a reply.
    const bool newThread = post.fields.count("subject") && !post.fields.count("key");
    // subbbs.cgi is where the check and confirm pages send their form, so only there is the code
    // asked for.
    const bool confirm = endsWith(rec.path, "/subbbs.cgi");

    Answer a;
    a.contentType = "text/html";
    post.answered = queued.kind;
    switch (queued.kind) {
    case WriteAnswerKind::Written: {
        std::string reason;
        std::string expectedCode;
        {
            // Copied out under a lock that ends with this block, before storePost takes mutex_
            // itself.
            std::lock_guard lock(mutex_);
            expectedCode = pendingCode_;
        }
        // The folder comes from the request path, so one with "..", ".", an empty part or a
        // backslash is refused before it is joined to root_ and looked up.
        const bool dirSound = scriptDir.find("/../") == std::string::npos
                              && scriptDir.find("/./") == std::string::npos
                              && scriptDir.find("//") == std::string::npos
                              && scriptDir.find('\\') == std::string::npos;
        // The first check that fails gives the reason, so a post with several faults reports the
        // earliest. The referer has to contain the board as "/news/". The code counts only on
        // subbbs.cgi while one is pending; with none pending, that script takes a post as bbs.cgi
        // does.
        if (!dirSound || !safeSegment(bbs) || !folderExists(root_ + "/" + boardPath))
            reason = sj("ＥＲＲＯＲ：板が存在しません。");
        else if (post.referer.find("/" + bbs + "/") == std::string::npos)
            reason = sj("ＥＲＲＯＲ：ブラウザ変ですよん。");
        else if (fieldOf(post.fields, "MESSAGE").empty())
            reason = sj("ＥＲＲＯＲ：本文がありません！");
        else if (newThread && fieldOf(post.fields, "subject").empty())
            reason = sj("ＥＲＲＯＲ：サブジェクトが存在しません！");
        else if (!newThread && !isDigits(fieldOf(post.fields, "key")))
            reason = sj("ＥＲＲＯＲ：そんな板orスレッドないです。");
        else if (confirm && !expectedCode.empty() && fieldOf(post.fields, "code") != expectedCode)
            reason = sj("ＥＲＲＯＲ：確認コードが違います。");
        // storePost can refuse as well, when the thread is missing, which is why reason is tested
        // a second time below.
        if (reason.empty())
            reason = storePost(boardPath, post.fields, newThread);
        if (reason.empty()) {
            post.written = true;
            a.body = writtenPage();
            std::lock_guard lock(mutex_);
            // A written post uses up the code. A refused one leaves it, so the client can try
            // again with the same code.
            pendingCode_.clear();
        } else {
            // The test had queued Written, but the record tells what the client really got.
            post.answered = WriteAnswerKind::Error;
            a.body = errorPage(reason);
        }
        break;
    }
    case WriteAnswerKind::Error:
        a.body = errorPage(queued.message);
        break;
    case WriteAnswerKind::ErrorSamba:
        a.body = kPageHead + sj("<title>ＥＲＲＯＲ！</title></head>\n<body><b>ＥＲＲＯＲ：連続投稿ですか？</b><br>\n")
                 + "<!-- 2ch_X:error -->" + queued.message + "<br>(Samba24-2.13)\n</body></html>\n";
        break;
    // This page has no 2ch_X mark, so a client has to recognise the error by its words.
    case WriteAnswerKind::OtherError:
        a.body = kPageHead + sj("<title>ＥＲＲＯＲ</title></head>\n<body><b>ＥＲＲＯＲ：") + queued.message
                 + "</b><br>\n</body></html>\n";
        break;
    // The form returns none of the post's fields, so the client has to send them again from its
    // own copy. CookieForm below does return them.
    case WriteAnswerKind::CookieCheck:
        a.body = kPageHead
                 + sj("<title>クッキー確認！</title></head>\n<body>クッキーを有効にしてください。<br>\n"
                      "<form method=POST action=\"../test/bbs.cgi\">\n"
                      "<input type=submit value=\"書き込む\" name=submit>\n</form></body></html>\n");
        break;
    case WriteAnswerKind::WriteCheck:
    case WriteAnswerKind::WriteConfirm: {
        const bool check = queued.kind == WriteAnswerKind::WriteCheck;
        a.body = checkQuestionPage(sj(check ? "書き込みチェック！" : "■ 書き込み確認 ■"), queued.message, queued.code,
                                   "../test/subbbs.cgi");
        std::lock_guard lock(mutex_);
        // The next Written answer on subbbs.cgi expects this code. Queueing WriteCheck with "abc"
        // and then Written lets the second post through if it sends code=abc.
        pendingCode_ = queued.code;
        break;
    }
    case WriteAnswerKind::CookieForm: {
        std::string form = "<html><!-- 2ch_X:cookie -->\n<head>" + sj("<title>■ 書き込み確認 ■</title>")
                           + "</head>\n<body>\n<form method=POST action=\"../test/bbs.cgi?guid=ON\">\n";
        // The post's own fields come back as hidden inputs, written the ways
        // real scripts write them: double quotes, single quotes, none, in
        // either letter case.
        const char* const ownInputs[][2] = {
            {"subject", "<input type=\"hidden\" name=\"subject\" value=\"%\">"},
            {"FROM", "<input type=\"hidden\" name=\"FROM\" value=\"%\">"},
            {"mail", "<INPUT TYPE=HIDDEN NAME='mail' VALUE='%'>"},
            {"MESSAGE", "<input type=hidden name=MESSAGE value=\"%\">"},
            {"bbs", "<input type=hidden name=\"bbs\" value=%>"},
            {"time", "<Input Type='hidden' Name='time' Value='%'>"},
            {"key", "<input type=\"hidden\" name=\"key\" value=\"%\">"},
        };
        for (const auto& own : ownInputs) {
            // A field the post lacked is left out, not sent back empty: an empty "key" would turn
            // a new thread into a reply when the form is posted.
            if (!post.fields.count(own[0]))
                continue;
            const std::string tag = own[1];
            // The "%" marks where the value goes. The template is cut there and the value is never
            // searched, so a "%" in the post's own text stays as it is.
            const size_t at = tag.find('%');
            form += tag.substr(0, at) + escapeHtml(fieldOf(post.fields, own[0])) + tag.substr(at + 1) + "\n";
        }
        for (const auto& [name, value] : queued.hiddenInputs)
            form += "<input type=hidden name=\"" + name + "\" value=\"" + value + "\">\n";
        a.body = form + sj("<input type=submit value=\"上記全てを承諾して書き込む\" name=submit>\n</form></body></html>\n");
        break;
    }
    case WriteAnswerKind::TeaBreak:
        a.body = kPageHead + sj("<title>お茶でも飲みましょう。</title></head>\n<body>") + queued.message
                 + sj("<br><hr>もうちょっと落ち着いて書きこみしてください。</body></html>\n");
        break;
    case WriteAnswerKind::Status302:
        a.status = 302;
        // Relative to the script, so from "/test/bbs.cgi" the board "news" is reached at "/news/".
        a.headers.emplace_back("Location", "../" + bbs + "/");
        a.body = htmlPage("302 Found");
        break;
    case WriteAnswerKind::Status500:
        a.status = 500;
        a.body = htmlPage("500 Internal Server Error");
        break;
    case WriteAnswerKind::MegaError:
        a.body = kPageHead + sj("<title>ERROR</title></head>\n<body><font color=red>■") + queued.message
                 + sj("<br>\n<center><font size=+2>エラー</font></center></body></html>\n");
        break;    case WriteAnswerKind::HttpStatus:
        a.status = queued.status;
        a.body = htmlPage(std::to_string(queued.status) + " Error");
        break;
    }
    for (const auto& cookie : queued.setCookies)
        a.headers.emplace_back("Set-Cookie", cookie);
    bool echo = false;
    {
        std::lock_guard lock(mutex_);
        echo = echoCookies_;
    }
    if (echo) {
        // As a Perl script does: the name and mail of the post as quoted,
        // percent-encoded cookies, and every cookie it was sent set again.
        const std::string expires = "; expires=Fri, 01-Jan-2038 00:00:00 GMT; path=/";
        // Uses the name as it was sent, before storePost replaces the part after "#": "a b#c"
        // comes back as NAME="a%20b%23c".
        a.headers.emplace_back("Set-Cookie", "NAME=\"" + percentLower(fieldOf(post.fields, "FROM")) + "\"" + expires);
        a.headers.emplace_back("Set-Cookie", "MAIL=\"" + percentLower(fieldOf(post.fields, "mail")) + "\"" + expires);
        // Cuts each Cookie line at the semicolons and sets every piece again with the new expiry.
        // NAME and MAIL are passed over, since the old values would come after the ones just set
        // and replace them. "NAME=x; PON=abc" therefore adds PON alone.
        for (const std::string& line : post.cookieLines) {
            size_t from = 0;
            while (from < line.size()) {
                size_t semi = line.find(';', from);
                if (semi == std::string::npos)
                    semi = line.size();
                std::string cookie = line.substr(from, semi - from);
                from = semi + 1;
                while (!cookie.empty() && cookie.front() == ' ')
                    cookie.erase(0, 1);
                const std::string name = cookie.substr(0, cookie.find('='));
                if (cookie.empty() || name == "NAME" || name == "MAIL")
                    continue;
                a.headers.emplace_back("Set-Cookie", cookie + expires);
            }
        }
    }
    if (!queued.charset.empty()) {
        // The page's own meta line names the charset it is sent in.
        a.body = replaceAll(std::move(a.body), "charset=Shift_JIS", "charset=" + queued.charset);
        // Runs after the meta line is changed, so that the search above still sees the page in its
        // first encoding. The pages are built in CP932, the Windows form of Shift_JIS.
        a.body = convertCharset(a.body, queued.charset.c_str(), "CP932");
    }
    // Otherwise the header says plain "text/html", and the client has to learn the charset from
    // the page.
    if (queued.declareCharset)
        a.contentType = "text/html; charset=" + (queued.charset.empty() ? std::string("Shift_JIS") : queued.charset);

    std::lock_guard lock(mutex_);
    // Recorded last, when answered and written are settled, yet before the answer goes out: a test
    // that has its response finds the post in receivedPosts().
    posts_.push_back(std::move(post));
    return a;
}

// The same queue serves this script, but its fields are named board, com and res. An accepted post
// is answered with a redirect and recorded, and no thread changes.
TestBbsServer::Answer TestBbsServer::answerMegaBbs(const RecordedRequest& rec)
{
    ReceivedPost post = receivedPostOf(rec);
    const WriteAnswer queued = takeQueuedWriteAnswer();
    const std::string board = fieldOf(post.fields, "board");
    std::string reason;
    if (queued.kind == WriteAnswerKind::Written) {
        // A missing crypt reads as empty, so it passes as long as setMegaCrypt has given no value.
        if (fieldOf(post.fields, "crypt") != megaCrypt())
            reason = sj("不正な投稿です（crypt）。");
        else if (post.referer.find("/" + board + "/") == std::string::npos)
            reason = sj("不正な投稿です（referer）。");
        else if (fieldOf(post.fields, "com").empty())
            reason = sj("本文がありません。");
        else if (!isDigits(fieldOf(post.fields, "res")))
            reason = sj("スレッドがありません。");
    } else if (queued.kind == WriteAnswerKind::MegaError) {
        reason = queued.message;
    }

    Answer a;
    a.contentType = "text/html; charset=Shift_JIS";
    if (queued.kind == WriteAnswerKind::Written && reason.empty()) {
        // Taken: the board's script sends the browser back to the thread. The
        // Mega BBS thread files are not written here.
        post.written = true;
        a.status = 302;
        // Board "mega" and res "123" give "readres.cgi?bo=mega&vi=123".
        a.headers.emplace_back("Location", "readres.cgi?bo=" + board + "&vi=" + fieldOf(post.fields, "res"));
        a.body = htmlPage("302 Found");
    } else if (!reason.empty()) {
        // Covers a queued MegaError as well as a Written that failed a check above.
        post.answered = WriteAnswerKind::MegaError;
        a.body = kPageHead + sj("<title>ERROR</title></head>\n<body><font color=red>■") + reason
                 + sj("<br>\n<center><font size=+2>エラー</font></center></body></html>\n");
    } else {
        // Takes the remaining kinds: Status500 gives 500, and the others a plain page with 200. A
        // MegaError queued with an empty message also ends here.
        post.answered = queued.kind;
        a.status = queued.kind == WriteAnswerKind::Status500 ? 500 : 200;
        a.body = htmlPage(queued.kind == WriteAnswerKind::Status500 ? "500 Internal Server Error" : "Mega BBS");
    }
    for (const auto& cookie : queued.setCookies)
        a.headers.emplace_back("Set-Cookie", cookie);
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(post));
    return a;
}
