// The record cache's reading side as the ODBC frame and the executor use it:
// closing an opened table.
#pragma once

struct QDBTABLEDEF;

// Destroys the opened table and sets the caller's pointer to null; 0.
short QDBCloseTable(QDBTABLEDEF*& table);
