// Construction and destruction of the schema record and of a table's record
// cache (types in client/schema.h); the reply handlers fill them.
#include "client/schema.h"

qdbSchema::~qdbSchema() = default;

qdbTableCache::qdbTableCache() = default;
qdbTableCache::~qdbTableCache() = default;
