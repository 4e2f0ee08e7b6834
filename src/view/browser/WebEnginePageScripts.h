#pragma once
// The scripts the browser runs in its page's application world, out of
// reach of the page's own scripts.

// The listeners and the page's own functions (window.__zavel2): links,
// clicks, the reading place and the groups of posts laid out only near
// the view. A function of one argument; %1 is the browser's token.
extern const char kListenerScript[];
// A write into a document cut at its mark; h is the text written.
extern const char kWriteAtMarkScript[];
