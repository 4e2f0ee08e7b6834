#pragma once
// The start-up work that waits until the main window is on screen: the
// command line, the update check, the board-list check, the tabs of the last
// run and the first page. The main window's start-up queues it; it runs as
// one call on the main thread once the event loop reaches it (no thread of
// its own: all of it must run on the main thread anyway).
#include <functional>
#include <string>

class QObject;
class TCh2Object;

class TDownLoad {
public:
    // Queues runStartup to run on the main thread: for a shown window, right
    // after its first paint (or after a short fallback when it is never
    // painted); otherwise after the events already waiting. context: the
    // call is dropped when it is gone by then.
    static void Start(QObject* context, std::function<void()> runStartup);
    // The fallback for a shown window that is never painted, in ms.
    static constexpr int kNoPaintFallbackMs = 2000;
};

// Lines a loaded main board list needs to count as present.
inline constexpr int kMinBoardListLines = 20;

// True when the main network's board list is missing: no board.txt in its
// folder, or fewer than kMinBoardListLines lines loaded (category and board
// lines alike). Also true without the main network.
bool mainBoardListMissing(const TCh2Object& root);
