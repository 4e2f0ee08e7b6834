/*
 * Checks a list of text lines that can carry an object pointer each: splitting, loading, saving,
 * sorting, searching and name=value access. Text comes in through setText or a load, is split at
 * CR, LF or CR LF, and is saved with CR LF after each line. forEachLine walks the same text
 * without building a list, so two tests hold its result against the list's. The file tests write
 * to temporary folders, and the real samples are only read.
 */
#include "platform/files/StringList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::linesOf;
using testsupport::TempDir;

TEST(StringList, SplitsAtEveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // A CR directly followed by LF is one end; any other CR or LF is an end by itself. So a, CR,
    // CR, LF, b gives a, an empty line and b. An end that closes the text opens no further line,
    // so "a\nb\n" is two lines, not three.
    const Case cases[] = {
        {"empty", "", {}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf", "a\nb\n", {"a", "b"}},
        {"lone cr", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"no final end", "a\r\nb", {"a", "b"}},
        {"blank lines kept", "\r\n\r\na\r\n\r\n", {"", "", "a", ""}},
        {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
        {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
        // 0x5C and 0x0A are never line ends here; only CR and LF bytes split.
        {"sjis bytes", "\x95\x5C\x8E\xA6\r\n\x83\x41", {"\x95\x5C\x8E\xA6", "\x83\x41"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(c.text), c.lines) << c.name;
        // The walk without copies sees the same lines.
        std::vector<std::string> walked;
        forEachLine(c.text, [&](std::string_view line) { walked.emplace_back(line); });
        EXPECT_EQ(walked, c.lines) << c.name;
    }
}

// On texts full of line ends of every kind the walk and the list agree.
TEST(StringList, TheLineWalkAgreesWithTheListOnAnyText) {
    // Two of the five bytes are line ends, so pairs and runs of them come up often. The array has
    // no closing zero, so sizeof is exactly 5.
    const char palette[] = {'\r', '\n', 'a', '\x83', 'M'};
    unsigned seed = 11;
    for (int round = 0; round < 5000; ++round) {
        seed = seed * 1103515245u + 12345u;
        // The seed is fixed and unsigned arithmetic wraps, so each run sees the same texts: with
        // 32 bits, 11 becomes 3548745448, which gives a first text of 6 bytes. Lengths run from 0
        // to 39. Higher bits are taken because the low bits of such a generator repeat quickly.
        std::string text((seed >> 8) % 40, '\0');
        for (char& c : text) {
            seed = seed * 1103515245u + 12345u;
            c = palette[(seed >> 16) % sizeof palette];
        }
        StringList list;
        list.setText(text);
        std::vector<std::string> walked;
        forEachLine(text, [&](std::string_view line) { walked.emplace_back(line); });
        ASSERT_EQ(walked, list.lines()) << "round " << round;
    }
}

TEST(StringList, SaveWritesCrLfAndRoundTrips) {
    TempDir dir;
    const std::string path = dir.file("list.txt");
    // The two LFs in a row make index 4 empty, and the last line counts though nothing ends it, so
    // six lines come in. The save then ends that one too.
    testsupport::writeFile(path, "one\ntwo\rthree\r\n\x95\x5C\x8E\xA6\n\nlast");
    StringList l;
    ASSERT_TRUE(l.loadFromFile(path));
    ASSERT_EQ(l.count(), 6);
    EXPECT_EQ(l[3], "\x95\x5C\x8E\xA6");
    EXPECT_EQ(l[4], "");
    ASSERT_TRUE(l.saveToFile(path));
    EXPECT_EQ(testsupport::readFile(path), "one\r\ntwo\r\nthree\r\n\x95\x5C\x8E\xA6\r\n\r\nlast\r\n");

    StringList again;
    ASSERT_TRUE(again.loadFromFile(path));
    EXPECT_EQ(again.lines(), l.lines());
}

TEST(StringList, LoadOfMissingFileFailsAndEmpties) {
    TempDir dir;
    StringList l;
    l.add("stale");
    EXPECT_FALSE(l.loadFromFile(dir.file("none.txt")));
    EXPECT_EQ(l.count(), 0);
    // On Linux a folder can be opened for reading and fails only when read, so checking the open
    // alone would not be enough.
    EXPECT_FALSE(l.loadFromFile(dir.path()));  // a folder is not a file
}

TEST(StringList, SaveReportsFailure) {
    TempDir dir;
    StringList l;
    l.add("x");
    EXPECT_FALSE(l.saveToFile(dir.file("no/such/folder/list.txt")));
    EXPECT_FALSE(l.saveToFile(dir.path()));
}

TEST(StringList, ObjectsFollowTheirLines) {
    int a = 0, b = 0, c = 0;
    StringList l;
    l.addObject("c", &c);
    l.addObject("a", &a);
    l.addObject("b", &b);
    l.sort();
    EXPECT_EQ(l.lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(l.object(0), &a);
    EXPECT_EQ(l.object(2), &c);

    // The line is taken out and put back at index 2 while the others close up, unlike exchange,
    // which touches two lines only.
    l.move(0, 2);  // b c a
    EXPECT_EQ(l[2], "a");
    EXPECT_EQ(l.object(2), &a);
    l.exchange(0, 1);  // c b a
    EXPECT_EQ(l[0], "c");
    EXPECT_EQ(l.object(0), &c);
    // Now c, new, b, a; after remove(0) it is new, b, a, which the indexes below count on.
    l.insert(1, "new");
    EXPECT_EQ(l.object(1), nullptr);
    EXPECT_EQ(l.object(2), &b);
    l.remove(0);
    EXPECT_EQ(l.object(0), nullptr);
    EXPECT_EQ(l.object(1), &b);
    EXPECT_EQ(l.object(99), nullptr);

    // b is found where it moved; a line without an object is no match for null.
    EXPECT_EQ(l.indexOfObject(&b), 1);
    EXPECT_EQ(l.indexOfObject(&a), 2);
    EXPECT_EQ(l.indexOfObject(&c), -1);  // its line went
    EXPECT_EQ(l.indexOfObject(nullptr), -1);
    // lines() hands out the real vector, so a line can come in without passing through addObject.
    // The search for an object must cope with that.
    l.lines().push_back("added directly");
    EXPECT_EQ(l.indexOfObject(&a), 2);
}

// Lines added as a whole vector come after those there, with no object;
// the lines there keep theirs.
TEST(StringList, LinesAddedWholeComeAfterWithoutObjects) {
    int a = 0, b = 0;
    StringList list;
    list.addLines({"x", "y"});
    list.addObject("z", &a);
    list.addLines({});
    list.addLines({"", "w"});
    list.setObject(4, &b);
    const std::vector<std::string> expected = {"x", "y", "z", "", "w"};
    EXPECT_EQ(list.lines(), expected);
    const std::vector<void*> objects = {nullptr, nullptr, &a, nullptr, &b};
    for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.object(i), objects[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(list.indexOfObject(&a), 2);
}

TEST(StringList, IndexOfIsExactWholeLine) {
    StringList l;
    l.setText("abc\nABC\nab");
    // abc at index 0 differs only in case and is passed over.
    EXPECT_EQ(l.indexOf("ABC"), 1);
    EXPECT_EQ(l.indexOf("a"), -1);
}

TEST(StringList, NameValueLines) {
    StringList l;
    l.setText("Color=red\nsize=10\nnoequals\nempty=\nurl=http://x/?a=b");
    EXPECT_EQ(l.indexOfName("COLOR"), 0);
    EXPECT_EQ(l.indexOfName("noequals"), -1);
    EXPECT_EQ(l.name(1), "size");
    EXPECT_EQ(l.name(2), "");
    // The line is split at its first equals sign, so the later one stays in the value.
    EXPECT_EQ(l.valueFromIndex(4), "http://x/?a=b");
    EXPECT_EQ(l.value("url"), "http://x/?a=b");
    EXPECT_EQ(l.value("empty"), "");
    // value() answers the same for an empty value and a missing name; indexOfName can tell them
    // apart.
    EXPECT_EQ(l.value("missing"), "");

    l.setValue("SIZE", "12");  // replaces the line, with the name as given
    EXPECT_EQ(l[1], "SIZE=12");
    l.setValue("added", "1");
    EXPECT_EQ(l[l.count() - 1], "added=1");
    l.setValue("color", "");  // an empty value removes the line
    EXPECT_EQ(l.indexOfName("color"), -1);
    // Five lines at first, one added, one removed.
    EXPECT_EQ(l.count(), 5);
}

TEST(StringList, RealThreadLogsKeepEveryLine) {
    for (const char* name : {"dat-2chapiproxy-aa-cp932.dat", "dat-twob-crlf-partial.dat"}) {
        const std::string path = testsupport::samplePath(name);
        if (path.empty()) GTEST_SKIP() << "no samples";
        const std::string original = testsupport::readFile(path);
        StringList l;
        ASSERT_TRUE(l.loadFromFile(path)) << name;
        // Every line end is one line; the bytes between them are kept as they are.
        std::string rejoined;
        // Each line gets an LF here, the last one included, so the original is given one below
        // when it lacks it.
        for (const auto& line : l.lines()) rejoined += line + "\n";
        std::string normalised = original;
        for (size_t p; (p = normalised.find("\r\n")) != std::string::npos;) normalised.erase(p, 1);
        for (char& c : normalised)
            if (c == '\r') c = '\n';
        if (!normalised.empty() && normalised.back() != '\n') normalised += '\n';
        EXPECT_EQ(rejoined, normalised) << name;

        TempDir dir;
        ASSERT_TRUE(l.saveToFile(dir.file("copy.dat")));
        StringList again;
        ASSERT_TRUE(again.loadFromFile(dir.file("copy.dat")));
        EXPECT_EQ(again.lines(), l.lines()) << name;
    }
}

TEST(StringList, FirstLinesStopAtTheirCap) {
    TempDir dir;
    const std::string path = dir.file("history.txt");
    struct Case {
        const char* name;
        std::string text;
        int max;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fewer than the cap", "a\r\nb\r\n", 20, {"a", "b"}},
        {"cut at the cap", "a\r\nb\r\nc\r\nd\r\n", 2, {"a", "b"}},
        {"every line end", "a\nb\rc\r\nd", 20, {"a", "b", "c", "d"}},
        {"blank lines kept", "\r\n\r\na", 20, {"", "", "a"}},
        {"empty file", "", 20, {}},
        {"sjis bytes", "\x95\x5C\x8E\xA6\r\n\x83\x41", 20, {"\x95\x5C\x8E\xA6", "\x83\x41"}},
    };
    for (const auto& c : cases) {
        testsupport::writeFile(path, c.text);
        StringList list;
        EXPECT_TRUE(list.loadFirstLinesFromFile(path, c.max)) << c.name;
        EXPECT_EQ(list.lines(), c.lines) << c.name;
    }
    // An empty file, as above, loads with success and no lines; a missing one fails, and what the
    // list held is dropped.
    StringList missing;
    missing.add("old");
    EXPECT_FALSE(missing.loadFirstLinesFromFile(dir.file("none.txt"), 20));
    EXPECT_TRUE(missing.empty());
}

TEST(StringList, FirstLinesOfAHugeFileAreReadAlone) {
    // A history grown to a million lines, or with a line of megabytes: the
    // lines before the cap come back, nothing of the rest is kept.
    TempDir dir;
    const std::string path = dir.file("history.txt");
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "entry" + std::to_string(i) + "\r\n";
    testsupport::writeFile(path, text);
    StringList list;
    ASSERT_TRUE(list.loadFirstLinesFromFile(path, 20));
    ASSERT_EQ(list.count(), 20);
    // Entries count from 0, so the twentieth is entry19.
    EXPECT_EQ(list[19], "entry19");

    testsupport::writeFile(path, "first\r\n" + std::string(10 * 1024 * 1024, 'x') + "\r\nafter\r\n");
    ASSERT_TRUE(list.loadFirstLinesFromFile(path, 20));
    // The second line is 10 MiB long. It and the line after it are left out, yet the load
    // succeeds, so getting fewer lines than the cap does not prove that the file ended there. The
    // 20 lines of the load before are gone too.
    EXPECT_EQ(list.lines(), std::vector<std::string>{"first"});
}
