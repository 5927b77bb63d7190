// Checks on the table of internal codes: each number and each name once.
#include "base/internal_codes.h"

#include <string_view>

namespace {

struct CodeRow {
    int code;
    std::string_view name;
    std::string_view text;
};

#define TLVX_CODE_ROW(name, code, severity, meaning, action) CodeRow{code, #name, meaning},
constexpr CodeRow kRows[] = {TLVX_INTERNAL_CODES(TLVX_CODE_ROW)};
#undef TLVX_CODE_ROW

constexpr bool eachOnce() {
    for (const CodeRow& a : kRows)
        for (const CodeRow& b : kRows)
            if (&a != &b && (a.code == b.code || a.name == b.name)) return false;
    return true;
}
static_assert(eachOnce(), "an internal code or name is in the table twice");

}  // namespace
