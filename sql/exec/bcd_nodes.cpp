// NUMERIC nodes through the decimal text operations.
#include "sql/exec/bcd_nodes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "convert/bcd.h"
#include "convert/text_to_values.h"
#include "sql/exec/value_compare.h"
#include "sql/node.h"

// Operators are handed to bcd::algebra unconverted, so renumbering either set alone has to stop
// the build.
static_assert(OP_NEGATE == BCD_NEGATE && OP_ADD == BCD_ADD && OP_SUBTRACT == BCD_SUBTRACT &&
                  OP_MULTIPLY == BCD_MULTIPLY && OP_DIVIDE == BCD_DIVIDE,
              "bcd::algebra takes the SQL operator numbers");

namespace {
const char* textOf(const SQLNODE* n) { return n->value.text ? n->value.text : ""; }

// "-" dropped when only zeros and points follow it.
void fixNegZero(std::string& t) {
    // "-0.00" becomes "0.00", while "-0.05" keeps its sign.
    if (!t.empty() && t[0] == '-' && t.find_first_not_of("0.", 1) == std::string::npos) t.erase(0, 1);
}
}  // namespace

// For OP_NEGATE the right node is not looked at and may be null. The three work buffers are
// unused.
int BCDAlgebra(SQLNODE* result, SQLNODE* left, int op, SQLNODE* right, char*, char*, char*) {
    if (!result || !left || result->valueType != TLVX_NUMERIC || left->valueType != TLVX_NUMERIC ||
        op < OP_NEGATE || op > OP_DIVIDE || !result->value.text)
        return TLVX_ERR_WRONG_KIND;
    if (op != OP_NEGATE && (!right || right->valueType != TLVX_NUMERIC)) return TLVX_ERR_WRONG_KIND;
    std::string out;
    const int rc = bcd::algebra(textOf(left), op, op == OP_NEGATE ? std::string() : textOf(right), result->scale,
                                out);
    if (rc) return rc;
    // The result buffer holds precision + 3 bytes: extra fraction digits are cut,
    // a value with too many integer digits is refused instead of overrunning it.
    const size_t room = static_cast<size_t>(std::max<int32_t>(result->precision, 0)) + 3;
    // The 1 is the terminator. With precision 5 and scale 2 the room is 8: "-123.4567" needs 10,
    // is cut to "-123.45" and then fits exactly.
    if (out.size() + 1 > room) {
        const size_t point = out.find('.');
        if (point != std::string::npos && result->scale >= 0) {
            // With scale 0 the point goes as well, not just the digits after it.
            const size_t keep = point + (result->scale > 0 ? 1 + static_cast<size_t>(result->scale) : 0);
            if (keep < out.size()) out.resize(keep);
            // Cutting can leave a bare minus zero: "-0.004" at scale 2 turns into "-0.00".
            fixNegZero(out);
        }
        // Returned before the copy, so the result node keeps its former text.
        if (out.size() + 1 > room) return CONV_OUT_OF_RANGE;
    }
    std::memcpy(result->value.text, out.c_str(), out.size() + 1);
    return 0;
}

int BCDCompare(SQLNODE* result, SQLNODE* left, int op, SQLNODE* right) {
    if (!result || !left || !right || result->valueType != TLVX_INTEGER || left->valueType != TLVX_NUMERIC ||
        right->valueType != TLVX_NUMERIC)
        return TLVX_ERR_WRONG_KIND;
    return NumericCompare(result, left, static_cast<opTLVX>(op), right);
}
