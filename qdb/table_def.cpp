// Table-definition construction (see table_def.h) and the SQL type row of a
// column. The opener (QDBOpenTable) sets the name and the QDB right after.
#include "qdb/table_def.h"

#include "qdb/connection_record.h"
#include "qdb/qdb.h"
#include "qdb/type_table.h"

QDBTABLEDEF::QDBTABLEDEF(QDB* connection) {
    if (connection && connection->dbc) reading.chunkSize = connection->dbc->doQueryChunkSize;
}

QDBTABLEDEF::~QDBTABLEDEF() = default;

QDBCOLUMNDEF* QDBTABLEDEF::column(unsigned index) {
    return index < columnCount && index < columns.size() ? &columns[index] : nullptr;
}

int QDBTABLEDEF::columnOfField(int fid) const {
    auto it = fieldColumns.find(fid);
    return it == fieldColumns.end() ? -1 : it->second;
}

const SQLTYPEINFO* QDBGetColumnType(QDBTABLEDEF* table, unsigned short index) {
    if (!table || !table->column(index) || !table->qdb) return nullptr;
    QDB* qdb = table->qdb;
    int16_t type = table->columns[index].sqlType;
    for (unsigned short row = 0; row < qdb->typeCount; ++row)
        if (qdb->typeTable[row].DATA_TYPE == type) return &qdb->typeTable[row];
    return nullptr;
}
