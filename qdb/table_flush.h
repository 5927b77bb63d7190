// Dropping what the record cache holds of one table, so that its next pass
// asks the service again: after a purge the cached records are gone there.
#pragma once

struct QDBTABLEDEF;

// Forgets the table's cached records, its kept id lists and the table
// definition's own list, and raises the table's change counter.
void QDBDropTableRecords(QDBTABLEDEF* table);

// Keeps a copy of the table's current record, when it is cached, in the pass
// itself: the pass goes on reading it after its table's records are dropped.
void QDBHoldCurrentRecord(QDBTABLEDEF* table);
