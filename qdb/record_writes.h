// The table layer's writes into the connection's record cache: a new record
// with a temporary id, one value put into the current record, the current
// record deleted. Writing the record back to the service is
// qdb/record_writeback.h.
#pragma once

#include <cstdint>
#include <set>
#include <string>

struct QDB;
struct QDBTABLEDEF;

// Where a value put into a record came from. A file field's value names local
// files to upload only when the application itself gave it (a literal or a
// bound parameter); a value read from the service (INSERT ... SELECT, UPDATE
// SET f = other column) is kept as text and never opened.
enum class valueSource : uint8_t { application, service };

// What write-back keeps in an opened table. The per-record members describe
// the current record and are reset when a value is put into another record
// and after each write-back.
struct tableWriteState {
    int32_t lastTemporaryId = 0;    // last temporary id handed out (-2, -3, ...)
    int32_t unwrittenId = 0;        // the new record made last, until its first line: it has none to replace
    bool recordChanged = false;     // something was put into the current record
    int32_t changedRecordId = 0;    // ... namely into this one
    std::set<int32_t> changedFids;  // fields put into the current record
    bool fileToUpload = false;      // a file field of the current record got local files to send
    std::set<int32_t> applicationFileFids;  // file fields whose value the application gave
    bool keyChanged = false;                // a stored record's key field got another value
    std::set<int32_t> userFids;             // columns of qbType 1, gathered at the first CSV line
    std::set<int32_t> listUserFids;         // ... of them the list-user fields
    std::set<int32_t> durationFids;         // columns of qbType 6
    std::set<int32_t> percentFids;          // columns of qbType 9
    bool fieldClassesKnown = false;

    // Forgets what was put into the current record.
    void resetRecord();
};

// Stores one value (ODBC C type, its length or SQL_NULL_DATA) as text in the
// table's current record; a column that cannot be updated is passed over. 0;
// 999 when there is no current record or the C type has no QuickBase text
// (refused, QDBGetErrorMessage says why).
[[nodiscard]] short QDBPutData(QDBTABLEDEF* table, unsigned short column, short cType, const void* value,
                               int64_t length, valueSource source);
// Starts a new record (temporary id -2, -3, ..., below every other new record
// of the table on the connection) and makes it current. 0.
[[nodiscard]] short QDBInsertRecord(QDBTABLEDEF* table);
// Deletes the table's current record: a stored record of an ordinary table
// joins the pending purges and leaves the cache; a new record only leaves the
// cache; a row of the fields or users-and-roles system table stays cached and
// current, the field or membership it names queued in the connection's
// pendingSystemDeletes. 0 (also
// with no current record); 999 for rows of other system tables (refused).
[[nodiscard]] short QDBDeleteRecord(QDBTABLEDEF* table);

// Records a write the driver refuses as a failed request (code "2", invalid
// input, with `text` as its detail) on the connection and its current
// statement. Returns 999.
[[nodiscard]] short refuseWrite(QDB* qdb, const std::string& text);
