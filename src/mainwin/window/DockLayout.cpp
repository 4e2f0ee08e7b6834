/*
 * Saves, restores and builds the arrangement of the dock panes, and keeps their proportions while
 * the window changes size. Loading and the default layout both arrange the docks first and then
 * pass shares to DockShares::setShare, which applies them at once. Later windowResized applies
 * them again, and after startTracking the event filter renews them from the panes' real sizes. The
 * field size_ links the two: a pane's resize is recorded while the window still has the size last
 * applied.
 */
#include "mainwin/window/DockLayout.h"

#include <QByteArray>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>

#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"

namespace {

constexpr int kDefaultTreeWidth = 205;
constexpr int kDefaultListHeight = 191;

// The value of key in section [Dock]; false when it is not there.
bool dockValue(const StringList& lines, const std::string& key, std::string& out)
{
    bool inSection = false;
    for (const std::string& raw : lines.lines()) {
        std::string line = raw;
        // Trailing blanks are dropped before the comparison, so a header written as "[Dock] "
        // still opens the section.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[Dock]";
            continue;
        }
        // The "=" is part of the comparison, so key "State" does not match a line "State2=...".
        // Case counts, and the first match wins.
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0) {
            out = line.substr(key.size() + 1);
            return true;
        }
    }
    return false;
}

// "width,height" with both above 0.
bool parseSize(const std::string& text, QSize& out)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    try {
        std::size_t used = 0;
        const int w = std::stoi(text.substr(0, comma), &used);
        // stoi stops quietly at the first character that is no digit, so the used length is
        // checked: "800,600" passes with 3 of 3 characters on both sides, "80x,600" fails with 2
        // of 3. Empty or overflowing numbers throw and end in the catch.
        if (used != comma) return false;
        const std::string rest = text.substr(comma + 1);
        const int h = std::stoi(rest, &used);
        if (used != rest.size() || w <= 0 || h <= 0) return false;
        out = QSize(w, h);
        return true;
    } catch (...) {
        return false;
    }
}

std::string sizeText(QSize size) { return std::to_string(size.width()) + "," + std::to_string(size.height()); }

// The window's panes: its dock widgets with a name.
QList<QDockWidget*> namedPanes(QMainWindow* window)
{
    QList<QDockWidget*> out;
    // Panes are stored under their object names, so a nameless dock could not be found again.
    for (QDockWidget* dock : window->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dock->objectName().isEmpty()) out << dock;
    return out;
}

}  // namespace

bool loadDockLayout(QMainWindow* window, const std::string& path, DockShares* shares)
{
    StringList lines;
    if (!lines.loadFromFile(path))
        return false;
    std::string version, state;
    if (!dockValue(lines, "Version", version) || version != std::to_string(kDockLayoutVersion) ||
        !dockValue(lines, "State", state) || state.empty())
        return false;
    // Damaged base64 is refused as a whole; the default decoding would skip bad characters and
    // yield a wrong state.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(state),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    // The docks must be in their areas before the shares are set, because setShare applies them at
    // once and apply looks at area and visibility.
    if (!window->restoreState(*decoded, kDockLayoutVersion))
        return false;
    std::string text;
    QSize saved, pane;
    // The sizes are optional: without them the layout still counts as restored. A window saved at
    // 1000,800 with a pane of 250,400 gives the shares 0.25 and 0.5.
    if (shares && dockValue(lines, "Window", text) && parseSize(text, saved)) {
        for (QDockWidget* dock : namedPanes(window)) {
            if (dockValue(lines, dock->objectName().toStdString(), text) && parseSize(text, pane))
                shares->setShare(dock, double(pane.width()) / saved.width(), double(pane.height()) / saved.height());
        }
    }
    return true;
}

bool saveDockLayout(QMainWindow* window, const std::string& path)
{
    const QByteArray state = window->saveState(kDockLayoutVersion).toBase64();
    std::string text = "[Dock]\r\nVersion=" + std::to_string(kDockLayoutVersion) + "\r\nState=" +
                       state.toStdString() + "\r\nWindow=" + sizeText(window->size()) + "\r\n";
    // isVisibleTo asks whether the pane would show with its window, so a layout saved while the
    // window itself is hidden still lists its panes.
    for (QDockWidget* dock : namedPanes(window))
        if (dock->isVisibleTo(window) && !dock->isFloating())
            text += dock->objectName().toStdString() + "=" + sizeText(dock->size()) + "\r\n";
    return writeFileAtomic(path, text);
}

void buildDefaultDockLayout(QMainWindow* window, QDockWidget* frmA, QDockWidget* frmB, QDockWidget* frmC,
                            QDockWidget* frmD, DockShares* shares)
{
    // Every pane is taken out first, so the result does not depend on the arrangement before.
    // removeDockWidget also hides the pane, hence the show() calls below.
    for (QDockWidget* d : {frmA, frmB, frmC, frmD}) {
        window->removeDockWidget(d);
        d->setFloating(false);
    }
    window->addDockWidget(Qt::LeftDockWidgetArea, frmA);
    window->addDockWidget(Qt::RightDockWidgetArea, frmB);
    // splitDockWidget puts the second pane below the first, which must already be docked.
    window->splitDockWidget(frmB, frmC, Qt::Vertical);
    window->addDockWidget(Qt::LeftDockWidgetArea, frmD);
    window->splitDockWidget(frmA, frmD, Qt::Vertical);
    for (QDockWidget* d : {frmA, frmB, frmC})
        d->show();
    frmD->hide();
    window->resizeDocks({frmA}, {kDefaultTreeWidth}, Qt::Horizontal);
    window->resizeDocks({frmB}, {kDefaultListHeight}, Qt::Vertical);
    // The same as shares of the window at its default size, so that they
    // hold through the sizes the window passes while it is first shown.
    if (shares) {
        // 205 / 750 is about 0.273, so a window 1500 wide gives this pane 410 pixels. The -1
        // leaves the share of the other direction as it is.
        shares->setShare(frmA, kDefaultTreeWidth / 750.0, -1);
        shares->setShare(frmB, -1, kDefaultListHeight / 550.0);
    }
}

DockShares::DockShares(QMainWindow* window, QDockWidget* viewer, std::initializer_list<QDockWidget*> panes)
    : QObject(window), window_(window), viewer_(viewer) {
    for (QDockWidget* dock : panes) {
        if (!dock) continue;
        panes_.push_back(Pane{dock});
        dock->installEventFilter(this);
    }
}

void DockShares::setShare(QDockWidget* dock, double width, double height) {
    for (Pane& p : panes_) {
        if (p.dock != dock) continue;
        if (width >= 0) p.width = width;
        if (height >= 0) p.height = height;
    }
    // An invalid size differs from any real one in both directions, so apply sets widths and
    // heights even though the window has not changed.
    size_ = QSize();
    apply();
}

void DockShares::startTracking() {
    // Shares given before are applied once more: sizes set while the window
    // was still being shown may not have held. Their panes keep the shares
    // as given; the others take theirs from how they are now.
    tracking_ = true;
    size_ = QSize();
    apply();
    for (Pane& p : panes_)
        if (p.width < 0 && p.height < 0 && p.dock->isVisible() && !p.dock->isFloating()) record(p);
}

void DockShares::record(Pane& p) {
    // Shares are fractions of size_, so nothing can be recorded before apply has filled it in.
    if (size_.width() <= 0 || size_.height() <= 0) return;
    p.width = double(p.dock->width()) / size_.width();
    p.height = double(p.dock->height()) / size_.height();
}

bool DockShares::eventFilter(QObject* watched, QEvent* e) {
    // While the window itself is changing size, its size no longer equals size_, and the panes'
    // resizes that follow from it must not replace their shares.
    if (tracking_ && e->type() == QEvent::Resize && window_->size() == size_) {
        for (Pane& p : panes_)
            if (p.dock == watched && !p.dock->isFloating()) record(p);
    }
    return QObject::eventFilter(watched, e);
}

void DockShares::windowResized() {
    if (window_->size() != size_) apply();
}

void DockShares::apply() {
    // The former size tells which direction changed; a window that grew only in width leaves the
    // pane heights alone.
    const QSize old = size_;
    size_ = window_->size();
    const bool viewerDocked = viewer_ && viewer_->isVisible() && !viewer_->isFloating();
    const Qt::DockWidgetArea viewerArea = viewerDocked ? window_->dockWidgetArea(viewer_) : Qt::NoDockWidgetArea;
    QList<QDockWidget*> wide, tall;
    QList<int> widths, heights;
    int wideNow = 0, wideWanted = 0, tallNow = 0, tallWanted = 0;
    QList<Qt::DockWidgetArea> wideAreas;
    for (const Pane& p : panes_) {
        QDockWidget* dock = p.dock;
        if (!dock->isVisible() || dock->isFloating()) continue;
        const Qt::DockWidgetArea area = window_->dockWidgetArea(dock);
        bool byHeight = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
        bool besideViewer = false;
        if (area == viewerArea) {
            // Beside the viewer in one area: stacked above or below it keeps
            // its height, side by side its width.
            const QRect mine = dock->geometry(), viewer = viewer_->geometry();
            // Overlapping horizontal ranges mean stacked. A pane at x 0 to 199 beside a viewer
            // starting at 205 fails the second test (205 < 199) and is treated by width.
            byHeight = mine.left() < viewer.right() && viewer.left() < mine.right();
            besideViewer = byHeight;
        }
        if (byHeight && p.height >= 0 && old.height() != size_.height()) {
            // A share of 0.25 in a window 800 high asks for 200 pixels; the lower bound of 1 keeps
            // a tiny share from asking for 0.
            const int wanted = std::max(1, qRound(p.height * size_.height()));
            tall << dock;
            heights << wanted;
            if (besideViewer) tallNow += dock->height(), tallWanted += wanted;
        } else if (!byHeight && p.width >= 0 && old.width() != size_.width()) {
            const int wanted = std::max(1, qRound(p.width * size_.width()));
            wide << dock;
            widths << wanted;
            // Panes stacked in one area share one width.
            if (!wideAreas.contains(area)) wideAreas << area, wideNow += dock->width(), wideWanted += wanted;
        }
    }
    // The viewer is named too, with what is left to it: without it the
    // window would share the change between all areas again.
    if (viewerDocked && !wide.isEmpty()) {
        wide << viewer_;
        // The viewer pays for what the panes gain: one area going from 200 to 300 takes a viewer
        // of 600 to 500.
        widths << std::max(1, viewer_->width() + wideNow - wideWanted);
    }
    // Height is exchanged with the viewer by the panes stacked with it; those in the top or bottom
    // area do not enter these sums.
    if (viewerDocked && tallNow > 0) {
        tall << viewer_;
        heights << std::max(1, viewer_->height() + tallNow - tallWanted);
    }
    if (!wide.isEmpty()) window_->resizeDocks(wide, widths, Qt::Horizontal);
    if (!tall.isEmpty()) window_->resizeDocks(tall, heights, Qt::Vertical);
}
