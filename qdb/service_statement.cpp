// QDBSTATEMENT construction (see service_statement.h); it is filled by the
// statement preparer of the system tables and freed by QDBFreeStatement.
#include "qdb/service_statement.h"

QDBSTATEMENT::QDBSTATEMENT(QDB* connection) : qdb(connection) {}

QDBSTATEMENT::~QDBSTATEMENT() = default;
