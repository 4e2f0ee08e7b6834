/*
 * Checks the text of posting requests without any server: a form, a target, a session id and
 * stored cookie entries go in, and the body, referer and header lines that come out are compared
 * character by character. Expected texts are Shift_JIS bytes, form-encoded with lowercase hex.
 * Replies, new threads and Mega BBS posts each have their own field order and Cookie line layout,
 * so a change to one builder shows up in its own cases. The server date is turned into seconds
 * through the process's time zone, so tests that expect a real time value first fix TZ with a
 * scoped object.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/text/DateTime.h"
#include "platform/text/Sjis.h"
#include "posting/PostingRequest.h"

namespace {

// 書き込む in Shift_JIS, form-encoded.
constexpr const char* kWriteEncoded = "%8f%91%82%ab%8d%9e%82%de";

// Sets TZ for the life of the object.
class ScopedTimeZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv
    // returned may no longer hold it afterwards.
    explicit ScopedTimeZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            saved_ = old;
        setenv("TZ", tz, 1);
        // The C library keeps its own zone data; tzset makes it read the changed TZ before a date
        // is converted.
        tzset();
    }
    // Puts back the exact former state, so later tests in the same process see the zone they would
    // have seen without this object.
    ~ScopedTimeZone()
    {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was unset from one set to an empty text; the first has to be removed again,
    // not set to "".
    bool had_ = false;
    std::string saved_;
};

// A thread in a main network board. The server date is left at its default, which TimeValues needs
// for its "-1" cases; tests that want a real time set it themselves.
PostTarget replyTarget()
{
    PostTarget t;
    t.boardUrl = "http://ex14.2ch.net/news/";
    t.boardFolder = "news";
    t.threadKey = "1234567890";
    return t;
}

TEST(PostingRequest, SubmitLabelsAreTheShiftJisTexts)
{
    EXPECT_EQ(std::string(kSubmitWrite), utf8ToSjis("書き込む"));
    EXPECT_EQ(std::string(kSubmitNewThread), utf8ToSjis("新規スレッド作成"));
}

// A blank becomes "+", so a typed "+" has to go as %2b to stay distinct. Encoding works byte by
// byte: a lone \xff gives %ff. "~" is escaped although URL encoders commonly leave it bare, while
// !$'()*-.@_ pass unchanged.
TEST(PostingRequest, ValueEncoding)
{
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"a b+c", "a+b%2bc"},
        {"x\r\ny", "x%0d%0ay"},
        {utf8ToSjis("書き込む"), kWriteEncoded},
        {"~/&", "%7e%2f%26"},
        {"!$'()*-.@_Az09", "!$'()*-.@_Az09"},
        {"%=?#", "%25%3d%3f%23"},
        {"\xff", "%ff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodePostValue(c.in), c.out) << c.in;
}

// Entries are joined with ";" and no blank. Empty ones leave no stray separator, and stored NAME
// and MAIL entries are dropped. A value already in quotes passes as it is; a bare one with a
// blank, TAB, ";" or inner quote is wrapped, with inner quotes escaped: a=1 2 becomes a="1 2".
TEST(PostingRequest, CookieHeaderText)
{
    using V = std::vector<std::string>;
    const struct {
        V entries;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{""}, ""},                                     // an empty entry says nothing
        {{"a=1", "b=2"}, "a=1;b=2"},
        {{"NAME=\"%e6\"", "MAIL=\"\"", "PON=1"}, "PON=1"},  // the typed name and mail go instead
        {{"NAME=\"x\""}, ""},
        {{"q=\"quoted\""}, "q=\"quoted\""},             // as the server set it, never quoted again
        {{"e=\"\""}, "e=\"\""},
        {{"a=1 2"}, "a=\"1 2\""},                      // a value a cookie cannot carry bare
        {{"q=say \"hi\""}, "q=\"say \\\"hi\\\"\""},
        {{"s=a;b", "t=\tx"}, "s=\"a;b\";t=\"\tx\""},
        {{"", "a=1"}, "a=1"},
        {{"flag"}, "flag"},
        {{"j=\x82\xa0"}, "j=\x82\xa0"},  // Shift_JIS bytes need no quotes
    };
    for (const auto& c : cases)
        EXPECT_EQ(CookieHeaderText(c.entries), c.text);
}

// One closing "/" whatever the board address ends with.
TEST(PostingRequest, TheRefererIsTheBoardWithOneClosingSlash)
{
    EXPECT_EQ(RefererOf("http://ex14.2ch.net/news/"), "http://ex14.2ch.net/news/");
    EXPECT_EQ(RefererOf("http://ex14.2ch.net/news"), "http://ex14.2ch.net/news/");
}

// The same name appears in two forms: nm%23key in the encoded body, but a raw nm#key in the Cookie
// line. The date is read as local time, so under UTC 2001-09-09 01:46:40 gives 1000000000.
TEST(PostingRequest, ReplyBodyAndHeaderLine)
{
    ScopedTimeZone tz("UTC");
    PostForm form;
    form.name = "nm#key";
    form.mail = "sage";
    form.message = "a b+c\r\n~/&";
    PostTarget target = replyTarget();
    target.serverDate = encodeDateTime(2001, 9, 9, 1, 46, 40);
    const std::string url = "http://ex14.2ch.net/test/bbs.cgi";

    const PostingRequest r = BuildReplyRequest(url, kSubmitWrite, "", form, target, "SID 1", {"PON=x", "HAP=y"});
    EXPECT_EQ(r.url, url);
    EXPECT_EQ(r.referer, "http://ex14.2ch.net/news/");
    EXPECT_EQ(r.body, std::string("sid=SID+1&FROM=nm%23key&mail=sage&MESSAGE=a+b%2bc%0d%0a%7e%2f%26"
                                  "&bbs=news&key=1234567890&time=1000000000&submit=") +
                          kWriteEncoded + "&");
    // A reply packs name, mail and stored cookies into one Cookie line, unlike a new thread, which
    // sends three.
    ASSERT_EQ(r.headerLines.size(), 1u);
    EXPECT_EQ(r.headerLines[0], "Cookie: NAME=nm#key; MAIL=sage; PON=x;HAP=y");
}

TEST(PostingRequest, ReplyTailsAndEmptyCookieList)
{
    const PostForm form{"n", "m", "b", ""};
    const std::string url = "http://ex14.2ch.net/test/subbbs.cgi";
    const PostingRequest plain = BuildReplyRequest(url, kSubmitWrite, "", form, replyTarget(), "", {});
    EXPECT_EQ(plain.headerLines.at(0), "Cookie: NAME=n; MAIL=m; ");
    // The encoded label is 24 characters, eight bytes of three each, and the closing "&" makes 25.
    EXPECT_EQ(plain.body.substr(plain.body.size() - 25), std::string(kWriteEncoded) + "&");

    const PostingRequest check = BuildReplyRequest(url, kSubmitWrite, "&check=", form, replyTarget(), "", {});
    // 24 for the label plus 8 for "&&check=" gives 32. The double "&" arises because the label's
    // own "&" is followed by a tail that starts with one.
    EXPECT_EQ(check.body.substr(check.body.size() - 32), std::string(kWriteEncoded) + "&&check=");

    // The tail is appended as given, already encoded: %22 stays %22 and is not turned into %2522.
    const PostingRequest code =
        BuildReplyRequest(url, kSubmitWrite, "&code=%22x%22&check=", form, replyTarget(), "", {});
    EXPECT_NE(code.body.find("&submit=" + std::string(kWriteEncoded) + "&&code=%22x%22&check="), std::string::npos);
}

// A CR or LF left in a value would start a header line of its own. Breaks and NULs go before
// quoting is decided: h=v\r\nX: y becomes vX: y, whose blank then calls for quotes. The explicit
// length 4 keeps the NUL and what follows it in the mail text.
TEST(PostingRequest, BreaksAreRemovedFromHeaderLines)
{
    const PostForm form{"a\r\nX-Evil: 1", std::string("m\0\nn", 4), "", "t"};
    const std::vector<std::string> cookies{"h=v\r\nX: y"};
    const PostingRequest reply =
        BuildReplyRequest("http://ex14.2ch.net/test/bbs.cgi", kSubmitWrite, "", form, replyTarget(), "", cookies);
    EXPECT_EQ(reply.headerLines.at(0), "Cookie: NAME=aX-Evil: 1; MAIL=mn; h=\"vX: y\"");
    // The body still carries what was typed, encoded.
    EXPECT_NE(reply.body.find("FROM=a%0d%0aX-Evil%3a+1&mail=m%00%0an&"), std::string::npos);

    const PostingRequest thread = BuildNewThreadRequest("http://ex14.2ch.net/test/bbs.cgi", kSubmitNewThread, "",
                                                        form, replyTarget(), {}, "", cookies);
    ASSERT_EQ(thread.headerLines.size(), 3u);
    EXPECT_EQ(thread.headerLines[0], "Cookie:NAME=aX-Evil: 1");
    EXPECT_EQ(thread.headerLines[1], "Cookie:MAIL=mn");
    EXPECT_EQ(thread.headerLines[2], "Cookie:h=\"vX: y\"");
}

// The expected text must stand at the very start of the body. The "&" in "sid=&" matters: without
// it a filled sid would match too. "S+1" is encoded to S%2b1.
TEST(PostingRequest, SessionIdGoesOnlyToTheMainNetwork)
{
    const PostForm form{"", "", "", ""};
    const struct {
        const char* url;
        const char* sid;
    } cases[] = {
        {"http://ex14.2ch.net/test/bbs.cgi", "sid=S%2b1&"},
        {"https://qb5.2ch.net/test/subbbs.cgi", "sid=S%2b1&"},
        {"http://pie.bbspink.com/test/bbs.cgi", "sid=S%2b1&"},
        {"http://jbbs.example.org/test/bbs.cgi", "sid=&"},
        {"http://2ch.net.example.org/test/bbs.cgi", "sid=&"},
        {"http://127.0.0.1:8080/test/bbs.cgi", "sid=&"},
        {"HTTP://EX14.2CH.NET/test/bbs.cgi", "sid=S%2b1&"},
        {"http://evil2ch.net/test/bbs.cgi", "sid=&"},
        {"ftp://ex14.2ch.net/test/bbs.cgi", "sid=&"},
        // An other-BBS write address whose query or user information
        // mentions the network's domain still goes to another host.
        {"http://jbbs.example.org?.2ch.net/test/bbs.cgi", "sid=&"},
        {"http://jbbs.example.org/test/bbs.cgi?x.2ch.net", "sid=&"},
        {"http://ex14.2ch.net:x@jbbs.example.org/test/bbs.cgi", "sid=&"},
    };
    for (const auto& c : cases) {
        const PostingRequest reply = BuildReplyRequest(c.url, kSubmitWrite, "", form, replyTarget(), "S+1", {});
        EXPECT_EQ(reply.body.rfind(c.sid, 0), 0u) << c.url << " " << reply.body;
        const PostingRequest thread =
            BuildNewThreadRequest(c.url, kSubmitNewThread, "", form, replyTarget(), {}, "S+1", {});
        EXPECT_EQ(thread.body.rfind(c.sid, 0), 0u) << c.url << " " << thread.body;
    }
}

// A new thread has a subject and no key field. Letters that are the second byte of a Shift_JIS
// character stay bare, hence %90V in the label.
TEST(PostingRequest, NewThreadBodyAndHeaderLines)
{
    ScopedTimeZone tz("UTC");
    PostForm form;
    form.name = "n m";
    form.mail = "";
    form.message = "x\r\ny";
    form.title = utf8ToSjis("書き込む");
    PostTarget target = replyTarget();
    target.serverDate = encodeDateTime(2001, 9, 9, 1, 46, 40);
    const PostingRequest r = BuildNewThreadRequest("http://ex14.2ch.net/test/bbs.cgi", kSubmitNewThread, "",
                                                   form, target, {}, "", {});
    EXPECT_EQ(r.referer, "http://ex14.2ch.net/news/");
    EXPECT_EQ(r.body, std::string("sid=&subject=") + kWriteEncoded +
                          "&FROM=n+m&mail=&MESSAGE=x%0d%0ay&bbs=news&time=1000000000"
                          "&submit=%90V%8bK%83X%83%8c%83b%83h%8d%ec%90%ac&");
    // All three lines are sent even when mail and cookie list are empty, so their positions are
    // fixed.
    ASSERT_EQ(r.headerLines.size(), 3u);
    EXPECT_EQ(r.headerLines[0], "Cookie:NAME=n m");
    EXPECT_EQ(r.headerLines[1], "Cookie:MAIL=");
    EXPECT_EQ(r.headerLines[2], "Cookie:");
}

// Returns the text between "&time=" (6 characters) and the next "&". The body must hold both; the
// builders tested here put "&submit=" right after the time.
std::string timeOf(const PostingRequest& r)
{
    const size_t at = r.body.find("&time=");
    return r.body.substr(at + 6, r.body.find('&', at + 1) - at - 6);
}

// Tokyo is nine hours ahead of UTC all year. A shift is a minus flag, hours and minutes, and only
// the new thread builder takes one; replies send the server date unshifted.
TEST(PostingRequest, TimeValues)
{
    ScopedTimeZone tz("Asia/Tokyo");
    const PostForm form{"", "", "", "t"};
    PostTarget target = replyTarget();
    const std::string url = "http://ex14.2ch.net/test/bbs.cgi";
    const PostTimeShift minus9{true, 9, 0}, plus9{false, 9, 0}, minus1h30{true, 1, 30};

    // Before the first download the date is zero.
    EXPECT_EQ(timeOf(BuildReplyRequest(url, kSubmitWrite, "", form, target, "", {})), "-1");
    // With no date the shift is not applied: the value stays -1 in either direction.
    EXPECT_EQ(timeOf(BuildNewThreadRequest(url, kSubmitNewThread, "", form, target, plus9, "", {})), "-1");
    EXPECT_EQ(timeOf(BuildNewThreadRequest(url, kSubmitNewThread, "", form, target, minus9, "", {})), "-1");

    // 2024-03-10 21:00 in Tokyo is 12:00 UTC: 1710072000.
    target.serverDate = encodeDateTime(2024, 3, 10, 21, 0, 0);
    EXPECT_EQ(timeOf(BuildReplyRequest(url, kSubmitWrite, "", form, target, "", {})), "1710072000");
    // 12:00 the same day (03:00 UTC), 06:00 the next day (21:00 UTC).
    EXPECT_EQ(timeOf(BuildNewThreadRequest(url, kSubmitNewThread, "", form, target, minus9, "", {})),
              "1710039600");
    EXPECT_EQ(timeOf(BuildNewThreadRequest(url, kSubmitNewThread, "", form, target, plus9, "", {})),
              "1710104400");
    // 1 hour 30 is 5400 seconds: 1710072000 - 5400 = 1710066600.
    EXPECT_EQ(timeOf(BuildNewThreadRequest(url, kSubmitNewThread, "", form, target, minus1h30, "", {})),
              "1710066600");
    // Just after midnight, moved back across it.
    target.serverDate = encodeDateTime(2024, 3, 11, 0, 30, 0);
    // 00:30 in Tokyo is 15:30 UTC the day before, 1710084600; less 32400 it is 1710052200, so the
    // day has to move back with the hours.
    EXPECT_EQ(timeOf(BuildNewThreadRequest(url, kSubmitNewThread, "", form, target, minus9, "", {})),
              "1710052200");
}

// The value runs from the crypt input's "value=" to the next ">", quotes included. Each end not
// found adds one error: without the start, reading begins at the top of the page, so "<html" comes
// back; without the end, it runs to the last character.
TEST(PostingRequest, MegaBbsCryptValue)
{
    const struct {
        const char* page;
        const char* value;
        int errors;
    } cases[] = {
        {"<form><input type=hidden name=crypt value=abc123><input>", "abc123", 0},
        {"<form><input type=hidden name=crypt value=\"q w\">", "\"q w\"", 0},
        {"<html><body>no form</body>", "<html", 1},
        {"x<input type=hidden name=crypt value=abc", "abc", 1},
        {"plain", "plain", 2},
    };
    for (const auto& c : cases) {
        const MegaBbsCrypt crypt = ExtractMegaBbsCrypt(c.page);
        EXPECT_EQ(crypt.value, c.value) << c.page;
        EXPECT_EQ(crypt.errors, c.errors) << c.page;
    }
}

// The folder prefix is matched in any letter case. With the flag false, "news_b" is removed; with
// it true, the "b" after "news_" stays and an ending "b.txt" goes, but a plain ".txt" does not.
// Sage counts only at the very start of the mail text, and the result is the fixed lowercase word.
TEST(PostingRequest, MegaBbsThreadNumberAndSage)
{
    EXPECT_EQ(MegaBbsThreadNumber("news_b1234", "news", false), "1234");
    EXPECT_EQ(MegaBbsThreadNumber("NEWS_B1234", "news", false), "1234");
    EXPECT_EQ(MegaBbsThreadNumber("news_b1234.txt", "news", true), "b1234.txt");
    EXPECT_EQ(MegaBbsThreadNumber("b1234b.txt", "news", true), "b1234");
    EXPECT_EQ(MegaBbsSageValue("SAGE"), "sage");
    EXPECT_EQ(MegaBbsSageValue("sage and more"), "sage");
    EXPECT_EQ(MegaBbsSageValue(" sage"), "");
    EXPECT_EQ(MegaBbsSageValue("age"), "");
}

// The typed mail is used twice: "Sage" yields the field sage=sage, while email and the MAIL cookie
// keep its spelling. The folder "my board" is cut from the key to leave res=77, and is encoded as
// my+board. This body ends at the label with no closing "&", and there is no third Cookie line.
TEST(PostingRequest, MegaBbsReply)
{
    PostForm form;
    form.name = "a b";
    form.mail = "Sage";
    form.message = "x\r\ny";
    PostTarget target;
    target.boardUrl = "http://mega.example.org/cgi/";
    target.boardFolder = "my board";
    target.threadKey = "my board_b77";
    const PostingRequest r = BuildMegaBbsRequest("http://mega.example.org/cgi/mega.cgi?x=1", kSubmitWrite, form,
                                                 target, "c/r=", false);
    EXPECT_EQ(r.url, "http://mega.example.org/cgi/mega.cgix=1");
    EXPECT_EQ(r.referer, "http://mega.example.org/cgi/");
    EXPECT_EQ(r.body, std::string("crypt=c%2fr%3d&mode=res&sage=sage&pre=&touhaba=&name=a+b&email=Sage"
                                  "&com=x%0d%0ay&board=my+board&res=77&file=index.html&vires=on&submit=") +
                          kWriteEncoded);
    ASSERT_EQ(r.headerLines.size(), 2u);
    EXPECT_EQ(r.headerLines[0], "Cookie:NAME=a b");
    EXPECT_EQ(r.headerLines[1], "Cookie:MAIL=Sage");
}

}  // namespace
