// Writing the current record back: it joins its table's pending CSV lines, or
// is sent at once (a new record with files to upload or, with
// ALLOWKEYFIELDUPDATES, a key value; a stored record whose key changes under
// ALLOWKEYFIELDUPDATES), with its attachments uploaded at once.
#pragma once

struct QDBTABLEDEF;

// 0 when the record was queued or written; 999 after a service failure or a
// refused write (QDBGetErrorMessage describes it); otherwise the code of a
// system table's row write. A new record added at once becomes the
// connection's last record id (@@identity).
[[nodiscard]] short QDBUpdateRecord(QDBTABLEDEF* table);
