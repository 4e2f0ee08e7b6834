#pragma once
// Colours between the program's form (an int 0x00BBGGRR, red in the low
// byte) and HTML notation "#RRGGBB".
#include <string>
#include <string_view>

// "#RRGGBB" in capital hexadecimal digits: 255 gives "#FF0000".
std::string ColorToHtml(int color);

// "#RRGGBB" (the "#" optional) to a colour: "#FF0000" gives 255. Every "#"
// is dropped; characters 5-6, 3-4 and 1-2 of the rest are joined (a piece
// beyond the end is empty) and read as hexadecimal. Text that does not form
// a hexadecimal number gives def.
int HtmlToColor(std::string_view text, int def);
