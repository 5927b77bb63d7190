// The calling program's name on Linux: the process's short name, which glibc
// keeps from argv[0]. Tests can pin another name to exercise the caller rules.
#include "qdb/calling_program.h"

#include <errno.h>

#include <optional>

namespace {
std::optional<std::string>& testName() {
    static std::optional<std::string> name;
    return name;
}
}  // namespace

std::string callingProgramName() {
    if (testName()) return *testName();
    const char* name = program_invocation_short_name;
    return name ? std::string(name) : std::string();
}

void setCallingProgramNameForTesting(const char* name) {
    if (name) testName() = std::string(name);
    else
        testName().reset();
}
