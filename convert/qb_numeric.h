// QuickBase number texts: fitting a numeric, percent or reference value to an
// application's character buffer, the percent x100 rule of PERCENTTIMES100. The
// record cache and write-back use them.
#pragma once

#include <string>
#include <string_view>

// False (out empty) when text holds "#" (read as NULL). Otherwise true with out
// viewing the whole text: no stored fraction digit is dropped (the scale is the
// field's display, not its storage). When the integer digits cannot fit a
// buffer of bufferLength bytes, *code (if given) becomes 1011 (22003); else 0.
bool formatStringForNumeric(std::string_view& out, std::string_view text, long bufferLength, long scale,
                            int* code = nullptr);
// Multiplies a number text by 100 in place.
void moveDecimalTwoPlacesToTheRight(std::string& text);
