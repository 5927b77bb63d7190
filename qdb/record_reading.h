// The record cache's reading side as the ODBC frame and the executor use it:
// the reading state each opened table carries, key restrictions and sorts for
// a table's next pass, the cursor over its records, bookmarks, reading one
// cell, and closing an opened table.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/internal_codes.h"
#include "client/field_set.h"
#include "client/query_string.h"
#include "client/table_cache.h"
#include "convert/cell_conversion.h"
#include "qdb/cell_read.h"
#include "qdb/criteria_operators.h"
#include "qdb/join_index.h"
#include "qdb/record_step.h"

struct QDBTABLEDEF;

// What the record cache keeps in an opened table to read its records: the query
// that selects them, the ordered record ids, the cursor, the fetch list and the
// index of an indexed join. The current record is kept by id and looked up in
// the shared cache at each read (the table's entry of it kept until any entry
// is erased), so a flush by another statement cannot leave it dangling.
struct tableReadState {
    int32_t currentRecordId = 0;          // the bookmark of the current record
    bool positioned = false;              // the current record is settled (taken, found or loaded)
    std::vector<int32_t> recordIds;       // ids of the table's current result, in order
    std::map<int, uint64_t> recordIndex;  // record id -> index in recordIds, for bookmarks
    std::string listQuery;                // query, slist and options the list was fetched with
    bool listGiven = false;               // the list came from a join index or a service statement
    queryCriteria restrictionTerms;       // key restrictions of the pass (QDBRestrict)
    int32_t restrictionTermCount = 0;     // criteria terms of the table's query
    int32_t restrictedRecordId = 0;       // the one record the single-record pattern names
    std::string ridOptions;               // "sortorder-" + sortOrder, options of the id list
    std::string sortFields = "3";         // slist: field ids, each followed by "."
    std::string sortOrder = "A";          // one letter per sort field
    qdbFieldSet neededFields;             // grown only by addFIDToCList
    int64_t chunkSize = 1000;             // the connection's DoQuery chunk size; halved on "75"
    uint64_t chunkPosition = 0;           // index in recordIds where the next chunk starts
    uint64_t windowStart = 0;             // index in recordIds where the last loaded chunk began
    int changeCounter = 0;                // the table's change counter when that chunk was loaded
    bool foldPending = false;             // passes fold in the connection's pending changes (QDBFoldPending)
    uint64_t foldedVersion = 0;           // the pending changes the list was folded with
    uint64_t cursor = 0;                  // index in recordIds of the record the next step takes
    // A forward-only pass that reads each record once (set by the optimizer
    // for each run): the pages behind the last loaded one are dropped from the
    // cache, so the pass holds two pages, not the table.
    bool dropBehind = false;
    uint64_t droppedUpTo = 0;  // index in recordIds below which the pass dropped its records
    // Indexed joins: this table's and the partner's (outer table's) fields of the
    // equalities, and for each whether an empty cell of it is NULL; the
    // partner's value tuples; the index of this table's records that its
    // rewind reads (each table its own, so two tables can join one partner).
    std::vector<int32_t> joinFields;
    std::vector<int32_t> joinPartnerFields;
    std::vector<bool> joinEmptyIsNull;
    std::vector<bool> joinPartnerEmptyIsNull;
    std::set<std::vector<std::string>> joinKeys;
    JoinIndex joinIndex;
    // Attachment content being read in pieces, by column: the link it came
    // from (so another cell never gets it) and the bytes.
    std::map<uint16_t, std::pair<std::string, std::string>> heldAttachments;
    // The current record as it was cached when another statement's run dropped
    // the table's records: the pass reads it until its next step.
    int32_t heldRecordId = 0;
    std::map<int, std::string> heldRecord;
    // The table's entry of the record cache and the cache's generation when
    // it was found (QuickBaseTableCache::cachedRecords); null: look it up.
    qdbTableCache* records = nullptr;
    uint64_t recordsGeneration = 0;
    // The current record as `records` last found it, for the reads of its
    // cells one by one (the cache tells when it is stale).
    qdbKeptRow keptRow;
    // The current record's id as text, for reads of field 3 (QDBStoredNumber),
    // and the id it was written for.
    char idText[12] = {};
    int32_t idTextRecordId = 0;
};

// Results of these calls (also left in the connection's table-layer code):
// 0 done; 3 not done here (the caller does the work); 999 a request failed,
// recorded on the connection and its current statement. The steps of the
// cursor give a RecordStep (qdb/record_step.h), the reads of cells a CellRead
// (qdb/cell_read.h).

// Turns a pass's key restrictions into the table's criteria terms; 0, or 3
// when the caller must evaluate the WHERE clause itself. Sends nothing.
[[nodiscard]] short QDBRestrict(QDBTABLEDEF* table, const std::vector<restriction>& restrictions);
// The first `count` columns (indexes into the table's columns) with their
// directions become the sort of the table's next id list; 0, or 3 when the
// statement is answered by the service layer.
[[nodiscard]] short QDBSort(QDBTABLEDEF* table, unsigned short count, const std::vector<unsigned short>& columns,
                            const std::vector<bool>& descending);
// Starts a new pass; sends nothing. 0.
[[nodiscard]] int QDBRewind(QDBTABLEDEF* table);
// Steps to the next record; `idOnly` takes the record id without loading the
// record.
[[nodiscard]] RecordStep QDBNextRecord(QDBTABLEDEF* table, bool idOnly);
// Makes the record with id `recordId` (a bookmark) current.
[[nodiscard]] RecordStep QDBPosition(QDBTABLEDEF* table, unsigned int recordId);
// The current record's bookmark. 0.
[[nodiscard]] int QDBGetBookmark(QDBTABLEDEF* table, unsigned int* bookmark);
// One cell of the current record in `form`; `offset` is the count of bytes
// earlier calls handed out for this cell. A LONGVARBINARY column read as
// Bytes gives the attachment's content.
[[nodiscard]] CellRead QDBGetData(QDBTABLEDEF* table, unsigned short column, int64_t offset, CellForm form,
                                  void* buffer, int64_t bufferLength, int64_t* lengthOrIndicator);
// A column whose stored texts no reading rule changes (no record id, file,
// user name, duration or ticket): its cells convert straight from the cache's
// storage. Found once per statement, for reads repeated over every record.
struct StoredColumn {
    const QDBTABLEDEF* table = nullptr;
    int32_t fid = 0;
    CellColumn traits;
    // QDBRuledColumn's: the reading rule the caller applies to the stored text.
    enum class Rule : uint8_t {
        None,
        UserName,  // a user id (one, no list) reads as the user's name when the map has it
        Duration,  // milliseconds, read in the connection's DURATION unit
        RecordId,  // the record id, in decimal: QDBStoredText gives its text
    } rule = Rule::None;
};
// Whether the table's `column` is such a column; fills `out`.
bool QDBStoredColumn(QDBTABLEDEF* table, unsigned short column, StoredColumn& out);
// QDBStoredColumn, and also a user column (not RAWUSERFIELD), a duration
// column or the record id, whose stored text the caller reads by `out.rule`.
bool QDBRuledColumn(QDBTABLEDEF* table, unsigned short column, StoredColumn& out);
// The name of the user with id `id` as user cells read it; `id` itself when
// the connection knows no such user.
std::string_view QDBUserName(QDBTABLEDEF* table, std::string_view id);
// QDBGetData of such a column's cell in `form` (not Bytes) without its
// per-call look-ups: its reads, or OtherWay when QDBGetData must read the cell
// (a record held since another statement dropped the table's records).
[[nodiscard]] CellRead QDBStoredData(QDBTABLEDEF* table, const StoredColumn& column, CellForm form, void* buffer,
                                     int64_t bufferLength, int64_t* lengthOrIndicator);
// The current record's stored text of such a column: Done, OtherWay as
// QDBStoredData, or FailureRecorded (set as QDBGetData sets it).
[[nodiscard]] CellRead QDBStoredText(QDBTABLEDEF* table, const StoredColumn& column, std::string_view& text);
// QDBStoredText of `count` such columns of the table at once, by their field
// ids (at most MAX_STORED_TEXTS): one record check and one look-up of the
// record for all of them. Done, OtherWay when the record reads another way,
// or FailureRecorded.
constexpr size_t MAX_STORED_TEXTS = 16;
[[nodiscard]] CellRead QDBStoredTexts(QDBTABLEDEF* table, const int32_t* fids, size_t count,
                                      std::string_view* texts);
// The driver code for QDBGetData's `read` in `form`: NotConverted for a stored
// text that is no value of the form (a number wider than its column, letters
// in a number field) is out of range; a failed attachment download keeps its code.
inline int CellReadCode(CellRead read, CellForm form) {
    return read == CellRead::NotConverted && form != CellForm::Bytes ? CONV_OUT_OF_RANGE : readCode(read);
}
// A number cell of the current record whose stored text is already its text
// as SQL_C_CHAR (IsDoubleText; `wholeOnly` for INTEGER columns): true with
// `text` viewing the cache. False otherwise, with `read` FailureRecorded when
// the record could not be read (the connection's error is set as QDBGetData sets it).
bool QDBNumberText(QDBTABLEDEF* table, unsigned short column, bool wholeOnly, std::string_view& text,
                   CellRead& read);
// As QDBNumberText without the text check: the stored text of a number cell
// that no reading rule changes (the record id of a cached record included),
// and its field's decimal places.
bool QDBStoredNumber(QDBTABLEDEF* table, unsigned short column, std::string_view& text, int32_t& scale,
                     CellRead& read);

// Destroys the opened table and sets the caller's pointer to null; 0.
[[nodiscard]] short QDBCloseTable(QDBTABLEDEF*& table);
