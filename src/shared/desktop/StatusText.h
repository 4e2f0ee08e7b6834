#pragma once
// The one way to write the main window's status bar: five text panes and the
// progress gauge. Workers fill a StatusData and have the main thread pass it
// to SetStatusText through a synchronised call.
#include <string>
#include <string_view>

// Pane indexes of the status bar.
enum StatusPane : int {
    StatusPaneMain = 0,   // progress and result messages
    StatusPaneMouse = 1,
    StatusPaneSub1 = 2,   // a transfer's percentage
    StatusPaneSub2 = 3,
    StatusPaneSub3 = 4,
};

// A worker's status record.
struct StatusData {
    int pane = 0;
    int progress = 0;
    std::string text;  // Shift_JIS
    bool refresh = false;
};

// Sets pane's text (0-4; any other index changes no pane), unless text is
// exactly "-", which leaves every pane as it is. The gauge then takes the
// colour of Cfg.GaugeColor and the given progress, whatever the text. With
// refresh the status bar repaints before the call returns. Main thread only;
// does nothing to the panes when no status bar is registered.
void SetStatusText(const std::string& text, int pane, int progress, bool refresh);
void SetStatusText(const StatusData& status);

// What the pointer rests on, told in the main pane: a link's address, a
// menu item's or a tool button's hint; or the address of the row a list's
// current row names (a board in the board tree). It stands over the last
// message said there (SetStatusText on pane 0) for as long as the pointer
// rests on what it is about, or the row stays current; when it ends, the
// pane shows that message again, so that a result (「新着レスはありません」,
// a fetch's failure) is never lost by moving the pointer or the keys. A
// message said while a hint stands shows at once and stays when the hint
// ends. owner is whoever tells where the pointer is (the thread pane, the
// main window's hints, a list); it ends only the hint it put there itself,
// however often it says that the pointer rests on nothing. The empty hint
// ends the owner's hint. Main thread only.
void ShowPointerHint(const void* owner, const std::string& text);
void ClearPointerHint(const void* owner);

// Work the reader waits on, told in the main pane while it runs
// (「削除中...」, 「新バージョンをチェック中」): like a hint it is no result, and
// EndStatusWork gives the last message back, unless a message was said
// since (the work's own result, which stays). With refresh the status bar
// repaints at once, for work that holds the main thread. Main thread only.
void ShowStatusWork(const std::string& text, bool refresh);
void EndStatusWork();

// Gauge colours of a transfer (0x00BBGGRR): a gzip body, any other body.
constexpr int GaugeColorGzip = 6974207;
constexpr int GaugeColorPlain = 16761177;
// A transfer's body begins: Cfg.GaugeColor takes the colour that its
// Content-Encoding calls for. The next SetStatusText shows it.
void setGaugeColorFor(std::string_view contentEncoding);

// A feature that is not built yet says so in the main pane, "「name」はまだ
// 使えません。" (name in UTF-8), rather than a command seeming to have run.
void SayNotBuiltYet(std::string_view utf8Name);
