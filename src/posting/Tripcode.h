#pragma once
// Tripcodes: the short text a board shows after a name written as
// name + "#" + key, derived from the key with traditional DES crypt. Used by
// the compose window's preview; the key itself is what goes to the server.

// The tripcode of key (Shift_JIS bytes, the text after the name's first "#"):
// the last `digits` characters (8, 9 or 10) of the 13-character crypt result.
// The returned text lives in a buffer of the calling thread and stays valid
// until that thread's next call; copy it at once. An empty key (a name that
// ends in a bare "#") has a tripcode too, as the boards' servers give one.
// When crypt refuses, the result is the empty text.
const char* get_2ch_trip(const char* key, int digits);
