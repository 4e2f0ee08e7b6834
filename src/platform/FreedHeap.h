#pragma once
// Memory this process has freed, handed back to the system.
//
// A long thread passes through the program several times over: its posts'
// text, their UTF-16 form, the scripts that write them into the page and
// the browser engine's messages that carry those, tens of MB for 20,000
// posts, all freed once the page has them; the thread's own posts are
// freed again when its tab closes. The C library keeps memory so freed
// for the process (pieces this large even raise its own bar for giving
// them back), so the program stays that much larger for as long as it
// runs. Called after such a step, not after every small one: it walks the
// whole heap.
void giveBackFreedHeap();
