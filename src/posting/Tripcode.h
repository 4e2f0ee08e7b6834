#pragma once
// Tripcodes: the short text a board shows after a name written as
// name + "#" + key, derived from the key as the boards' servers do. Used by
// the compose window's preview; the key itself is what goes to the server.
#include <cstddef>
#include <string_view>

// The tripcode of key (Shift_JIS bytes, the text after the name's mark):
// - a key of fewer than 12 bytes: the last `digits` characters (8, 9 or 10)
//   of the 13-character DES crypt result, the salt from its second and
//   third characters;
// - 12 bytes or more: the first 12 characters of the base64 of the key's
//   SHA-1, "+" made "."; but a key beginning with "#" followed by 16
//   hexadecimal digits and at most 2 salt characters (of "./0-9A-Za-z") is
//   the raw form: DES of those 8 bytes with that salt ("." padding), the
//   last `digits` characters; any other long key beginning with "#" or "$"
//   gives "???", as the servers reserve those.
// The returned text lives in a buffer of the calling thread and stays valid
// until that thread's next call; copy it at once. An empty key (a name that
// ends in a bare mark) has a tripcode too, as the servers give one. When
// crypt refuses, the result is the empty text.
const char* get_2ch_trip(const char* key, int digits);

// Where the key's mark stands in a name (Shift_JIS): the first "#" or
// full-width "＃" (0x81 0x94), read character by character so that a trail
// byte never counts; npos when there is none. The mark is 1 byte for "#",
// 2 for "＃".
size_t FindTripMark(std::string_view name);
