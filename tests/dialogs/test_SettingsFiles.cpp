// The toolkit-free pieces of the settings dialog: conversions, Proxy.txt.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/ProxyListFile.h"
#include "dialogs/SettingsConversions.h"
#include "dialogs/SystemProxy.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

namespace sc = settingsconv;

// Cells 1, 3, 4 and 2 stand for items 0 to 3 and survive the round trip. A cell outside that set,
// such as 7 or 0, becomes item 0 and is stored back as 1, so the trip does not keep it.
TEST(SettingsConversions, AlignmentBothWays) {
    struct Row {
        int cell, item, storedBack;
    };
    for (const Row r : {Row{1, 0, 1}, Row{3, 1, 3}, Row{4, 2, 4}, Row{2, 3, 2}, Row{7, 0, 1}, Row{0, 0, 1}}) {
        EXPECT_EQ(sc::alignToItem(r.cell), r.item) << r.cell;
        EXPECT_EQ(sc::itemToAlign(r.item), r.storedBack) << r.cell;
    }
}

// The sign of the cell carries the direction and its size the item: -3 is item 3 reversed. -40 is
// held to item 11 but stays reversed, and 0 leaves the reverse choice disabled.
TEST(SettingsConversions, SortBothWays) {
    struct Row {
        int cell, item;
        bool reverse, enabled;
    };
    for (const Row r : {Row{0, 0, false, false}, Row{-3, 3, true, true}, Row{5, 5, false, true}, Row{-40, 11, true, true}}) {
        const auto c = sc::sortToChoice(r.cell);
        EXPECT_EQ(c.item, r.item) << r.cell;
        EXPECT_EQ(c.reverse, r.reverse) << r.cell;
        EXPECT_EQ(c.reverseEnabled, r.enabled) << r.cell;
    }
    EXPECT_EQ(sc::choiceToSort(3, true), -3);
    EXPECT_EQ(sc::choiceToSort(3, false), 3);
}

TEST(SettingsConversions, TextsAndNumbers) {
    struct Ext {
        const char* in;
        const char* out;
    };
    // Outer blanks go, letters become lower case and a closing semicolon is added if absent. Blank
    // input gives the default list, but a lone semicolon is not blank and stays.
    for (const Ext e : {Ext{" .JPG;.Png ", ".jpg;.png;"}, Ext{"", ".jpg;.jpeg;.gif;.png;"}, Ext{"  ", ".jpg;.jpeg;.gif;.png;"},
                        Ext{";", ";"}, Ext{".gif;", ".gif;"}})
        EXPECT_EQ(sc::normaliseImageExt(e.in), e.out) << e.in;
    struct Port {
        const char* in;
        int value;
        bool number;
    };
    for (const Port p : {Port{"8080", 8080, true}, Port{"80a", 0, false}, Port{"", 0, false}, Port{"70000", 0, false},
                         Port{"-1", 0, false}}) {
        // Starts as true, so a false afterwards must have been set by the call.
        bool number = true;
        EXPECT_EQ(sc::proxyPortOf(p.in, number), p.value) << p.in;
        EXPECT_EQ(number, p.number) << p.in;
    }
    EXPECT_EQ(sc::mobilePortOf(" 587 "), 587);
    EXPECT_EQ(sc::mobilePortOf("abc"), 25);
    // 1300000 / 1024 is 1269.5, and a further division by 1000 gives 1.27; dividing by 1024 twice
    // would give 1.24.
    EXPECT_EQ(sc::logSizeText(1300000), "1.27MB");
    EXPECT_EQ(sc::logSizeText(0), "0.00MB");
}

TEST(ProxyListFile, OldPasswordsMoveToTheSecretStoreOnce) {
    testsupport::TempDir dir, secrets;
    setenv("ZAVEL2_SECRETS", "file", 1);
    SecretStore::setFallbackFolder(secrets.path());
    const std::string path = dir.file("Proxy.txt");
    // The first line is kept apart as firstLine, so three lines make two entries.
    testsupport::writeFile(path, utf8ToSjis("<使用しない>\r\nh,80,u,pw,extra\r\nbare\r\n"));
    ProxyList list;
    ASSERT_TRUE(loadProxyList(path, list));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].password, "pw");
    EXPECT_EQ(list.entries[1].server, "bare");
    EXPECT_EQ(list.entries[1].port, "");
    // Loading has rewritten the file: the password field is empty, the fifth field is gone and the
    // bare server is padded to four fields.
    EXPECT_EQ(testsupport::readFile(path), utf8ToSjis("<使用しない>\r\nh,80,u,\r\nbare,,,\r\n"));
    ProxyList again;
    ASSERT_TRUE(loadProxyList(path, again));
    // The file no longer holds the password, so this value can only come from the secret store.
    EXPECT_EQ(again.entries[0].password, "pw");
    again.entries.erase(again.entries.begin());
    ASSERT_TRUE(saveProxyList(path, again));
    std::string gone;
    // Saving without the entry also removed its secret. The name is built here with an empty
    // password, so the lookup rests on server, port and user.
    EXPECT_FALSE(SecretStore::load(proxySecretName(ProxyEntry{"h", "80", "u", ""}), gone));
    ProxyList none;
    // A missing file counts as a successful load, with the default first line and no entries.
    ASSERT_TRUE(loadProxyList(dir.file("missing.txt"), none));
    EXPECT_EQ(none.firstLine, utf8ToSjis("<使用しない>"));
    EXPECT_TRUE(none.entries.empty());
    SecretStore::setFallbackFolder("");
}

TEST(SystemProxy, ServerOfAProxyVariable) {
    // Scheme, user, password and trailing slash are cut off; a port is kept if given and not made
    // up if absent.
    EXPECT_EQ(proxyServerOfUrl("http://user:pw@proxy.example:3128/"), "proxy.example:3128");
    EXPECT_EQ(proxyServerOfUrl("proxy.example"), "proxy.example");
    EXPECT_EQ(proxyServerOfUrl("https://proxy.example:8443"), "proxy.example:8443");
}
