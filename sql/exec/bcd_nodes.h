// Exact decimal arithmetic on NUMERIC nodes: the node-side
// wrappers of the decimal text operations of convert/bcd.h.
#pragma once

struct SQLNODE;

// left op right (op 13 to 17) into the result node's text buffer, which holds
// precision + 3 bytes. 0, 1019, 1053 (division by zero), 1011 (does not fit).
[[nodiscard]] int BCDAlgebra(SQLNODE* result, SQLNODE* left, int op, SQLNODE* right, char* work1, char* work2,
                             char* work3);
