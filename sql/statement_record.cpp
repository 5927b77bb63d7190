// Constructors and destructors of the statement, its descriptors and their
// records, and the release of a statement's preparation.
#include "sql/statement_record.h"

#include <cstdlib>

#include "qdb/service_statement.h"

DescriptorRow::DescriptorRow() {
    paramNode.nodeKind = NODE_PARAMETER;
    paramNode.isNull = 1;
    // Both text pointers aim into this record's own buffer, so a record is tied to its address: a
    // bytewise copy would still read and write the first one's storage.
    paramNode.value.text = reinterpret_cast<char*>(valueBuffer);
    paramNode.parameter.valueText = reinterpret_cast<char*>(valueBuffer);
}

DescriptorRow::DescriptorRow(Blank) : recordNumber(65535) {}

// The buffer comes from the malloc family, not new; free accepts null, so a record without one
// needs no test.
DescriptorRow::~DescriptorRow() { std::free(paramNode.parameter.dataBuffer); }

const DescriptorRow EmptyDescriptorRow{DescriptorRow::Blank{}};

DESC::DESC() = default;

DESC::~DESC() { freeRows(); }

void DESC::freeRows() {
    while (rows != nullptr) {
        DescriptorRow* next = rows->next;
        delete rows;
        rows = next;
    }
}

void DESC::freeRowsKeepBookmark() {
    DescriptorRow* bookmark = nullptr;
    while (rows != nullptr) {
        DescriptorRow* next = rows->next;
        // With records 2, 1, 0 only 0 survives; a further record numbered 0 would be deleted.
        if (rows->recordNumber == 0 && bookmark == nullptr) {
            bookmark = rows;
            // The link is cut because the older records are deleted next; the walk goes on from
            // the saved next.
            bookmark->next = nullptr;
        } else {
            delete rows;
        }
        rows = next;
    }
    rows = bookmark;
}

STMT::STMT(DBC* owner)
    : statementParts(owner),
      next(owner->statements),
      metadataId(owner->metadataId),
      concurrency(owner->defaultConcurrency),
      cursorType(owner->defaultCursorType),
      retrieveData(owner->defaultRetrieveData),
      useBookmarks(owner->defaultUseBookmarks) {
    catalog.catalogName = owner->currentCatalog;
}

STMT::~STMT() = default;

void qdbReleasePreparation(STMT* stmt) {
    // The cached columns point at nodes of the tree, so they go before it does.
    stmt->cellColumns = {};
    stmt->parseTree.reset();
    stmt->prepared = false;
    if (stmt->serviceStatement != nullptr) {
        // Only frees: nothing to report.
        (void)QDBFreeStatement(stmt->serviceStatement);
        // Nulled so that a second release does not free it twice.
        stmt->serviceStatement = nullptr;
    }
}
