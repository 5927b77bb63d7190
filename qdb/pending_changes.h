// The connection's pending changes: the CSV lines waiting for the next import,
// per table in chunks that each carry their own column list, and the record
// ids waiting for a purge. Kept in the QDB (qdb/qdb.h); lines join here when a
// record is written back, and leave when a commit sends them or a rollback
// discards them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct QDB;

// Whole CSV lines (each ended by CR LF, no header) that share one column list.
// A line with another column list starts a new chunk, so a manual transaction
// never has to send earlier lines just because the fields changed.
struct pendingChunk {
    std::set<int> fids;          // the columns of every line, ascending: the import's clist
    std::string text;            // the lines
    std::vector<int> recordIds;  // per line, in order: the stored record's id (1 or more), or the
                                 // new record's temporary id (below 1), as the record cache holds it
};

// The pending CSV lines of one table, in the order they were written.
struct chunkedCSVString {
    std::vector<pendingChunk> chunks;

    bool empty() const { return chunks.empty(); }
    size_t lineCount() const;
};

// A deleted row of the fields or users-and-roles system table, by what it
// names: a later read renumbers the rows, never the field or the membership.
struct systemDeletion {
    std::string user, role, type;  // a membership: user or group id, role id, "user" or "group"
    std::string fid;               // a field
    bool operator==(const systemDeletion&) const = default;
};

// Whether `name` is a pseudo table ("dbid~word", "dbid~qid~word", "@@..."):
// its rows are not records of a QuickBase table, so they never become CSV
// lines or purges. Any letter case.
bool isPseudoTableName(const std::string& name);

// Appends one complete line of table `dbid` with columns `fids` to the
// pending lines. A new chunk starts when the table has none, when the last
// chunk has other columns, or when it is longer than nine tenths of the
// connection's CSV chunk size (tested before the line is added, so a chunk may
// pass the limit by one line). Memory grows with the text, nothing is reserved
// ahead. Pseudo tables are refused (false, nothing added).
bool appendPendingLine(QDB* qdb, const std::string& dbid, const std::set<int>& fids, const std::string& line,
                       int recordId);

// Queues a stored record (id 1 or more) of an ordinary table for the next
// purge. Ids below 1 and pseudo tables are not queued (false).
bool addPendingDelete(QDB* qdb, const std::string& dbid, int recordId);

// Whether anything waits to be sent: a CSV line or a purge.
bool hasPendingChanges(const QDB* qdb);
// Whether table `dbid` has a CSV line or a purge waiting.
bool hasPendingChanges(const QDB* qdb, const std::string& dbid);

// The ends of the lines of pending CSV text (every cell quoted, inner quotes
// doubled): each line ends at a CR LF outside quotes; text after the last one
// ends a line too.
std::vector<size_t> csvLineEnds(const std::string& text);
// The cells of the line text[begin, end), unquoted.
std::vector<std::string> csvCells(const std::string& text, size_t begin, size_t end);

// Takes the last pending line of record `recordId` of table `dbid` out of its
// chunk: its columns into `fids` and its cells, as they were to be sent, into
// `cells`. False (nothing changed) when the record has no line that can be
// told apart.
bool takePendingLine(QDB* qdb, const std::string& dbid, int recordId, std::set<int>& fids,
                     std::vector<std::string>& cells);

// A point in the pending changes. What joins them after it can be taken back,
// so that a statement (or one set of its parameters) that fails leaves nothing
// of itself pending.
struct pendingMark {
    struct lineEnd {
        size_t chunks = 0, text = 0, lines = 0;  // the chunk count, and the last chunk's text and line count
    };
    std::map<std::string, lineEnd> lines;
    size_t deletions = 0;                      // entries of the connection's deletion journal
    std::map<std::string, size_t> systemRows;  // deleted system-table rows per table
};

pendingMark markPending(QDB* qdb);
// Takes back what joined the pending changes after `mark`, and drops the
// cached records of the tables it touched: they hold values that will not be
// written. Nothing is sent.
void restorePending(QDB* qdb, const pendingMark& mark);
// The statement that took `markPending` succeeded: what it changed stays.
void keepPending(QDB* qdb);
