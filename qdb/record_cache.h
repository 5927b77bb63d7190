// QuickBaseTableCache: the connection's record cache and its QuickBase client
// (`client`, through which every request goes). Embedded in the QDB (qdb/qdb.h);
// holds the records read per table, the catalog lists, per-table flags and the
// last record id.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/quickbase_client.h"
#include "client/schema.h"
#include "client/table_list_item.h"
#include "qdb/cell_read.h"
#include "qdb/record_step.h"

struct DBC;
struct statementParts;
struct QDBTABLEDEF;
struct QDBCOLUMNDEF;

// Table dbid -> that table's records. Indexing creates an empty entry. Every
// erase raises the generation, so that an entry's address kept by a reader
// (cachedRecords) is known stale; an insert moves no entry.
struct qdbTableCaches : std::map<std::string, qdbTableCache> {
    uint64_t generation = 0;
    size_type erase(const std::string& dbid) {
        ++generation;
        return std::map<std::string, qdbTableCache>::erase(dbid);
    }
    void clear() noexcept {
        ++generation;
        std::map<std::string, qdbTableCache>::clear();
    }
};

// One part of a join key as the join index compares it: a number by its value,
// a text without regard to ASCII case or trailing blanks. It may find more
// records than the join condition accepts, never fewer: the executor
// evaluates the condition on the records the index gives, unless the keys
// are exact numbers and the condition their equalities alone.
std::string joinKeyPart(const std::string& text);

struct QuickBaseTableCache {
    QuickBaseClient client;  // the connection's requests, schemas and transport
    qdbTableCaches tableCaches;
    std::vector<tableListItem> cachedApplications;
    std::vector<tableListItem> cachedTables;
    std::vector<tableListItem> cachedTableTypes;
    std::map<std::string, bool> tableComplete;  // dbid -> every record of the last full read is cached
    // The id list of a table's last complete pass, with what it was made for:
    // a later pass reuses it only for the same query, sort and fields.
    struct keptResult {
        std::string signature;
        std::set<int32_t> fields;
        std::vector<int32_t> ids;
    };
    std::map<std::string, keptResult> keptResults;
    // dbid -> raised whenever the table's cached records are dropped, so that a
    // pass reading them knows to load its chunk again.
    std::map<std::string, int> changeCounters;
    int lastRecordId = 0;
    std::string lastRecordTable;

    // Copies the connection's settings into its client; sends nothing.
    QuickBaseTableCache(std::string userAgent, DBC* connection);
    ~QuickBaseTableCache();
    QuickBaseTableCache(const QuickBaseTableCache&) = delete;
    QuickBaseTableCache& operator=(const QuickBaseTableCache&) = delete;

    // The catalog (application) name of a table or report "dbid~qid": the
    // application's alias when the alias table names it, else its QuickBase name,
    // else empty. Failures are swallowed.
    std::string getTableCatalogName(statementParts* statement, std::string tableName);

    // The dbid of the master table that a reference field's mastag names
    // ("alias" or "appdbid.alias", any case); empty when it cannot be found.
    std::string getDBIDFromMasTag(std::string tableDbid, std::string masTag);

    // The field a lookup finally shows, following "lusfid" to the reference
    // field, its mastag to the master table and "lutfid" to the shown field,
    // level by level; `field` itself when it is no lookup or the chain breaks
    // or comes back to a master field already in `visited` ("dbid-fid" keys).
    // The result may belong to another table's cached schema.
    const schemaField* findSourceField(const std::string& dbid, const schemaField* field,
                                       std::set<std::string>& visited);

    // Adds `fid` to the table's fetch list; a field new to it marks the table's
    // cached records incomplete. Nothing for the "@@identity" pseudo-table.
    void addFIDToCList(QDBTABLEDEF* table, int fid);

    // --- the cursor and chunked loading (qdb/record_cursor.cpp)
    [[nodiscard]] short rewind(QDBTABLEDEF* table);
    [[nodiscard]] RecordStep nextRecord(QDBTABLEDEF* table, bool idOnly);
    [[nodiscard]] RecordStep position(QDBTABLEDEF* table, unsigned int recordId);
    [[nodiscard]] short closeTable(QDBTABLEDEF*& table);
    // Settles the current record: loads its chunk when it is not cached with
    // every needed field. 0, or the failure of the load (999).
    [[nodiscard]] short fetchRecord(QDBTABLEDEF* table);
    // Loads the chunk at the table's chunk position: the records not yet cached
    // with every needed field, one page, then the rest by id in groups of 100.
    [[nodiscard]] short GetNextChunkOfRecords(QDBTABLEDEF* table, const std::string& query);
    // The needed fields other than 3, joined by "."; "3" when there are none.
    std::string getStringCList(QDBTABLEDEF* table);
    // The table's query: key restrictions, pushed criteria and report criteria.
    static std::string tableQuery(QDBTABLEDEF* table);

    // --- cells (qdb/cell_reading.cpp); reading never changes the cache
    void getCellString(QDBTABLEDEF* table, const std::string& dbid, int recordId, int fieldId,
                       std::string& text) const;
    void getRawCellString(const qdbTableCache* records, int recordId, int fieldId, std::string& text) const;
    // The table's records, null when none are cached; found by dbid once
    // while no entry is erased, not at every cell.
    const qdbTableCache* cachedRecords(QDBTABLEDEF* table) const;
    // The table's records, their entry made when there is none (as indexing
    // tableCaches makes it), found the same way.
    qdbTableCache& recordsOf(QDBTABLEDEF* table);
    // A file field's cell as its link (or links, one per revision).
    std::string attachmentText(QDBTABLEDEF* table, QDBCOLUMNDEF& column, const std::string& cached);
    // Downloads one version of the current record's attachment under FILEPATH;
    // "file://" and the file's path, or the error text in its place.
    std::string download(QDBTABLEDEF* table, QDBCOLUMNDEF& column, const std::string& version);
    // The field whose text names a record's download subfolder (the schema
    // variable TOLVEX_FILE_PATH_FIELD_<dbid>); 0 when none.
    int downloadPathField(const std::string& dbid) const;
    // A binary read of an attachment link: downloads it once, then hands it
    // out in pieces. Done, Truncated, or NotConverted after a failure recorded
    // on the connection.
    [[nodiscard]] CellRead readAttachment(QDBTABLEDEF* table, unsigned short column, const std::string& link,
                                          void* buffer, int64_t bufferLength, int64_t* lengthOrIndicator,
                                          int64_t offset);

    // --- joins and aliases (qdb/join_index.cpp)
    // Adds to the inner table's join keys the tuple of its partner fields of
    // each cached record of its join partner (of those in `partnerIds`).
    void getJoinKeys(QDBTABLEDEF* inner);
    void getJoinKeys(QDBTABLEDEF* inner, const std::vector<int32_t>& partnerIds);
    // Builds the inner table's join index anew: its records (those cached, or
    // those of `ids`) by their join-field tuple, each part as joinKeyPart gives it.
    void buildJoinIndex(QDBTABLEDEF* inner);
    void buildJoinIndex(QDBTABLEDEF* inner, const std::vector<int32_t>& ids);
    // The rewind of an indexed join: the inner table's list becomes the ids
    // whose join fields carry its partner's current values (none for a NULL
    // part); the index is built first when it is not.
    void readJoinIndex(QDBTABLEDEF* inner);
    // The alias (upper case) under which the application knows the table that
    // `tableName` ends in; empty when none, after at most one schema refetch.
    std::string getMasTagFromDBID(std::string tableName, const std::string& applicationDbid);

private:
    [[nodiscard]] short loadChunkPart(QDBTABLEDEF* table, const std::string& query, const std::string& options);
    bool isComplete(const std::string& dbid, const std::string& signature, const std::set<int32_t>& fields) const;
    void endPass(QDBTABLEDEF* table, const std::string& signature);
};
