/*
 * Lets tests open the settings dialog without a main window and see afterwards what it asked for.
 * The fixture points Cfg and the secret store at temporary folders, installs a message box host
 * that answers by itself, and hands the dialog a fake window host. What the dialog asks of that
 * host ends up in calls, marks or the command list, which a test then reads. Keys travel between
 * dialog and host as small codes that index one growing list. The global hooks and settings set up
 * before a test are reset after it.
 */
#pragma once
// A fresh data root for the settings dialog, with a window host that records
// what Apply asks of the window and keeps a small command list with keys.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/SettingsDialogHost.h"
#include "dialogs/TDlgConf.h"
#include "dialogs/search/FindHost.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace dialogstest {

struct Boxes : MessageBoxHost {
    std::vector<std::string> texts;  // Shift_JIS
    int answer = idOk;
    int messageBox(const std::string&, const std::string& text, int buttons) override {
        texts.push_back(text);
        // A box with only an OK button gets idOk whatever answer holds, so setting answer steers
        // only the boxes that offer a choice.
        return buttons == mbOk ? idOk : answer;
    }
    void messageWindow(const std::string& text) override { texts.push_back(text); }
};

// Key codes are positions in keys counted from 1, with 0 for no key. Entries are only appended by
// the methods here, so a code handed out earlier keeps its meaning.
struct FakeHost : SettingsDialogHost {
    struct Cmd {
        std::string name, category, caption;
        uint16_t key = 0;
        uint16_t defaultKey = 0;
        bool separator = false;
    };
    std::vector<Cmd> cmds;
    std::vector<QKeySequence> keys;  // key code n is keys[n - 1]
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, bool>> marks;
    bool menuShown = true;
    int trayMode = -2;
    int saves = 0;

    // Codes are given out in the order of these calls: Ctrl+R becomes 1 and Ctrl+W becomes 2,
    // while an empty key text gives 0. Each command's starting key is also its default, so only
    // the two with a key have one to go back to.
    FakeHost() {
        auto add = [this](const char* name, const char* cat, const char* cap, const char* key, bool sep = false) {
            Cmd c{name, sj(cat), sj(cap), keyOf(QKeySequence(QString::fromLatin1(key))), 0, sep};
            c.defaultKey = c.key;
            cmds.push_back(c);
        };
        add("ActCtrlRoundAll", "コントロール(&C)", "全てのお気に入りを更新チェック(&R)", "Ctrl+R");
        add("Action1", "コントロール(&C)", "|", "", true);
        add("ActThreadBack", "スレッド(&T)", "戻る(&1)", "");
        add("ActThreadForward", "スレッド(&T)", "進む(&2)", "");
        add("ActThreadPageClose", "スレッド(&T)", "アクティブなタブを閉じる(&W)", "Ctrl+W");
        add("ActBbmOpenBoard", "お気に入り板", "板を開く(&O)", "");
        add("ActRSSRefreshAll", "RSS(&R)", "全てのRSSを更新チェック(&R)", "");
        add("ActRSSRefresh", "RSS(&R)", "更新(&R)", "");  // the last entry: never listed
    }
    // The pointer leads into cmds and is good only until an entry is added or removed.
    Cmd* find(const std::string& name) {
        for (auto& c : cmds)
            if (c.name == name) return &c;
        return nullptr;
    }

    bool menuBarVisible() const override { return menuShown; }
    int hintWindowColor() const override { return Cfg.Frm_C.HintBack_Cl; }
    void setTrayMenuEnabled(bool on) override { calls.push_back(on ? "trayMenuOn" : "trayMenuOff"); }
    void emptyBookmarkTrees() override { calls.push_back("emptyBookmarks"); }
    void runCommand(const std::string& name) override { calls.push_back("run " + name); }
    void playSound(const std::string& path) override { calls.push_back("sound " + path); }
    // Unlike most apply calls this one also keeps the state, so menuBarVisible answers with the
    // new value afterwards.
    void applyMenuBar(bool show) override {
        menuShown = show;
        calls.push_back("menu");
    }
    void applyBusyAnimation(const std::string&) override { calls.push_back("animation"); }
    void applyPaneA() override { calls.push_back("paneA"); }
    void applyPaneB() override { calls.push_back("paneB"); }
    void applyPaneCToolBar() override { calls.push_back("paneC"); }
    void applySkin() override { calls.push_back("skin"); }
    void applyPopup() override { calls.push_back("popup"); }
    void setCommandChecked(const std::string& name, bool on) override { marks.emplace_back(name, on); }
    void applyLogin(TCh2Net&) override { calls.push_back("login"); }
    void applyPaneD() override { calls.push_back("paneD"); }
    void applyTray(int mode) override {
        trayMode = mode;
        calls.push_back("tray");
    }
    std::vector<SettingsCommand> commands() const override {
        std::vector<SettingsCommand> out;
        // Comparing i + 1 leaves out the last entry and also holds for an empty list, where size()
        // - 1 would wrap around. The eight commands above give seven.
        for (size_t i = 0; i + 1 < cmds.size(); ++i)
            out.push_back({cmds[i].name, cmds[i].category, cmds[i].caption, -1, cmds[i].key, cmds[i].separator});
        return out;
    }
    uint16_t commandKey(const std::string& name) const override {
        for (auto& c : cmds)
            if (c.name == name) return c.key;
        return 0;
    }
    void setCommandKey(const std::string& name, uint16_t key) override {
        if (Cmd* c = find(name)) c->key = key;
    }
    // Works in two passes, since the clashes show only once every default is back. If
    // ActThreadBack was given code 1, ActCtrlRoundAll gets 1 back first; ActThreadBack, having no
    // default, then drops to 0 and is returned as lost. A key that clashes with no default stays.
    std::vector<SettingsCommand> loadDefaultKeys() override {
        std::vector<SettingsCommand> lost;
        for (auto& c : cmds)
            if (c.defaultKey) c.key = c.defaultKey;
        // A command without a default key loses one that a default gives another.
        for (auto& c : cmds) {
            if (c.defaultKey || !c.key) continue;
            for (auto& other : cmds)
                if (other.defaultKey == c.key) {
                    // Recorded before the key is cleared, so the caller still learns which key was
                    // lost.
                    lost.push_back({c.name, c.category, c.caption, -1, c.key, c.separator});
                    c.key = 0;
                    break;
                }
        }
        return lost;
    }
    // What else in the window holds a key, by the key's text (UTF-8 words).
    std::map<std::string, std::string> holders;
    // A test must fill holders under the text that QKeySequence::toString gives, such as "Ctrl+R".
    // The stored words are turned into Shift_JIS on the way out.
    std::string keyHolder(uint16_t key) const override {
        const auto it = holders.find(keyText(key));
        return it == holders.end() ? std::string() : utf8ToSjis(it->second);
    }
    bool saveKeys() override {
        ++saves;
        return true;
    }
    std::string keyText(uint16_t key) const override {
        return key == 0 || key > keys.size() ? std::string() : keys[key - 1].toString().toStdString();
    }
    // Returns the code of a sequence already known, otherwise appends it and returns the new size:
    // with two keys stored, a third gets 3. The interface makes this const although it may add to
    // the list, hence the cast.
    uint16_t keyOf(const QKeySequence& k) const override {
        if (k.isEmpty()) return 0;
        auto& list = const_cast<std::vector<QKeySequence>&>(keys);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == k) return static_cast<uint16_t>(i + 1);
        list.push_back(k);
        return static_cast<uint16_t>(list.size());
    }
    QKeySequence keySequenceOf(uint16_t key) const override {
        return key == 0 || key > keys.size() ? QKeySequence() : keys[key - 1];
    }
    // Searches the whole list, so it also finds the last entry that commands() omits. When the
    // name is unknown, out is left untouched.
    bool findGestureCommand(const std::string& name, SettingsCommand& out) const override {
        for (auto& c : cmds)
            if (c.name == name) {
                out = {c.name, c.category, c.caption, -1, c.key, c.separator};
                return true;
            }
        return false;
    }
};

class DlgConfTest : public ::testing::Test {
protected:
    testsupport::TempDir root;
    testsupport::TempDir secrets;  // outside the data root, as the keyring would be
    FakeHost host;
    Boxes boxes;

    void SetUp() override {
        setenv("ZAVEL2_SECRETS", "file", 1);
        // Reset first, so that it cannot undo the paths assigned below. The folder names are
        // appended without a separator, so root.path() has to end in "/".
        resetSettings();
        Cfg.ExePath = root.path();
        Cfg.ConfPath = root.path() + "conf/";
        Cfg.LogPath = root.path() + "log/";
        Cfg.SkinPath = root.path() + "skin/";
        for (const std::string& f : {Cfg.ConfPath, Cfg.LogPath, Cfg.SkinPath}) std::filesystem::create_directories(f);
        SecretStore::setFallbackFolder(secrets.path());
        setMessageBoxHost(&boxes);
    }
    void TearDown() override {
        // The hook points at a member of this fixture, so it must be cleared before the fixture is
        // destroyed.
        setMessageBoxHost(nullptr);
        SecretStore::setFallbackFolder("");
        resetSettings();
    }
    // A negative page picks the constructor without a page argument, leaving the choice to the
    // dialog. FormShow is called directly, without showing the window. The dialog is given a
    // pointer to host, so it should be destroyed before the fixture.
    std::unique_ptr<TDlgConf> open(int page = -1) {
        auto d = page >= 0 ? std::make_unique<TDlgConf>(nullptr, &host, page) : std::make_unique<TDlgConf>(nullptr, &host);
        d->FormShow();
        return d;
    }
};

// A search window's host with an empty board list and thread list.
struct NoFindHost : FindHost {
    bool threadListIsBoard() const override { return true; }
    int threadListRowCount() const override { return 0; }
    std::string threadListTitle(int) const override { return {}; }
    void threadListKeepRows(const std::vector<bool>&) override {}
    void threadListSelectRow(int) override {}
    int boardTreeNodeCount() const override { return 0; }
    std::string boardTreeNodeText(int) const override { return {}; }
    void boardTreeSelectNode(int) override {}
    // Results are dropped and not recorded, so a test cannot read found posts back from this host.
    void beginSearchResults() override {}
    void addSearchResults(const std::vector<FoundPost>&) override {}
    void endSearchResults() override {}
};

}  // namespace dialogstest
