// The name of the program that loaded the driver. Linux has no module-file
// notion like the original platform: we take the process's short name, and tests
// may set a name of their own to exercise the caller rules.
#pragma once

#include <string>

// The calling program's name as the platform gives it (may be empty).
std::string callingProgramName();

// Tests only: make callingProgramName() answer `name` (nullptr restores the
// platform's answer).
void setCallingProgramNameForTesting(const char* name);
