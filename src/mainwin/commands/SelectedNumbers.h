#pragma once
// What a selection in a thread document names: one post number, a range of
// two, or no number at all (plain text). Full-width characters count as
// their half-width forms, so the full-width digits of "１２３" name post 123.
#include <string>
#include <string_view>

struct SelectedNumbers {
    // The first number was empty (the selection began with no digit).
    bool firstEmpty = true;
    // 0 when the selection names no post; to is never below from.
    int from = 0;
    int to = 0;
};

// The selection's text, blanks already trimmed (Shift_JIS). The first "ID:"
// is dropped; a letter anywhere makes it plain text (from 0). Only the
// first 255 bytes of the half-width form are read.
SelectedNumbers ParseSelectedNumbers(std::string_view selection);

// Full-width ASCII (letters, digits, signs and the ideographic space) as
// half-width; every other character unchanged.
std::string sjisFullWidthAsciiToHalf(std::string_view text);
