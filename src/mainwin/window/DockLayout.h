#pragma once
// Dock.ini: the layout of the main window's panes and tool bars.
//
//   [Dock]
//   Version=1
//   State=<the window's saved state, base64>
//   Window=<width>,<height>        the window's size when it was saved
//   <pane>=<width>,<height>        each docked pane shown then, by object name
//
// A missing file, another version or a state the window cannot restore
// leaves the layout to buildDefaultDockLayout.
//
// The state alone does not bring the panes back at their sizes: the window
// is restored at its normal size and only then maximised, and the room it
// gains goes to every pane. So the panes' sizes become their shares of the
// window saved with them, which hold through the sizes the window passes
// while it is shown, and give each pane its own size again once the window
// is back at the size it was left at.
#include <QObject>
#include <QSize>

#include <initializer_list>
#include <string>
#include <vector>

class QDockWidget;
class QMainWindow;

inline constexpr int kDockLayoutVersion = 1;

class DockShares;

// Restores the layout from path, and with shares the panes' shares from the
// sizes saved with it. False when nothing was restored.
bool loadDockLayout(QMainWindow* window, const std::string& path, DockShares* shares = nullptr);
// Writes the window's layout to path (atomically). False when it was not written.
bool saveDockLayout(QMainWindow* window, const std::string& path);

// The built-in layout: the board tree on the left, 205 pixels wide; to its
// right the thread lists on top, 191 pixels high, with the thread viewer
// below them; the favourite boards below the board tree, shown only when
// the settings say so. With shares, the two sizes become the panes' shares.
void buildDefaultDockLayout(QMainWindow* window, QDockWidget* frmA, QDockWidget* frmB, QDockWidget* frmC,
                            QDockWidget* frmD, DockShares* shares = nullptr);

// When the window grows or shrinks, every docked pane but the viewer keeps
// its share of the window and the viewer takes the rest; left to itself the
// window hands a wider window's room to the panes about evenly, so a board
// tree could end up half as wide as the screen. Until startTracking() (the
// window is on screen with its first size) the panes get the shares given
// by setShare; from then on a pane's share is taken whenever it changes size
// while the window keeps its own (the user moved a separator).
// windowResized() is called from the window's resize handler.
class DockShares : public QObject {
public:
    DockShares(QMainWindow* window, QDockWidget* viewer, std::initializer_list<QDockWidget*> panes);
    // Shares of the window's width and height; below 0 leaves one alone.
    void setShare(QDockWidget* dock, double width, double height);
    void startTracking();
    void windowResized();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Pane {
        QDockWidget* dock;
        double width = -1;
        double height = -1;
    };
    void record(Pane& pane);
    void apply();
    QMainWindow* window_;
    QDockWidget* viewer_;
    std::vector<Pane> panes_;
    QSize size_;  // the window's size the shares were last applied to
    bool tracking_ = false;
};
