#pragma once
// The outside tools of the tools menu, registered in Tools.ini of the
// configuration folder: sections "Tool0", "Tool1", ... with Title ("-" makes
// a separator; empty or missing ends the list), FileName, ExecDir, Option
// and Style.
class QAction;
class QMenu;

// Rebuilds the tool items of mnuGear: every item after mnuGearSep is removed,
// then one item per tool is appended in section order. Each item takes the
// icon of its FileName the first time the menu opens afterwards (files of
// one kind share one icon). A click runs the tool whose section number is
// the item's position after mnuGearSep. A missing Tools.ini gives no tool
// items.
void LoadToolsMenu(QMenu* mnuGear, QAction* mnuGearSep);

// Starts tool k of Tools.ini: FileName with Option split into arguments
// (quotes group, nothing else is interpreted; no shell runs) in the working
// folder ExecDir. A document or folder is opened with the desktop's handler.
// Style (the window show command) has no meaning here. False when the
// section has no title or nothing could be started; what did not start is
// said in the status bar.
bool RunTool(int k);
