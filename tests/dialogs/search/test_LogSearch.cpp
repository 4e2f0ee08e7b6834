// The log search: plain and regular-expression matching on Shift_JIS logs,
// checked against a reference computed here on UTF-8 text, and the limits
// that stop a runaway pattern.
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/search/LogSearch.h"
#include "dialogs/search/SjisRegex.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {


// The logs of the table, in UTF-8; written as Shift_JIS.
struct LogFile {
    const char* rel;
    std::vector<const char*> lines;
};

const std::vector<LogFile> kLogs = {
    {"host.2ch.net/news/1000000001.dat",
     {"名無し<>sage<>2024/01/01 00:00:00 ID:a<>表示テストの本文 ABC<>表示のスレ",
      "名無し<><>2024/01/01 00:00:01 ID:b<>abc は小文字<>",
      "名無し<><>2024/01/01 00:00:02 ID:c<>ソフトと表と\\記号<>",
      "名無し<><>2024/01/01 00:00:03 ID:d<>ャだけ<>",
      "名無し<><>2024/01/01 00:00:04 ID:e<>&gt;&gt;1 <a href=\"../test/read.cgi/news/1000000001/1\">リンク</a><br>表示<>"}},
    {"host.2ch.net/newsplus/1000000001.dat",
     {"名無し<><>2024/01/01 00:00:00<>別の板で表示<>同じキーのスレ"}},
    {"host.2ch.net/news/kako/1000/1000000002.dat",
     {"名無し<><>2024/01/01 00:00:00<>過去ログの表示ABC<>過去スレ"}},
    {"other.example/bbs/comma/1100000001.dat",
     {"名無し,sage,2024/01/01 00:00:00,カンマ形式の表示,カンマスレ", "名無し,,2024/01/01,もうひとつabc,"}},
    {"host.2ch.net/news/1000000003.idx", {"表示 ABC in an index file"}},
    // Letters with case beyond ASCII, and characters whose second byte is a
    // letter: ア is 83 41 ("A"), ヂ is 83 61 ("a"), Ａ is 82 60.
    {"host.2ch.net/news/1000000004.dat",
     {"名無し<><>2024/01/01 00:00:00<>ＡＢＣ と ΑΒΓ と ПРИВЕТ<>広い文字のスレ",
      "名無し<><>2024/01/01 00:00:01<>ａｂｃ と αβγ と привет<>",
      "名無し<><>2024/01/01 00:00:02<>アだけ<>",
      "名無し<><>2024/01/01 00:00:03<>ヂだけ<>",
      "名無し<><>2024/01/01 00:00:04<>Ёжик ёжик<>",
      "名無し<><>2024/01/01 00:00:05<>Aア と aヂ<>"}},
};

// The body (field 3) of each post of each log that a predicate keeps, as
// "title|number|body" in UTF-8, from the UTF-8 text alone.
std::vector<std::string> reference(const std::function<bool(const std::string& bodyUtf8)>& keep)
{
    std::vector<std::string> out;
    for (const LogFile& f : kLogs) {
        const std::string rel = f.rel;
        if (rel.size() < 4 || rel.substr(rel.size() - 4) != ".dat")
            continue;
        const std::string sep = std::string(f.lines[0]).find("<>") != std::string::npos ? "<>" : ",";
        auto fields = [&](const std::string& line) {
            std::vector<std::string> v;
            size_t a = 0;
            for (size_t b; (b = line.find(sep, a)) != std::string::npos; a = b + sep.size())
                v.push_back(line.substr(a, b - a));
            v.push_back(line.substr(a));
            return v;
        };
        const std::string title = fields(f.lines[0]).size() > 4 ? fields(f.lines[0])[4] : "";
        for (size_t i = 0; i < f.lines.size(); ++i) {
            const auto v = fields(f.lines[i]);
            if (v.size() > 3 && keep(v[3]))
                out.push_back(title + "|" + std::to_string(i + 1));
        }
    }
    return out;
}

// Unicode's own lower-casing, for the reference.
std::string lowerUtf8(const std::string& s)
{
    return QString::fromUtf8(s).toLower().toStdString();
}

class LogSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const LogFile& f : kLogs) {
            const std::string path = root() + f.rel;
            ensureFolder(path.substr(0, path.rfind('/')));
            std::string text;
            for (const char* l : f.lines)
                text += sj(l) + "\n";
            ASSERT_TRUE(writeFileAtomic(path, text));
        }
        boards.addNetwork({sj("ニュース速報+\thttps://host.2ch.net/newsplus/"), sj("ニュース\thttps://host.2ch.net/news/")});
    }
    std::string root() const { return dir.path() + "log/"; }
    std::vector<std::string> files() const
    {
        std::vector<std::string> v;
        for (const LogFile& f : kLogs)
            v.push_back(f.rel);
        return v;
    }
    std::vector<FoundPost> run(const LogSearchQuery& query, std::string* error = nullptr, int threads = 3)
    {
        LogSearchControl control;
        std::vector<FoundPost> rows;
        const std::string e = runLogSearch(root(), files(), query, boards, threads, control,
                                           [&](std::vector<FoundPost>&& r) {
                                               for (FoundPost& p : r)
                                                   rows.push_back(std::move(p));
                                           });
        if (error)
            *error = e;
        return rows;
    }
    static std::vector<std::string> keys(const std::vector<FoundPost>& rows)
    {
        std::vector<std::string> v;
        for (const FoundPost& r : rows)
            v.push_back(sjisToUtf8(r.title) + "|" + std::to_string(r.number));
        return v;
    }
    TempDir dir;
    BoardDirectory boards;
};

struct SearchCase {
    const char* name;
    const char* text;      // UTF-8
    bool ignoreCase;
    bool regex;
};

const SearchCase kSearchCases[] = {
    {"plain", "表示", false, false},
    {"plain ASCII, case kept", "ABC", false, false},
    {"plain ASCII, case ignored", "abc", true, false},
    {"trail byte 0x5C: 表", "表", false, false},
    {"trail byte 0x5C: ソ", "ソ", false, false},
    {"a lone backslash never hits inside 表 or ソ", "\\", false, false},
    {"full-width Latin, case ignored", "ａｂｃ", true, false},
    {"full-width Latin capitals, case ignored", "ＡＢＣ", true, false},
    {"full-width Latin, case kept", "ａｂｃ", false, false},
    {"Greek, case ignored", "αβ", true, false},
    {"Cyrillic, case ignored", "привет", true, false},
    {"Cyrillic Ё", "ЁЖИК", true, false},
    {"\"a\" never hits the second byte of ヂ", "a", true, false},
    {"\"A\" never hits the second byte of ア", "A", true, false},
    {"ヂ is not ア folded", "ヂ", true, false},
    {"ア is not ヂ folded", "ア", true, false},
    {"ASCII and ア, case ignored", "aア", true, false},
    {"ASCII and ヂ, case ignored", "Aヂ", true, false},
    {"regex with groups", "(表示|ソフト)(テスト|と)", false, true},
    {"regex, backslash escape", "と\\\\記", false, true},
    {"regex class over Japanese", "[表ソ]", false, true},
    {"regex anchored in the body", "^abc", false, true},
    // Tried on the whole log, the look-ahead would see the title after
    // the body ("表示のスレ") and lose the posts whose own body has no "スレ".
    {"negative look-ahead, tried per post", "表示(?!.*スレ)", false, true},
};

// The query of a case; re holds its expression.
LogSearchQuery queryOf(const SearchCase& c, SjisRegex& re)
{
    LogSearchQuery query;
    const std::string text = sj(c.text);
    if (c.regex) {
        std::string error;
        EXPECT_TRUE(re.compile("/" + text + "/k", error)) << sjisToUtf8(error);
        query.regex = &re;
    } else {
        query.text = text;
        query.ignoreCase = c.ignoreCase;
    }
    return query;
}

TEST_F(LogSearchTest, ResultsMatchAReferenceOnUtf8)
{
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        SjisRegex re;
        const LogSearchQuery query = queryOf(c, re);
        std::function<bool(const std::string&)> keep;
        if (c.regex) {
            const QRegularExpression ref(QString::fromUtf8(c.text));
            keep = [ref](const std::string& body) { return ref.match(QString::fromUtf8(body)).hasMatch(); };
        } else {
            const std::string needle = c.ignoreCase ? lowerUtf8(c.text) : c.text;
            keep = [needle, c](const std::string& body) {
                return (c.ignoreCase ? lowerUtf8(body) : body).find(needle) != std::string::npos;
            };
        }
        const std::vector<std::string> expected = reference(keep);
        EXPECT_FALSE(expected.empty() && std::string(c.name).find("never") == std::string::npos &&
                     std::string(c.name).find(" is not ") == std::string::npos)
            << "a case that finds nothing proves nothing";
        EXPECT_EQ(keys(run(query)), expected);
    }
}

// A log is read in pieces; however small they are, the rows are the ones
// the log read at once gives: a line, a two-byte character or the text
// looked for cut between pieces is still found whole, and the lines keep
// their numbers.
TEST_F(LogSearchTest, RowsAreTheSameWhateverThePiecesALogIsReadIn)
{
    struct PieceSize {
        ~PieceSize() { setLogSearchPieces(0); }
    } restore;
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        SjisRegex re;
        const LogSearchQuery query = queryOf(c, re);
        setLogSearchPieces(0);
        const std::vector<FoundPost> whole = run(query);
        for (size_t piece : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(piece);
            setLogSearchPieces(piece);
            const std::vector<FoundPost> rows = run(query);
            EXPECT_EQ(keys(rows), keys(whole));
            ASSERT_EQ(rows.size(), whole.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i].board, whole[i].board);
                EXPECT_EQ(rows[i].body, whole[i].body);
                EXPECT_EQ(rows[i].url, whole[i].url);
            }
        }
    }
}

// A stop that comes while a very large log is being read ends the search
// before the rest of the log is read, whichever way it matches.
TEST(LogSearchStop, AStopWhileALargeLogIsReadEndsItBeforeTheLogsEnd)
{
    // One post of 4 MB (four pieces), the text looked for at its very end.
    TempDir dir;
    const std::string rel = "h.example/b/1000000000.dat";
    ensureFolder(dir.path() + "h.example/b");
    std::string log = sj("名無し<><>2024<>");
    while (log.size() < (size_t(4) << 20))
        log += sj("本文の行 ");
    log += sj("見つける<>大きなスレ");
    ASSERT_TRUE(writeFileAtomic(dir.path() + rel, log));
    BoardDirectory boards;
    struct Way {
        const char* name;
        const char* text;
        bool ignoreCase;
        bool regex;
    } ways[] = {
        {"plain", "見つける", false, false},
        {"plain, case ignored", "見つける", true, false},
        {"plain, two-byte letters folded", "ａ見つける", true, false},
        {"regex over the runs", "見つ(け|か)る", false, true},
        {"regex tried per post", "見つける$", false, true},
    };
    struct Pieces {
        ~Pieces() { setLogSearchPieces(0); }
    } restore;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        SjisRegex re;
        std::optional<PlainFinder> plain;
        std::optional<SjisRegex::Matcher> matcher;
        if (w.regex) {
            std::string error;
            ASSERT_TRUE(re.compile("/" + sj(w.text) + "/k", error)) << sjisToUtf8(error);
            matcher.emplace(re);
        } else {
            plain.emplace(sj(w.text), w.ignoreCase);
        }
        auto search = [&](std::vector<FoundPost>& rows, std::atomic<bool>* stop) {
            std::string error;
            return searchLogFile(dir.path(), rel, plain ? &*plain : nullptr, matcher ? &*matcher : nullptr, boards,
                                 rows, error, stop);
        };
        // Not stopped, it reads the whole log and finds the post (but for
        // the two-byte letter, which the post has not).
        size_t read = 0;
        setLogSearchPieces(0, [&](size_t soFar) { read = soFar; });
        std::vector<FoundPost> rows;
        EXPECT_EQ(search(rows, nullptr), 0);
        EXPECT_EQ(read, log.size());
        const bool found = std::string(w.name).find("two-byte") == std::string::npos;
        ASSERT_EQ(rows.size(), found ? 1u : 0u);
        if (found) {
            // The row shows the start of so long a post, cut between characters.
            const size_t bodyAt = sj("名無し<><>2024<>").size();
            EXPECT_GT(rows[0].body.size(), 60000u);
            EXPECT_LE(rows[0].body.size(), 64u * 1024);
            EXPECT_EQ(rows[0].body, log.substr(bodyAt, rows[0].body.size()));
            size_t at = 0;
            while (at < rows[0].body.size())
                at += isSjisLead(static_cast<unsigned char>(rows[0].body[at])) ? 2 : 1;
            EXPECT_EQ(at, rows[0].body.size());
        }

        // Stopped from another thread once the first piece is in.
        std::atomic<bool> stop{false};
        std::promise<void> started, stopSet;
        std::future<void> stopSeen = stopSet.get_future();
        std::thread stopper([&, begun = started.get_future()]() mutable {
            begun.wait();
            stop = true;
            stopSet.set_value();
        });
        bool first = true;
        read = 0;
        setLogSearchPieces(0, [&](size_t soFar) {
            read = soFar;
            if (!first)
                return;
            first = false;
            started.set_value();
            // Liveness only.
            EXPECT_EQ(stopSeen.wait_for(std::chrono::milliseconds(testsupport::kLiveness)), std::future_status::ready);
        });
        rows.clear();
        EXPECT_EQ(search(rows, &stop), 1);
        stopper.join();
        EXPECT_TRUE(rows.empty());
        EXPECT_GT(read, 0u);
        EXPECT_LT(read, log.size());
    }
}

// The stop is looked at inside a line, however long: a search told to stop
// while it walks a line full of candidates ends there, before the real
// match at the line's end.
TEST(PlainFinder, AStopIsSeenInsideALongLine)
{
    // ア is 83 41 and ヂ 83 61: the second bytes read "A" and "a", so either
    // way of matching meets a candidate every few bytes.
    std::string line;
    for (int i = 0; i < 100000; ++i)
        line += sj("アヂ");
    line += "A";
    for (bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase);
        const PlainFinder f("A", ignoreCase);
        const std::string hay = f.foldCase(line);
        std::string probe;
        PlainFinder::foldBytes(line, probe);
        const std::string& probeHay = f.byteProbe() ? probe : hay;
        std::atomic<bool> stop{false};
        ASSERT_EQ(f.find(hay, 0, &stop), line.size() - 1);
        ASSERT_EQ(f.findInRaw(line, probeHay, &stop), line.size() - 1);
        stop = true;
        EXPECT_EQ(f.find(hay, 0, &stop), std::string::npos);
        EXPECT_EQ(f.findInRaw(line, probeHay, &stop), std::string::npos);
    }
}

TEST_F(LogSearchTest, RowsCarryBoardUrlAndPreparedBody)
{
    LogSearchQuery query;
    query.text = sj("表示");
    const std::vector<FoundPost> rows = run(query, nullptr, 1);
    ASSERT_FALSE(rows.empty());
    // The news board is named by its own line, not by newsplus before it;
    // its https scheme is kept in the read URL.
    EXPECT_EQ(sjisToUtf8(rows[0].board), "ニュース");
    EXPECT_EQ(rows[0].url, "https://host.2ch.net/test/read.cgi/news/1000000001/");
    auto last = std::find_if(rows.begin(), rows.end(), [](const FoundPost& r) { return r.number == 5; });
    ASSERT_NE(last, rows.end());
    EXPECT_EQ(sjisToUtf8(last->body), ">>1 リンク表示");
    // A past log belongs to its board; a folder no board line names shows itself.
    auto kako = std::find_if(rows.begin(), rows.end(), [](const FoundPost& r) { return sjisToUtf8(r.title) == "過去スレ"; });
    ASSERT_NE(kako, rows.end());
    EXPECT_EQ(kako->url, "https://host.2ch.net/test/read.cgi/news/1000000002/");
    auto comma = std::find_if(rows.begin(), rows.end(), [](const FoundPost& r) { return sjisToUtf8(r.title) == "カンマスレ"; });
    ASSERT_NE(comma, rows.end());
    EXPECT_EQ(comma->board, "other.example/bbs/comma");
    EXPECT_EQ(comma->url, "http://other.example/bbs/test/read.cgi/comma/1100000001/");
}

TEST_F(LogSearchTest, ResultsKeepFileOrderWhateverTheThreads)
{
    LogSearchQuery query;
    query.text = sj("表示");
    EXPECT_EQ(keys(run(query, nullptr, 1)), keys(run(query, nullptr, 4)));
}

TEST(SjisRegex, InvalidPatternGivesAJapaneseMessageThenTheDetail)
{
    struct Case {
        const char* pattern;
        const char* start;
    } cases[] = {
        {"/(abc/k", "正規表現が正しくありません。"},
        {"/[表/k", "正規表現が正しくありません。"},
        {"/abc/q", "正規表現の指定「q」は使えません。"},
        {"m#abc", "正規表現の終わりの区切り文字がありません。"},
    };
    for (const Case& c : cases) {
        SjisRegex re;
        std::string error;
        EXPECT_FALSE(re.compile(sj(c.pattern), error)) << c.pattern;
        EXPECT_EQ(sjisToUtf8(error).rfind(c.start, 0), 0u) << sjisToUtf8(error);
        EXPECT_FALSE(re.valid());
    }
}

TEST(SjisRegex, SlashFormsAndFlags)
{
    struct Case {
        const char* pattern;
        const char* text;
        int expected;
    } cases[] = {
        {"/a/b/k", "xa/by", 1},      // a "/" inside the pattern needs no escape
        {"/ABC/k", "abc", 0},        // case counts without "i"
        {"/ABC/ki", "abc", 1},
        {"m#表#k", "表示", 1},
        {"表.", "表示", 1},          // no slashes: the text is the pattern
        {"/^示/k", "表示", 0},
        {"/\\x{8868}/k", "表", 1},  // matched on characters: U+8868 is 表
    };
    for (const Case& c : cases) {
        SjisRegex re;
        std::string error;
        ASSERT_TRUE(re.compile(sj(c.pattern), error)) << c.pattern << " " << sjisToUtf8(error);
        SjisRegex::Matcher m(re);
        EXPECT_EQ(m.matchSjis(sj(c.text)), c.expected) << c.pattern;
    }
}

TEST(SjisRegex, RunawayPatternStopsWithAMessage)
{
    SjisRegex re;
    std::string error;
    ASSERT_TRUE(re.compile("/(a+)+$/k", error));
    SjisRegex::Matcher m(re);
    const std::string post = std::string(5000, 'a') + "!";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m.matchSjis(post), -1);
    // Liveness only: without the limits this would run for ages.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testsupport::kLiveness));
    EXPECT_EQ(sjisToUtf8(m.error()).rfind("正規表現の照合が制限を超えたので止めました。", 0), 0u)
        << sjisToUtf8(m.error());
}

// The limits are the program's own, tighter than the library's defaults:
// some text that the library alone would finish with (no match) is stopped
// here with the message.
TEST(SjisRegex, TheProgramsOwnLimitStopsWhatTheLibraryAloneWouldFinish)
{
    SjisRegex re;
    std::string error;
    ASSERT_TRUE(re.compile("/(a+)+$/k", error));
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* plain = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("(a+)+$"), PCRE2_ZERO_TERMINATED, PCRE2_UTF,
                                      &errorCode, &errorOffset, nullptr);
    ASSERT_NE(plain, nullptr);
    if (re.jit())
        pcre2_jit_compile(plain, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(plain, nullptr);
    int told = 0;
    for (int n = 10; n <= 30 && told == 0; ++n) {
        const std::string text = std::string(static_cast<size_t>(n), 'a') + "!";
        SjisRegex::Matcher m(re);
        if (m.matchSjis(text) != -1)
            continue;
        EXPECT_EQ(sjisToUtf8(m.error()).rfind("正規表現の照合が制限を超えたので止めました。", 0), 0u);
        // The library with its own default limits, on the same text.
        if (pcre2_match(plain, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr) ==
            PCRE2_ERROR_NOMATCH)
            told = n;
    }
    pcre2_match_data_free(data);
    pcre2_code_free(plain);
    EXPECT_NE(told, 0) << "no text where the program's limit stops and the library's does not";
}

TEST_F(LogSearchTest, RunawayPatternEndsTheSearchKeepingEarlierRows)
{
    // A log after the first one holds the long post.
    const std::string path = root() + "zzz.example/long/1200000000.dat";
    ensureFolder(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(writeFileAtomic(path, sj("名無し<><>2024<>") + std::string(5000, 'a') + "!" + sj("<>長いスレ\n")));
    SjisRegex re;
    std::string error;
    ASSERT_TRUE(re.compile(sj("/(a+)+$|表示/k"), error));
    LogSearchQuery query;
    query.regex = &re;
    std::vector<std::string> all = files();
    all.push_back("zzz.example/long/1200000000.dat");
    // A log after the failing one, which the expression would find.
    const std::string after = root() + "zzz.example/long/1200000001.dat";
    ASSERT_TRUE(writeFileAtomic(after, sj("名無し<><>2024<>表示<>後のスレ\n")));
    all.push_back("zzz.example/long/1200000001.dat");
    LogSearchControl control;
    std::vector<FoundPost> rows;
    const std::string failure = runLogSearch(root(), all, query, boards, 2, control, [&](std::vector<FoundPost>&& r) {
        for (FoundPost& p : r)
            rows.push_back(std::move(p));
    });
    EXPECT_EQ(sjisToUtf8(failure).rfind("正規表現の照合が制限を超えたので止めました。", 0), 0u) << sjisToUtf8(failure);
    // The logs before it keep their rows; no row follows the error.
    EXPECT_EQ(keys(rows), keys(run(query, nullptr, 1)));
    for (const FoundPost& r : rows)
        EXPECT_NE(sjisToUtf8(r.title), "後のスレ");
}

// The read address takes the scheme the board is listed with, in whatever
// case it is written; a board no list names gets http, whose log folder is
// the same and whose address leads on to the board.
TEST(BoardDirectory, TheReadAddressTakesTheListedScheme)
{
    BoardDirectory boards;
    boards.addNetwork({"a\thttps://s.2ch.net/a/", "b\tHTTPS://s.2ch.net/b/", "c\thttp://s.2ch.net/c/"});
    const struct {
        const char* folder;
        const char* url;
    } cases[] = {
        {"s.2ch.net/a", "https://s.2ch.net/test/read.cgi/a"},
        {"s.2ch.net/b", "https://s.2ch.net/test/read.cgi/b"},
        {"s.2ch.net/c", "http://s.2ch.net/test/read.cgi/c"},
        {"s.2ch.net/unlisted", "http://s.2ch.net/test/read.cgi/unlisted"},
        // A log kept under an earlier spelling of the server finds its board.
        {"S.2ch.net:443/a", "https://s.2ch.net/test/read.cgi/a"},
        {"S.2ch.net:80/c", "http://s.2ch.net/test/read.cgi/c"},
        // The board's folder in other letter case is another board; a
        // folder that is more than a host and port is no listed board's.
        {"s.2ch.net/A", "http://s.2ch.net/test/read.cgi/A"},
        {"u@s.2ch.net:80/c", "http://u@s.2ch.net:80/test/read.cgi/c"},
        {"s.2ch.net:443/unlisted", "https://s.2ch.net/test/read.cgi/unlisted"},
        {"s.2ch.net:8080/a", "http://s.2ch.net:8080/test/read.cgi/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(boards.lookup(c.folder).url, c.url);
    }
    EXPECT_EQ(boards.lookup("S.2ch.net:443/a").name, "a");
    EXPECT_EQ(boards.lookup("s.2ch.net:8080/a").name, "");
    EXPECT_EQ(boards.lookup("s.2ch.net/A").name, "");
    EXPECT_EQ(boards.lookup("u@s.2ch.net:80/c").name, "");
}

TEST(PlainFinder, NeverStartsInsideATwoByteCharacter)
{
    // 表 is 95 5C (second byte "\\"), ア 83 41 ("A"), ヂ 83 61 ("a").
    const struct {
        const char* hay;
        const char* needle;
        bool ignoreCase;
        size_t from;
        size_t expected;
    } cases[] = {
        {"表表\\", "\\", false, 0, 4},
        {"表表\\", "表", false, 1, 2},
        {"アA", "A", false, 0, 2},
        {"ヂa", "a", false, 0, 2},
        {"ヂア a", "A", true, 0, 5},
        {"ヂア A", "a", true, 0, 5},
        {"ヂア", "a", true, 0, std::string::npos},
        {"ＡアＢ", "ｂ", true, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hay) + " / " + c.needle);
        const PlainFinder f(sj(c.needle), c.ignoreCase);
        EXPECT_EQ(f.find(f.foldCase(sj(c.hay)), c.from), c.expected);
    }
}

// The character starts are decided from the bytes just before a candidate;
// on texts full of traps (runs of bytes that can be first or second bytes,
// lone first bytes, 0x7F, half-width kana, line feeds) every answer is the
// one a walk from the text's start gives.
TEST(PlainFinder, AgreesWithAWalkFromTheStartOnTrickyBytes)
{
    const unsigned char palette[] = {0x41, 0x61, 0x5C, 0x83, 0x81, 0x82, 0x95, 0xE0,
                                     0xFC, 0xFD, 0x7F, 0x0A, 0xB1, 0x20, 0x40, 0x9F};
    auto walkFind = [](const std::string& hay, const std::string& needle, size_t from) {
        auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
        auto trail = [](unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; };
        for (size_t i = 0; i < hay.size();) {
            if (i >= from && hay.compare(i, needle.size(), needle) == 0)
                return i;
            const auto c = static_cast<unsigned char>(hay[i]);
            i += lead(c) && i + 1 < hay.size() && trail(static_cast<unsigned char>(hay[i + 1])) ? 2 : 1;
        }
        return std::string::npos;
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string hay(rng() % (round % 10 == 0 ? 2000 : 40), '\0');
        for (char& c : hay)
            c = static_cast<char>(palette[rng() % (round % 3 == 0 ? 4 : std::size(palette))]);
        std::string needle(1 + rng() % 3, '\0');
        for (char& c : needle)
            c = static_cast<char>(palette[rng() % std::size(palette)]);
        const size_t from = hay.empty() ? 0 : rng() % (hay.size() / 4 + 1);
        const PlainFinder f(needle, false);
        ASSERT_EQ(f.find(hay, from), walkFind(hay, needle, from)) << "round " << round;
        // Case ignored: both ways of folding find what the walk finds in the
        // text folded character by character.
        const PlainFinder g(needle, true);
        const size_t expected = walkFind(g.foldCase(hay), g.foldCase(needle), 0);
        ASSERT_EQ(g.find(g.foldCase(hay)), expected) << "round " << round;
        std::string probe;
        PlainFinder::foldBytes(hay, probe);
        ASSERT_EQ(g.findInRaw(hay, g.byteProbe() ? probe : g.foldCase(hay)), expected) << "round " << round;
    }
}

TEST(PlainFinder, ALongLineOfCandidatesIsWalkedToTheRealMatch)
{
    // Every second byte of the line is "A" (the second byte of ア); the one
    // real "A" stands at the end, then a post with the text in its body.
    std::string line;
    for (int i = 0; i < 200000; ++i)
        line += sj("ア");
    const std::string log = sj("名無し<><>2024<>") + line + "A" + sj("<>長い行\n名無し<><>2024<>xAx<>\n");
    TempDir dir;
    const std::string rel = "h.example/b/1000000000.dat";
    ensureFolder(dir.path() + "h.example/b");
    ASSERT_TRUE(writeFileAtomic(dir.path() + rel, log));
    BoardDirectory boards;
    for (bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase);
        const PlainFinder f("A", ignoreCase);
        std::vector<FoundPost> rows;
        std::string error;
        EXPECT_EQ(searchLogFile(dir.path(), rel, &f, nullptr, boards, rows, error), 0);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].number, 1);
        EXPECT_EQ(rows[1].number, 2);
        // Told to stop, the same log ends inside its first line with nothing.
        std::atomic<bool> stop{true};
        rows.clear();
        EXPECT_EQ(searchLogFile(dir.path(), rel, &f, nullptr, boards, rows, error, &stop), 1);
        EXPECT_TRUE(rows.empty());
    }
}

}  // namespace
