// LIKE push-down: a pattern sent to the service as equals, contains or starts
// with (or a negation) must select exactly the values the driver's own LIKE
// matcher selects; patterns it cannot say exactly stay with the driver.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "odbc/handles.h"
#include "sql/plan/like_pushdown.h"
#include "sql/exec/text_match.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string lower(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return text;
}

// The service's text comparison: without regard to case.
bool serviceSelects(opQDB op, const std::string& operand, const std::string& value) {
    const std::string v = lower(value), t = lower(operand);
    switch (op) {
    case opQDB::EQ: return v == t;
    case opQDB::NE: return v != t;
    case opQDB::CT: return v.find(t) != std::string::npos;
    case opQDB::XCT: return v.find(t) == std::string::npos;
    case opQDB::SW: return v.compare(0, t.size(), t) == 0;
    case opQDB::XSW: return v.compare(0, t.size(), t) != 0;
    default: return false;
    }
}

// Text of a small alphabet, so that patterns and values meet.
std::string pick(FuzzedDataProvider& input, size_t most) {
    static const char letters[] = {'a', 'B', 'b', '%', '_', '\\', ' '};
    std::string out;
    const size_t n = input.ConsumeIntegralInRange<size_t>(0, most);
    for (size_t i = 0; i < n && input.remaining_bytes() > 0; ++i) out += input.PickValueInArray(letters);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ENV env;
    static DBC dbc(&env);
    FuzzedDataProvider input(data, size);
    const bool negated = input.ConsumeBool();
    const std::string pattern = pick(input, 10);
    STMT stmt(&dbc);
    opQDB op = negated ? opQDB::XCT : opQDB::CT;
    std::string operand = pattern;
    getLikePattern(&stmt, op, operand);
    if (op == opQDB::NONE) return 0;
    // An empty contains restricts nothing: the driver filters alone.
    if ((op == opQDB::CT || op == opQDB::XCT) && operand.empty()) return 0;
    while (input.remaining_bytes() > 0) {
        const std::string value = pick(input, 8);
        const bool like = likeMatch(value, pattern);
        FUZZ_CHECK(serviceSelects(op, operand, value) == (negated ? !like : like));
    }
    return 0;
}
