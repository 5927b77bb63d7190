// The frame around every scalar function: arguments, the NULL rule, dispatch.
#include "sql/exec/scalar_eval.h"

#include "base/internal_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/bcd.h"
#include "convert/text_to_values.h"
#include "convert/values_to_text.h"
#include "sql/exec/scalar_functions.h"
#include "sql/check/scalar_table.h"

namespace {

// The context of the call being computed on this thread, for putText.
thread_local ScalarContext* computing = nullptr;

// Arguments are evaluated before this scope opens, so a nested call in an argument has put the
// pointer back by then. Saving the outer value keeps the pointer right if a computation itself
// runs another call. Copying is deleted because a second destructor would restore the pointer
// twice.
struct ComputingScope {
    ScalarContext* outer;
    explicit ComputingScope(ScalarContext* cx) : outer(computing) { computing = cx; }
    ~ComputingScope() { computing = outer; }
    ComputingScope(const ComputingScope&) = delete;
    ComputingScope& operator=(const ComputingScope&) = delete;
};

}  // namespace

namespace scalar {

// Two limits apply: the buffer in bytes, less one for the terminator, and the precision in
// characters. The smaller wins, and both cut between characters.
int putText(SQLNODE* call, std::string_view text) {
    const size_t size = ScalarBufferSize(call);
    if (!call->value.text || size == 0) return TLVX_ERR_WRONG_KIND;
    // The call's precision in characters, REPLACE's aside (its buffer is its limit).
    size_t n = characterPrefix(text, size - 1);
    // A negative precision sets no limit. With precision 3 and "añbc" (5 bytes) the walk goes 1,
    // 3, 4, so n is 4 bytes for three characters.
    if (call->scalar.scalarIndex != ROW_REPLACE && call->precision >= 0) {
        size_t end = 0;
        for (int32_t k = 0; k < call->precision && end < n; ++k) end = characterEnd(text, end);
        n = std::min(n, end);
    }
    // A described size does not bound a value: one that would be cut is kept whole.
    if (n < text.size() && computing && computing->wholeTexts) {
        // The value now points into the map's string instead of the call's buffer, so it is valid
        // only while that entry stays in place and unchanged. Nothing is lost, so the result is 0
        // and not the truncation warning.
        std::string& whole = (*computing->wholeTexts)[call];
        whole.assign(text);
        call->value.text = whole.data();
        return 0;
    }
    // The source may overlap the call's own buffer, which memcpy would not allow.
    std::memmove(call->value.text, text.data(), n);
    call->value.text[n] = '\0';
    return n < text.size() ? TLVX_ERR_TRUNCATED : 0;
}

// A NUMERIC argument is refused, since its value is text and not in value.number.
bool wholeNumber(const SQLNODE* arg, int64_t& out) {
    if (arg->valueType != TLVX_INTEGER && arg->valueType != TLVX_DOUBLE) return false;
    const double v = std::trunc(arg->value.number);
    // The test is negated so that NaN, which fails both comparisons, is refused too. It follows
    // the truncation, so 2147483647.9 still passes as 2147483647.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    out = static_cast<int64_t>(v);
    return true;
}

int putDecimal(SQLNODE* call, const std::string& text) {
    // A negative precision counts as 0, which leaves 3 bytes; precision 5 gives 8.
    const size_t size = static_cast<size_t>(std::max<int32_t>(call->precision, 0)) + 3;
    if (!call->value.text) return TLVX_ERR_WRONG_KIND;
    const int rc = BCDNormalize(text.c_str(), static_cast<long>(text.size()), call->value.text,
                                static_cast<long>(size), call->precision, call->scale);
    // Truncation here means dropped fraction digits, which is an accepted result. Other codes
    // leave before the sign of a zero is tidied.
    if (rc && rc != TLVX_ERR_TRUNCATED) return rc;
    BCDFixNegZero(call->value.text, static_cast<long>(size));
    return 0;
}

std::string decimalOfDouble(double value) {
    std::string text = DoubleText(value);
    if (text.find_first_of("eE") != std::string::npos) {
        // The largest double has 309 digits before the point; with sign, point, 15 decimals and
        // terminator that is 327 bytes, so 400 is enough. A tiny value such as 1e-20 becomes all
        // zeros.
        char fixed[400];
        std::snprintf(fixed, sizeof fixed, "%.15f", value);
        text = fixed;
    }
    return text;
}

// A caller cannot tell a failed parse from a real zero. Where that matters, as in promote,
// CharToDouble is called directly and its code checked.
double textAsDouble(const SQLNODE* arg) {
    double value = 0;
    if (CharToDouble(textOf(arg), SQL_NTS, false, -1.7e308, 1.7e308, &value)) return 0;
    return value;
}

int64_t binaryLength(const SQLNODE* n) {
    if (!n->value.binary) return 0;
    int64_t length;
    // Copied bytewise because the buffer need not be aligned for a 64-bit integer.
    std::memcpy(&length, n->value.binary, sizeof length);
    return length < 0 ? 0 : length;
}

const unsigned char* binaryBytes(const SQLNODE* n) { return n->value.binary ? n->value.binary + 8 : nullptr; }

// The 8-byte length takes part of the buffer: 20 bytes leave room for 12, so 15 bytes given store
// 12, with 12 as the length and the truncation code. A buffer too small for the length itself is
// refused.
int putBinary(SQLNODE* call, const void* bytes, int64_t length) {
    const size_t size = ScalarBufferSize(call);
    if (!call->value.binary || size < 8) return TLVX_ERR_WRONG_KIND;
    const int64_t room = static_cast<int64_t>(size - 8);
    const int64_t n = std::min(length, room);
    // The bytes move before the length is written, so a source that overlaps the start of this
    // buffer is read intact.
    if (n > 0) std::memmove(call->value.binary + 8, bytes, static_cast<size_t>(n));
    std::memcpy(call->value.binary, &n, sizeof n);
    return n < length ? TLVX_ERR_TRUNCATED : 0;
}

RandomState& randomState(ScalarContext& context) {
    // Kept for the thread's lifetime, so successive RAND calls without a context state continue
    // one sequence.
    thread_local RandomState own;
    return context.random ? *context.random : own;
}

}  // namespace scalar

namespace {

// Gives a NULL result an empty value of its kind. For BINARY only the 8-byte length is cleared,
// which already makes it empty; a missing buffer is skipped.
void setEmpty(SQLNODE* call) {
    switch (call->valueType) {
    case TLVX_BINARY:
        if (call->value.binary) std::memset(call->value.binary, 0, 8);
        break;
    case TLVX_CHAR:
    case TLVX_NUMERIC:
        if (call->value.text) call->value.text[0] = '\0';
        break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE: call->value.number = 0.0; break;
    case TLVX_DATE: call->value.date = {}; break;
    case TLVX_TIME: call->value.time = {}; break;
    case TLVX_TIMESTAMP: call->value.timestamp = {}; break;
    default: break;
    }
}

bool isNumber(int t) { return t == TLVX_INTEGER || t == TLVX_NUMERIC || t == TLVX_DOUBLE; }

// A number argument in the kind its row takes, when the check chose the row by
// promoting it: a copy in `into` (its decimal text in `text`). 0, 1011 or 1059.
[[nodiscard]] int promote(SQLNODE*& arg, int16_t want, SQLNODE& into, std::string& text) {
    // A wanted type of 0 asks for no conversion. A mismatch that is not between two number types
    // also passes unchanged, with success.
    if (want == 0 || want == arg->valueType || !isNumber(want) || !isNumber(arg->valueType)) return 0;
    // The change is made on a copy, so the argument node keeps its own type and value for the next
    // evaluation.
    into = *arg;
    into.valueType = want;
    if (want == TLVX_NUMERIC) {
        text = scalar::decimalOfDouble(arg->value.number);
        // The copy points into the caller's string, which must therefore outlive the computation.
        into.value.text = text.data();
        into.sqlType = SQL_NUMERIC;
    } else {
        if (arg->valueType == TLVX_NUMERIC) {
            const char* digits = scalar::textOf(arg);
            double v = 0;
            if (CharToDouble(digits, SQL_NTS, false, -1.7e308, 1.7e308, &v)) return CONV_OUT_OF_RANGE;
            // NUMERIC 5.00 is accepted for an INTEGER row, while 5.5 is an argument error rather
            // than being rounded.
            if (want == TLVX_INTEGER && v != std::trunc(v)) return CODE_FUNCTION_ARGUMENTS;
            into.value.number = v;
        }
        into.sqlType = want == TLVX_INTEGER ? SQL_INTEGER : SQL_DOUBLE;
        into.scale = want == TLVX_INTEGER ? 0 : -1;
    }
    // The parameter is a reference to the caller's slot, so the computation sees the copy from
    // here on.
    arg = &into;
    return 0;
}

[[nodiscard]] int compute(ScalarContext& cx, SQLNODE* call, int row, SQLNODE** args) {
    // An earlier evaluation may have left this node NULL, and a computed value must not keep that
    // flag.
    call->isNull = 0;
    if (row < 0 || row >= SCALAR_ROWS) return 0;
    // Rows are grouped by family in ascending order, so each test relies on the ones before it
    // having failed.
    if (row < ROW_FIRST_NUMERIC) return ComputeStringScalar(cx, call, row, args);
    if (row < ROW_FIRST_DATETIME) {
        const int rc = ComputeNumericScalar(cx, call, row, args);
        // Only DOUBLE and INTEGER results are in value.number; a NUMERIC result is text and skips
        // the finite checks.
        if (rc != 0 || (call->valueType != TLVX_DOUBLE && call->valueType != TLVX_INTEGER)) return rc;
        // No result that is not a finite number: an overflow (POWER, EXP) is
        // out of range, and a value outside the function's domain (SQRT of a
        // negative number, LOG of one) is an argument it does not take. The
        // detail names the function.
        if (std::isnan(call->value.number)) return CODE_FUNCTION_ARGUMENTS;
        if (std::isinf(call->value.number)) return CONV_OUT_OF_RANGE;
        return 0;
    }
    if (row < ROW_FIRST_SYSTEM) return ComputeDateTimeScalar(cx, call, row, args);
    return ComputeSystemScalar(cx, call, row, args);
}

}  // namespace

int EvaluateScalar(ScalarContext& cx, SQLNODE* call) {
    const int row = call->scalar.scalarIndex;
    // Slots beyond the row's argument count stay null. The promoted nodes and texts below live
    // until the return because args may point into them.
    SQLNODE* args[4] = {};
    SQLNODE promoted[4];
    std::string promotedText[4];
    int rc = 0;
    bool nullResult = false;
    if (row >= 0 && row < SCALAR_ROWS) {
        SQLNODE* item = call->scalar.arguments;
        for (int i = 0; i < scalarFuncs[row].argumentCount; ++i, item = item->valueItem.nextValue) {
            if (!item || !item->valueItem.expression) {
                rc = TLVX_ERR_WRONG_KIND;  // not checked: fewer arguments than the row takes
                break;
            }
            args[i] = item->valueItem.expression;
            if (cx.evaluate && (rc = cx.evaluate(args[i])) != 0) break;
            // The first NULL ends the loop, so later arguments are not evaluated. The order
            // matters: a NULL before a failing argument gives NULL, but a failing argument before
            // a NULL gives the error. IFNULL goes on, as it has to see the NULL.
            if (row != ROW_IFNULL && args[i]->isNull) {
                nullResult = true;
                break;
            }
            if ((rc = promote(args[i], scalarFuncs[row].argumentTypes[i], promoted[i], promotedText[i])) != 0)
                break;
        }
    }
    if (!rc && nullResult) {
        call->isNull = 1;
        setEmpty(call);
        return 0;
    }
    if (!rc) {
        ComputingScope scope(&cx);
        rc = compute(cx, call, row, args);
    }
    // This also runs for the truncation warning, when the call node does hold a value.
    if (rc) cx.detail = (row >= 0 && row < SCALAR_ROWS) ? scalarFuncs[row].name : "";
    return rc;
}
