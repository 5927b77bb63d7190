// The emulator's fault kinds as write tests inject them: each with the text
// its diagnostic shows and whether the service still carried the request out.
#pragma once

#include <string>

namespace qdbtest {

struct FaultKind {
    const char* name;
    const char* fault;  // the fault's JSON members, without its action
    const char* shows;  // in the diagnostic
    bool ran;           // the service carried the request out

    // The fault as injected on `action`.
    std::string on(const std::string& action) const {
        return std::string("{") + fault + R"(,"action":")" + action + "\"}";
    }
};

// clang-format off
inline const FaultKind FAULT_KINDS[] = {
    {"errcode", R"("kind":"errcode","code":84,"text":"Database error")", "Database error", false},
    {"header", R"("kind":"header","code":84,"text":"Database error")", "Database error", false},
    {"status", R"("kind":"status","status":503)", "[HTTP]", false},
    {"truncate", R"("kind":"truncate","bytes":20)", "[Tolvex]", true},
    {"malformed", R"("kind":"malformed")", "[Tolvex]", true},
    {"drop", R"("kind":"drop","count":2)", "[HTTP]", false},
};
// clang-format on

}  // namespace qdbtest
