// The per-connection QuickBase session (QDB) with its opening and closing, the
// composing of failed QuickBase requests into diagnostics, and the DBMS identity
// the driver reports. The ODBC frame (odbc/) makes and frees it at connect time.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/error_record.h"
#include "base/version.h"
#include "qdb/pending_changes.h"
#include "qdb/pending_reads.h"
#include "qdb/record_cache.h"

struct DBC;
struct statementParts;
struct QDBTABLEDEF;
struct SQLTYPEINFO;
struct requestState;

// Texts of the driver's identity.
inline const std::string TOLVEX_ODBC = "Tolvex ODBC/";
inline const std::string TOLVEX_PLATFORM = "Macintosh";
inline const std::string TOLVEX_VERSION = TOLVEX_VERSION_TEXT;


struct QDB {
    std::string callingProgram;   // normalised name of the program that loaded the driver
    std::string lastCreatedDbid;  // dbid of the table CREATE TABLE made last (@@newdbid)
    bool msAccessCaller = false;  // MS Access or MS Query
    bool sqlServerCaller = false;
    bool backupToolCaller = false;
    bool revitCaller = false;
    bool rawUserField = false;     // RAWUSERFIELD
    bool downloadFiles = false;    // attachments downloaded into FILEPATH
    bool binaryFiles = false;      // FILE "BINARY"
    bool allRevisions = false;     // ALLREVISIONS
    bool textNull = false;         // TEXTNULL
    unsigned short typeCount;      // rows of typeTable
    const SQLTYPEINFO* typeTable;  // lpSQLTypes
    int16_t txnCapable = 2;        // SQL_TC_ALL
    bool cursorsDeleted = false;   // commit/rollback deletes cursors
    bool multipleTxn = true;
    int32_t supportedIsolation = 2;  // SQL_TXN_READ_COMMITTED
    int32_t defaultIsolation = 2;
    statementParts* currentStatement = nullptr;  // statement the service layer works for; not owned
    DBC* dbc = nullptr;                          // owning connection; not owned
    // The table layer's code of its last call, the one number every reader
    // takes it as: 999 (TLVX_ERR_SERVICE) after a recorded failure, which
    // QDBGetErrorMessage turns into the service's text. A ServiceAnswer or a
    // CellRead leaves its own number here (answerCode, readCode).
    int16_t lastResult = 0;
    // Pending changes (qdb/pending_changes.h), by table dbid: CSV lines for the
    // next import, record ids for the next purge, and the deleted rows of
    // system tables ("dbid~fields", "dbid~usersroles", ...), which the
    // transaction end turns into their own requests and which never reach a purge.
    std::map<std::string, chunkedCSVString> pendingCSV;
    std::map<std::string, std::set<int>> pendingDeletes;
    std::vector<std::pair<std::string, int>> deletionJournal;  // the pending deletions in the order queued
    std::map<std::string, std::vector<systemDeletion>> pendingSystemDeletes;  // in the order deleted
    std::set<std::string> userNamesRead;                    // applications whose users fill the user-name maps
    uint64_t pendingVersion = 0;                            // raised whenever pendingCSV or pendingDeletes change
    std::map<std::string, pendingOverlay> pendingOverlays;  // the lines read back, by dbid (qdb/pending_reads.h)
    std::map<std::string, int32_t> lowestTemporaryIds;      // by dbid: no new record takes a pending one's id
    // Since the last mark (markPending): a table's lines as they were before a
    // line was first taken out of them, which a truncation cannot take back.
    std::map<std::string, chunkedCSVString> linesBeforeTake;
    bool markOpen = false;
    std::map<std::string, std::string> aliases;      // alias identifier -> dbid
    std::map<std::string, std::string> dbidAliases;  // dbid -> alias identifier
    QuickBaseTableCache cache;                       // the record cache and client

    // The connection's settings must already be merged: the client copies them.
    explicit QDB(DBC* connection);
    ~QDB();
    QDB(const QDB&) = delete;
    QDB& operator=(const QDB&) = delete;
};

// Makes the connection's session and links it both ways. 0 when open; 4 when the
// session could not be made (connection error code 1001); otherwise 999 after
// the alias table (ALIASDBID) failed to load, the session staying attached.
[[nodiscard]] short QDBOpen(DBC* connection, bool promptAllowed);
// Destroys and frees the session (null allowed); always 0.
[[nodiscard]] short QDBClose(QDB* session);
// Bounds each later request of the session (SQL_ATTR_CONNECTION_TIMEOUT); 0: no bound.
void QDBSetRequestTimeout(QDB* session, uint32_t seconds);

// "<state> <state> [Tolvex][QuickBase]<text> <detail>" for a failed request.
std::string prependSQLErrorString(const requestState& failed);
// Records a failed request on the connection, its current statement and the
// environment (code 999 and the composed message). `retrying`: the caller sends
// the same work again.
void QDBSetErrorMessage(QDB* qdb, requestState& failed, bool retrying);
// The connection's last error as message text (replaces `text` entirely).
void QDBGetErrorMessage(QDB* qdb, std::string& text);
// The same text as the message of a handle's record.
void QDBGetErrorMessage(QDB* qdb, ErrorRecord& record);

// DBMS identity, as SQLGetInfo reports it.
std::string QDBName(QDB* qdb);
const char* QDBVersion(QDB* qdb);
const char* QDBDriver(QDB* qdb);
const char* QDBDatabase(QDB* qdb);
const char* QDBUser(QDB* qdb);
short QDBMaxColumnNameLength(QDB* qdb);
short QDBMaxTableNameLength(QDB* qdb);
bool QDBCaseSensitive(QDB* qdb);
std::string TolvexProductName();
