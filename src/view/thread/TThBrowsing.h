#pragma once
// The rendering timing test: a thread opened with Alt held writes the text
// of test.dat in the data folder, unchanged and in one piece, into its tab's
// document in place of the thread, and the status bar's second pane shows
// how many milliseconds the document took to accept it. Nothing is fetched
// and the thread's own posts are not shown.
//
// The worker only keeps the clock; the document is written on the main
// thread, which waits until the browser has taken the text.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/Worker.h"

class Browser;
class ThreadBrowserTab;

class TThBrowsing : public Worker {
public:
    // Reads test.dat from path. With a tab and clear set, the tab's document
    // is emptied first; otherwise the text goes after what it shows.
    TThBrowsing(std::shared_ptr<ThreadBrowserTab> tab, const std::string& path, bool clear);
    ~TThBrowsing() override;

    // test.dat was read.
    bool loaded() const { return loaded_; }
    // Milliseconds the last run took (set before the status bar shows it).
    int64_t elapsedMs() const { return elapsed_; }

    // The test's file in the data folder.
    static std::string testFilePath();

protected:
    void execute() override;

private:
    void WriteTestDocument();
    void SetStatus(const std::string& text, int pane, bool refresh, int progress);

    std::shared_ptr<ThreadBrowserTab> tab_;
    std::string text_;
    bool loaded_ = false;
    int64_t elapsed_ = 0;
};
