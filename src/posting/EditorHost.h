#pragma once
// What the compose window needs of the main window, which lies above it: the
// main window registers an implementation. Without one the window still
// edits, saves and sends; the requests below then say in the status bar
// that they are not available.
#include <string>

class TCh2Thread;

class EditorHost {
public:
    virtual ~EditorHost() = default;
    // Runs one of the main window's commands by name ("ActCtrlConf"); a
    // command that is not built says so in the status bar itself.
    virtual void runMainCommand(const std::string& name) = 0;
    // Brings the thread viewer's tab of thread to the front (false when the
    // thread has no tab).
    virtual bool activateThreadTab(TCh2Thread* thread) = 0;
    // The drafts changed: refill the drafts list and show its tab.
    virtual void draftsChanged() = 0;
};

// Not owned; nullptr unregisters. Main thread only.
void setEditorHost(EditorHost* host);
EditorHost* editorHost();
