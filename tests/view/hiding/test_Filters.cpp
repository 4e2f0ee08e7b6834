// Which posts the hiding records, chains and extraction hide.
#include "ViewFixture.h"

using namespace viewtest;

namespace {

// Builds short threads from made-up dat lines and compares the state of every post, in thread
// order, with the expected one. A test sets the rule lines, makes the thread, with index lines
// where it needs them, adjusts Cfg and then asks statesOf, which answers by the settings in force
// at that call, so one thread can be asked again after a change. The states are the hiding kinds 0
// to 2, and -1 for a post that stays visible. Several tests set two sources of hiding against each
// other to fix which one wins.
constexpr int kShown = -1, kNormal = 0, kWeak = 1, kTransparent = 2;

std::string post(const std::string& name, const std::string& body, const std::string& mail = "",
                 const std::string& id = "ID:Abcd1234")
{
    return datLine(name, mail, "2024/01/02 10:00:00 " + id, body, "");
}

class FiltersTest : public ViewFixture {};

TEST_F(FiltersTest, LastCountingRuleDecides)
{
    // A rule is word, field and kind, parted by tabs. Post 1 meets both rules and takes kind 2
    // from the later one; post 2 meets only the first and gets kind 0.
    setRules({"a\t0\t0", "b\t3\t2"});
    TCh2Thread* t = makeThread({post("a", "b here"), post("a", "nothing"), post("x", "b only")});
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kTransparent, kNormal, kTransparent}));
    EXPECT_TRUE(t->AnyRuleMatched);
    // Two rules made four matches here, so a rule is counted once however many posts it hits.
    EXPECT_EQ(t->MatchedRules.count(), 2);
}

TEST_F(FiltersTest, RuleLooksOnlyInItsField)
{
    // Name rule; the word stands in the body, the mail and the ID of the others.
    setRules({"kw\t0\t0", "Zz99\t2\t1", "sage\t1\t2"});
    TCh2Thread* t = makeThread({post("n", "kw in body"), post("n", "x", "kw"), post("kw-name", "x"),
                                post("n", "x", "", "ID:Zz99abcd"), post("n", "Zz99 in body"), post("n", "x", "sage")});
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kShown, kNormal, kWeak, kShown, kTransparent}));
}

TEST_F(FiltersTest, MalformedRulesNeverHideAndNeverStop)
{
    // The first five lines fail in turn by a kind that is no number, a field outside 0 to 3,
    // missing parts, an empty word and a kind above 2. The sixth has spaces around its kind and
    // still counts.
    setRules({"a\t0\tx", "a\t7\t0", "a", "\t0\t0", "a\t0\t9", "a\t0\t 1 "});
    TCh2Thread* t = makeThread({post("a", "b")});
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kWeak}));  // only the last line is a rule
}

TEST_F(FiltersTest, IndexLinesNormalBeforeWeakBeforeTransparent)
{
    // Index lines go by a post's position, not its name: the eighth post is named "10" and stays
    // visible despite "10=zavel". Post 7 has two lines and ends up normal, although its
    // transparent line comes first.
    TCh2Thread* t = makeThread({post("1", "x"), post("2", "x"), post("3", "x"), post("4", "x"), post("5", "x"),
                                post("6", "x"), post("7", "x"), post("10", "x")},
                               {"Mark=0", "7=zavelEX", "7=zavel", "2=zavelSE", "3=zavelEX", "10=zavel", "Thumbnail=1"});
    // Post 1 is not touched by the line of post 10; post 8 is listed nowhere.
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kWeak, kTransparent, kShown, kShown, kShown, kNormal, kShown}));
    // Commas stand at both ends too, so a search for ",1," cannot hit ",10,". Numbers keep the
    // order of the index lines, and post 7 is in two lists.
    EXPECT_EQ(t->HiddenPostList[0], ",7,10,");
    EXPECT_EQ(t->HiddenPostList[1], ",2,");
    EXPECT_EQ(t->HiddenPostList[2], ",7,3,");
}

TEST_F(FiltersTest, RulesComeBeforeIndexLines)
{
    setRules({"gone\t3\t2"});
    // The index lines alone would give kinds 0 and 1; both posts show the rule's kind 2 instead.
    TCh2Thread* t = makeThread({post("a", "x"), post("b", "gone"), post("c", "gone")}, {"2=zavel", "3=zavelSE"});
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kTransparent, kTransparent}));
}

TEST_F(FiltersTest, NoZavelHidesNothingButExtractionWorks)
{
    setRules({"a\t0\t0"});
    TCh2Thread* t = makeThread({post("a", "x"), post("b", "x")}, {"2=zavel"});
    Cfg.Zavel.NoZavel = true;
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kShown}));
    Cfg.ExtractMode = 0;
    // Extraction hides what it does not pick, and does so transparently: post 2 is listed and
    // stays, post 1 goes.
    Cfg.ExtractResList = std::string(",2,");
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kTransparent, kShown}));
}

// One set of chain settings with the states expected for the seven posts. With type 0 a chained
// post takes over the kind of the post it anchors; types 1 to 3 force normal, weak or transparent,
// which is the type less one.
struct ChainCase {
    const char* name;
    int level, type;
    bool ranges;
    std::vector<int> states;
};

class ChainTest : public ViewFixture, public ::testing::WithParamInterface<ChainCase> {};

// Post 1 hidden by a rule, 2 anchors 1, 3 anchors 2, 4 anchors a later post
// and itself, 5 anchors the range 1-2, 6 is hidden transparently, 7 anchors 6.
TEST_P(ChainTest, ChainsFollowTheSettings)
{
    const ChainCase& c = GetParam();
    setRules({"bad\t0\t0", "clear\t0\t2"});
    Cfg.Zavel.ZavelChain = true;
    Cfg.Zavel.ChainLevel = c.level;
    Cfg.Zavel.ZavelTypeChain = c.type;
    Cfg.Zavel.RangeAnchor = c.ranges;
    TCh2Thread* t = makeThread({post("bad", "first"), post("n", "&gt;&gt;1 yes"), post("n", "&gt;&gt;2 too"),
                                post("n", "&gt;&gt;5 &gt;&gt;4"), post("n", "&gt;&gt;1-2"), post("clear", "x"),
                                post("n", "<a href=\"../test/read.cgi/news/1/6\">&gt;&gt;6</a>")});
    EXPECT_EQ(statesOf(*t), c.states);
}

// Level 1 reaches post 2 but not post 3, which is two steps from post 1. Post 4 stays visible even
// in RangesCount, where the later post 5 it anchors is hidden. The type changes only the chained
// posts 2 and 7; posts 1 and 6 keep the kind of their rules.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChainTest,
    ::testing::Values(
        ChainCase{"LevelOne", 1, 0, false, {kNormal, kNormal, kShown, kShown, kShown, kTransparent, kTransparent}},
        ChainCase{"LevelTwo", 2, 0, false, {kNormal, kNormal, kNormal, kShown, kShown, kTransparent, kTransparent}},
        ChainCase{"RangesCount", 1, 0, true, {kNormal, kNormal, kShown, kShown, kNormal, kTransparent, kTransparent}},
        ChainCase{"TypeNormal", 1, 1, false, {kNormal, kNormal, kShown, kShown, kShown, kTransparent, kNormal}},
        ChainCase{"TypeWeak", 1, 2, false, {kNormal, kWeak, kShown, kShown, kShown, kTransparent, kWeak}},
        ChainCase{"TypeTransparent", 1, 3, false,
                  {kNormal, kTransparent, kShown, kShown, kShown, kTransparent, kTransparent}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiltersTest, ShorterChainReplacesTheLongerOne)
{
    setRules({"bad\t0\t0", "clear\t0\t2"});
    Cfg.Zavel.ZavelChain = true;
    Cfg.Zavel.ChainLevel = 3;
    // Post 4 can be reached through post 2 in two steps as normal, or through post 3 in one step
    // as transparent. The one-step chain wins although its anchor is written second.
    TCh2Thread* t = makeThread({post("bad", "x"), post("n", "&gt;&gt;1"), post("clear", "x"), post("n", "&gt;&gt;2 &gt;&gt;3")});
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kNormal, kNormal, kTransparent, kTransparent}));
    std::vector<std::string> entries4;
    // Searching from position 0 makes this a prefix test. Gathering all entries of post 4 shows
    // that the longer chain's entry was replaced, not joined by a second one.
    for (const auto& e : t->ChainList.lines())
        if (e.rfind("4=", 0) == 0) entries4.push_back(e);
    EXPECT_EQ(entries4, (std::vector<std::string>{"4=zavelEX=1=3"}));
    EXPECT_EQ(t->ChainList.indexOf("2=zavel=1=1"), 1);
}

TEST_F(FiltersTest, ExtractionModes)
{
    TCh2Thread* t = makeThread({post("Alice", "hello", "sage"), post(" </b>Bob<b>", "world", "age"),
                                post("carol", "HELLO again")});
    Cfg.ExtractMode = 0;
    Cfg.ExtractResList = std::string(",1,3,");
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kTransparent, kShown}));

    // The list is emptied so that only the name and mail conditions decide. In mode 1 one of them
    // is enough: post 1 stays for its mail, post 2 for its name.
    Cfg.ExtractResList = std::string();
    Cfg.ExtractMode = 1;
    Cfg.ExtractName = std::string("bob");  // lower-cased by the dialog; the name's <b> tags do not count
    Cfg.ExtractMail = std::string("sage");
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kShown, kTransparent}));

    Cfg.ExtractMode = 0;
    Cfg.ExtractName = std::string();
    Cfg.ExtractMail = std::string();
    Cfg.ExtractText = std::string("hello");
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kTransparent, kShown}));
    Cfg.ExtractCaseSensitive = true;
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kShown, kTransparent, kTransparent}));
}

TEST_F(FiltersTest, ExtractionLeavesHiddenPostsOut)
{
    setRules({"Alice\t0\t0"});
    TCh2Thread* t = makeThread({post("Alice", "a"), post("Bob", "b")}, {"2=zavelSE"});
    // Post 1 contains the wanted text, yet its rule keeps it out. Both posts turn transparent
    // instead of showing their own kinds, 0 and 1.
    Cfg.ExtractMode = 1;
    Cfg.ExtractText = std::string("a");
    EXPECT_EQ(statesOf(*t), (std::vector<int>{kTransparent, kTransparent}));
}

TEST_F(FiltersTest, RuleListChangedSincePreparingIsNotMisapplied)
{
    setRules({"a\t0\t0"});
    TCh2Thread* t = makeThread({post("a", "x")});
    const RenderSettings settings = renderSettingsSnapshot();
    // Preparing and applying are called separately here so that the rules can change in between.
    // The post would meet the old rule by its name and the new one by its body, but neither may
    // hide it.
    LoadFilters(*t, t->DatLines, settings, *refreshRenderContext());
    // The list changes under the pass: the same position now holds another rule.
    setRules({"x\t3\t2"});
    DatFields f;
    ParseDatLine(t->DatLines[0], 0, 4, "", f);
    EXPECT_EQ(ApplyFilters(*t, t->DatLines[0], 1, f.name, f.mail, f.rawDate, f.message, settings,
                           *refreshRenderContext()),
              kShown);
}

}  // namespace
