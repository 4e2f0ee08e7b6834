#pragma once
// What the post menu, the ID menu and the selection menu of the thread view
// do to a thread: the texts they copy or quote, the back references they
// list, and the hide records they write. The hide commands write the record
// atomically and show the thread again at once, its stored posts rendered
// anew, so the change is on screen when they return.
//
// While the thread's display worker runs, the hide commands write nothing:
// a rendering on the main thread must not overlap the worker's, and the
// worker would not pick the change up. They then say so in the status bar.
#include <string>
#include <vector>

class TCh2Thread;

// The later posts whose anchors (ranges included) name post n.
std::vector<int> BackReferences(TCh2Thread& thread, int n);

// The address of post n: the thread's read address cut after its last "/",
// then n.
std::string PostAddress(const TCh2Thread& thread, int n);
// The thread's title, CR LF, and the address of post n.
std::string PostTitleAndAddress(const TCh2Thread& thread, int n);

// The quote of post n for the compose window's reply pane: its plain text,
// every line prefixed with "> ", lines joined by "\n". Empty for a post that
// is not stored.
std::string PostQuote(TCh2Thread& thread, int n);

// Where a hide command shows the thread: the hidden post itself, or for a
// transparent hide the post before it (post 2 for post 1).
int HideJumpTarget(int n, int kind);

// Hides post n by kind (ZavelNormal, ZavelWeak, ZavelTransparent) in the
// thread's .idx and shows the thread again. False when refused or not saved.
bool HidePost(TCh2Thread& thread, int n, int kind);
// Hides every stored post whose date text or ID holds id.
bool HideIdPosts(TCh2Thread& thread, const std::string& id, int kind);
// Adds a rule hiding id's posts in every thread to zavel.lst and shows the
// thread again at its last post of that ID.
bool AddIdRule(TCh2Thread& thread, const std::string& id, int kind);

// The numbers of the stored posts whose date text or ID holds id, each
// followed by ","; when no stored line holds id at all and it reads
// "//.../", the search runs again without the final "/".
std::string IdPostNumbers(TCh2Thread& thread, std::string id);

// An item whose feature is not built yet says so in the status bar:
// "「what」はまだ使えません。" (what in UTF-8, as the menus name it).
void ShowNotReady(const char* what);
