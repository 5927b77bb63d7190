// QuickBase number texts: fitting a numeric, percent or reference value to an
// application's character buffer, the percent x100 rule of PERCENTTIMES100, and
// the DURATION setting's unit. The record cache, write-back and connect use them.
#pragma once

#include <string>

struct DBC;

// False (out empty) when text holds "#" (read as NULL). Otherwise true with out =
// text, its fraction cut to scale digits. When the integer digits cannot fit a
// buffer of bufferLength bytes, *code (if given) becomes 1011 (22003); else 0.
bool formatStringForNumeric(std::string& out, const std::string& text, long bufferLength, long scale,
                            int* code = nullptr);
// Multiplies a number text by 100 in place.
void moveDecimalTwoPlacesToTheRight(std::string& text);
// DURATION value to the connection's durationUnitMs and durationSuffix.
void setDurationUnit(std::string value, DBC* connection);
