// Destruction of the schema record (client/schema.h); the reply handlers fill it.
#include "client/schema.h"

qdbSchema::~qdbSchema() = default;
