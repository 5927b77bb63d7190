// The service-layer side of ending a transaction, beside the commit, rollback
// and isolation declared in qdb/writeback.h: the deleted rows of the fields
// and users-and-roles system tables, which become field deletions and role
// removals when a transaction commits.
#pragma once

#include <string>

#include "qdb/writeback.h"

struct QDB;

// Sends a field deletion or role removal for every deleted row of the fields
// and users-and-roles system tables, row by row. A row whose request succeeded
// is forgotten at once, so one failure never makes a later attempt send it
// again; the failed row and the rows after it stay pending, or with
// `discarded` everything pending is dropped. 0, or 999 with the failure
// recorded (QDBSetErrorMessage).
[[nodiscard]] short QDBSendSystemDeletions(QDB* qdb, failedChanges failed = failedChanges::stayPending);

// True when a role removal that the service answered with `code` leaves the
// member out of the role: done, "no user in role" (112) or an unknown group (87).
bool roleRemovalDone(const std::string& code);
