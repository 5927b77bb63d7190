// Exact decimal arithmetic on NUMERIC nodes: the node-side
// wrappers of the decimal text operations of convert/bcd.h.
#pragma once

struct SQLNODE;

// left op right (op 13 to 17) into the result node's text buffer, which holds
// precision + 3 bytes. 0, 1019, 1053 (division by zero), 1011 (does not fit).
[[nodiscard]] int BCDAlgebra(SQLNODE* result, SQLNODE* left, int op, SQLNODE* right, char* work1, char* work2,
                             char* work3);
// Comparison of two NUMERIC nodes (op 1 to 6) into an INTEGER result node:
// 1.0 when it holds, else 0.0; 1019, with the result untouched, for another
// node type or operator. Kept for the interface; nothing in the driver calls it
// (the record loop compares through NumericCompare, which it forwards to).
[[nodiscard]] int BCDCompare(SQLNODE* result, SQLNODE* left, int op, SQLNODE* right);
