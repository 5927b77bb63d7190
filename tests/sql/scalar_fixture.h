// Builds scalar-function calls over literal arguments for the function tests:
// a call node with its argument list, buffers sized as the check asks, and
// runners for the check and the evaluation.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sql/node.h"
#include "sql/exec/scalar_eval.h"
#include "sql/check/scalar_table.h"

namespace scalartest {

// Builds scalar-function calls as node trees and runs them through the two stages tests care
// about: ScalarCheck, then EvaluateScalar. The literal makers and call() draw nodes and bytes from
// one list, which the destructor hands to FreeTree, so no result may be used after its Calls
// object is gone. A test builds arguments, wraps them with call(), passes the call to run(), then
// reads the value from the call node itself. The public context is shared by every run on the
// object, so state put there carries from one call to the next.
class Calls {
public:
    Calls() { AllocateNode(&list_, NODE_ROOT); }
    ~Calls() { FreeTree(list_); }
    // A copy would hold the same list pointer, and both destructors would pass it to FreeTree.
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    SQLNODE* node(sqlNode kind, int type, int16_t sqlType, int32_t precision, int16_t scale = 0) {
        SQLNODE* n = AllocateNode(&list_, kind);
        n->valueType = type;
        n->sqlType = sqlType;
        n->precision = precision;
        n->scale = scale;
        n->isNull = 0;
        return n;
    }
    SQLNODE* text(const std::string& t, int16_t sqlType = SQL_VARCHAR, int32_t precision = 0) {
        // A precision of 0 means "use the byte length": text("abc") gets 3, while text("abc",
        // SQL_VARCHAR, 20) declares 20 for the same three bytes.
        SQLNODE* n = node(NODE_STRING, TLVX_CHAR, sqlType, precision ? precision : static_cast<int32_t>(t.size()),
                          -1);
        n->value.text = keep(t);
        return n;
    }
    // Takes a double so that a test can put a value in an integer node that no integer holds, such
    // as 0.5 or 1e12.
    SQLNODE* integer(double v) {
        SQLNODE* n = node(NODE_NUMBER, TLVX_INTEGER, SQL_INTEGER, 10);
        n->value.number = v;
        return n;
    }
    SQLNODE* real(double v) {
        SQLNODE* n = node(NODE_NUMBER, TLVX_DOUBLE, SQL_DOUBLE, 15, -1);
        n->value.number = v;
        return n;
    }
    SQLNODE* decimal(const std::string& t, int32_t precision = 10, int16_t scale = 2) {
        SQLNODE* n = node(NODE_NUMBER, TLVX_NUMERIC, SQL_NUMERIC, precision, scale);
        // Numeric literals travel as digits in text, not in value.number. Precision and scale are
        // declared separately and are not checked against the digits.
        n->value.text = keep(t);
        return n;
    }
    SQLNODE* date(int y, int m, int d) {
        SQLNODE* n = node(NODE_DATE, TLVX_DATE, SQL_TYPE_DATE, 10, -1);
        n->value.date = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)};
        return n;
    }
    SQLNODE* time(int h, int m, int s) {
        SQLNODE* n = node(NODE_TIME, TLVX_TIME, SQL_TYPE_TIME, 8, -1);
        n->value.time = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(s)};
        return n;
    }
    SQLNODE* timestamp(int y, int mo, int d, int h, int mi, int s, unsigned fraction = 0) {
        SQLNODE* n = node(NODE_TIMESTAMP, TLVX_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3);
        n->value.timestamp = {static_cast<SQLSMALLINT>(y),
                              static_cast<SQLUSMALLINT>(mo),
                              static_cast<SQLUSMALLINT>(d),
                              static_cast<SQLUSMALLINT>(h),
                              static_cast<SQLUSMALLINT>(mi),
                              static_cast<SQLUSMALLINT>(s),
                              fraction};
        return n;
    }
    SQLNODE* binary(const std::string& bytes, int16_t sqlType = SQL_VARBINARY) {
        SQLNODE* n = node(NODE_STRING, TLVX_BINARY, sqlType, static_cast<int32_t>(bytes.size()), -1);
        // A binary value is an 8-byte length in native byte order followed by the bytes: "abc"
        // becomes an 11-byte image whose header holds 3. resultBytes() reads the same layout.
        std::string image(8, '\0');
        const int64_t length = static_cast<int64_t>(bytes.size());
        std::memcpy(image.data(), &length, 8);
        image += bytes;
        n->value.binary = reinterpret_cast<unsigned char*>(keep(image));
        return n;
    }
    SQLNODE* null(int type = TLVX_CHAR) {
        // TLVX_CHAR is paired with SQL_VARCHAR; any other type passed here is declared
        // SQL_INTEGER.
        SQLNODE* n = node(NODE_STRING, type, type == TLVX_CHAR ? SQL_VARCHAR : SQL_INTEGER, 10);
        n->isNull = 1;
        n->value.text = keep("");
        return n;
    }
    // A keyword argument (an unqualified column reference).
    SQLNODE* word(const char* w, const char* qualifier = nullptr) {
        // Goes round node(), so no value type, precision or null flag is set here.
        SQLNODE* n = AllocateNode(&list_, NODE_COLUMN);
        n->column.columnName = AllocateString(&list_, w);
        n->column.qualifier = qualifier ? AllocateString(&list_, qualifier) : nullptr;
        return n;
    }
    SQLNODE* call(const char* name, std::initializer_list<SQLNODE*> args) {
        SQLNODE* c = AllocateNode(&list_, NODE_SCALAR);
        c->scalar.functionName = AllocateString(&list_, name);
        // tail points at the link to fill next, first the call's own argument pointer and then
        // each item's nextValue. Arguments so keep their order without a special case for the
        // first; with no arguments nothing is linked.
        SQLNODE** tail = &c->scalar.arguments;
        for (SQLNODE* a : args) {
            SQLNODE* item = AllocateNode(&list_, NODE_VALUE_ITEM);
            item->valueItem.expression = a;
            *tail = item;
            tail = &item->valueItem.nextValue;
        }
        return c;
    }
    // Check, then give the call the buffer the check asks for.
    [[nodiscard]] int check(SQLNODE* c) {
        // Clears the detail left by an earlier call, so a test can't read a stale one.
        context.detail.clear();
        const int rc = ScalarCheck(context, c);
        if (rc == 0) {
            // The size is asked for only after a successful check. A size of 0 means no buffer is
            // needed, and value.text is left untouched.
            const size_t size = ScalarBufferSize(c);
            if (size) c->value.text = AllocateSpace(&list_, size);
        }
        return rc;
    }
    // Check and evaluate; the code of the first that fails.
    [[nodiscard]] int run(SQLNODE* c) {
        // Evaluation depends on check() having supplied the buffer, so a refused call returns here
        // and is never evaluated.
        const int rc = check(c);
        if (rc) return rc;
        context.detail.clear();
        return EvaluateScalar(context, c);
    }
    std::string resultText(SQLNODE* c) { return c->value.text ? c->value.text : ""; }
    std::string resultBytes(SQLNODE* c) {
        int64_t length;
        // memcpy reads the length without needing the buffer to be aligned for int64_t.
        std::memcpy(&length, c->value.binary, 8);
        return std::string(reinterpret_cast<char*>(c->value.binary + 8), static_cast<size_t>(length));
    }

    ScalarContext context;

private:
    char* keep(const std::string& t) {
        char* p = AllocateSpace(&list_, t.size());
        std::memcpy(p, t.data(), t.size());
        return p;
    }
    // Set before the constructor body runs, so AllocateNode already has a list when it makes the
    // root node.
    SQLNODELIST* list_ = new SQLNODELIST;
};

}  // namespace scalartest
