// Opening the settings dialog on each page with default settings: the
// dialog is made, its key and gesture lists filled from the whole command
// catalogue, every page filled from the settings and the dialog shown and
// laid out. The aim is under 150 ms per opening.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <filesystem>

#include "dialogs/SettingsDialogHost.h"
#include "dialogs/TDlgConf.h"
#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/ShortCutCode.h"
#include "platform/files/SecretStore.h"
#include "platform/text/Sjis.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/settings/GestureFile.h"
#include "shared/settings/Settings.h"

namespace {

// The window's side as the real one answers it, without a window.
struct CatalogueHost : SettingsDialogHost {
    bool menuBarVisible() const override { return true; }
    int hintWindowColor() const override { return Cfg.Frm_C.HintBack_Cl; }
    // The calls that would change the main window do nothing, so an opening costs only the
    // dialog's own work.
    void setTrayMenuEnabled(bool) override {}
    void emptyBookmarkTrees() override {}
    void runCommand(const std::string&) override {}
    void playSound(const std::string&) override {}
    void applyMenuBar(bool) override {}
    void applyBusyAnimation(const std::string&) override {}
    void applyPaneA() override {}
    void applyPaneB() override {}
    void applyPaneCToolBar() override {}
    void applySkin() override {}
    void applyPopup() override {}
    void setCommandChecked(const std::string&, bool) override {}
    void applyLogin(TCh2Net&) override {}
    void applyPaneD() override {}
    void applyTray(int) override {}
    std::vector<SettingsCommand> commands() const override {
        std::vector<SettingsCommand> out;
        const auto list = mainCommandCatalogue();
        // Leaves out the last catalogue entry. Written as i + 1 < size() the test is also false
        // for an empty list, where size() - 1 would wrap around to a huge number.
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            const CommandEntry& e = list[i];
            out.push_back({std::string(e.name), utf8ToSjis(e.category), utf8ToSjis(e.caption), e.imageIndex,
                           defaultShortCut(e), e.isSeparator()});
        }
        return out;
    }
    // No key is kept on this side: setCommandKey drops what it gets and this answers 0 for every
    // command, so one opening cannot affect the next. The default keys reach the dialog through
    // commands().
    uint16_t commandKey(const std::string&) const override { return 0; }
    void setCommandKey(const std::string&, uint16_t) override {}
    std::vector<SettingsCommand> loadDefaultKeys() override { return {}; }
    std::string keyHolder(uint16_t) const override { return {}; }
    bool saveKeys() override { return true; }
    // These three use the program's real conversions, so the cost of turning key codes into text
    // and back is part of the measurement.
    std::string keyText(uint16_t key) const override { return shortCutToText(key); }
    uint16_t keyOf(const QKeySequence& k) const override { return keySequenceToShortCut(k); }
    QKeySequence keySequenceOf(uint16_t key) const override { return shortCutToKeySequence(key); }
    // Searches the whole catalogue, including the last entry that commands() leaves out. When the
    // name is unknown, out stays untouched and the result is false.
    bool findGestureCommand(const std::string& name, SettingsCommand& out) const override {
        const auto list = mainCommandCatalogue();
        const int i = findCommandEntry(list, name);
        if (i < 0) return false;
        const CommandEntry& e = list[static_cast<size_t>(i)];
        out = {name, utf8ToSjis(e.category), utf8ToSjis(e.caption), e.imageIndex, 0, false};
        return true;
    }
};

void BM_OpenSettingsDialog(benchmark::State& state) {
    QTemporaryDir root;
    resetSettings();
    Cfg.ConfPath = root.path().toStdString() + "/conf/";
    Cfg.LogPath = root.path().toStdString() + "/log/";
    Cfg.SkinPath = root.path().toStdString() + "/skin/";
    // The folders are made before the first dialog opens, so every page finds its paths present.
    for (const std::string& f : {Cfg.ConfPath, Cfg.LogPath, Cfg.SkinPath}) std::filesystem::create_directories(f);
    SecretStore::setFallbackFolder(root.path().toStdString() + "/secrets/");
    Cfg.GestureList = DefaultGestureLines();
    CatalogueHost host;
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The dialog lives for one iteration, so making and destroying it are both timed. The host
        // is declared outside the loop and outlives each dialog that points to it.
        TDlgConf dialog(nullptr, &host, page);
        dialog.show();  // fills every page
        // Showing a widget only queues part of its layout and painting; handling the events here
        // brings that work into the measured time.
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.currentPage());
        dialog.ButCanselClick();
    }
    // This setting outlives the function, but the folder it names is deleted with root, so it is
    // replaced before root goes.
    SecretStore::setFallbackFolder("");
}

}  // namespace

int main(int argc, char** argv) {
    benchsupport::prepareOffscreenBrowser();
    QApplication app(argc, argv);
    // Registered at run time, one run for each page. DenseRange includes both ends, hence the - 1.
    // Real time is used so that waiting counts as well as processor time.
    benchmark::RegisterBenchmark("BM_OpenSettingsDialog", BM_OpenSettingsDialog)
        ->DenseRange(0, TDlgConf::kPageCount - 1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    // Initialize removes the flags it knows from argv, so whatever is left is unrecognized and
    // ends the program with 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
