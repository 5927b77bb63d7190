// The parse tree: SQLNODE with its kinds and per-kind payloads, and the memory
// that one tree owns (its node list, tree-owned strings, materialised record
// lists). The parser builds trees; analysis, push-down and execution fill them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <set>
#include <string>
#include <vector>

struct QDB;
struct QDBTABLEDEF;

// Node kinds.
enum sqlNode : int32_t {
    NODE_ROOT = 1,
    NODE_CREATE_TABLE = 2,
    NODE_DROP_TABLE = 3,
    NODE_SELECT = 4,
    NODE_INSERT = 5,
    NODE_DELETE = 6,
    NODE_UPDATE = 7,
    NODE_PASSTHROUGH = 8,
    NODE_TABLE_ITEM = 9,
    NODE_VALUE_ITEM = 10,
    NODE_COLUMN_ITEM = 11,
    NODE_SORT_ITEM = 12,
    NODE_GROUP_ITEM = 13,
    NODE_SET_ITEM = 14,
    NODE_COLUMN_DEF = 15,
    NODE_BOOLEAN = 16,
    NODE_COMPARISON = 17,
    NODE_ARITHMETIC = 18,
    NODE_AGGREGATE = 19,
    NODE_TABLE = 20,
    NODE_COLUMN = 21,
    NODE_STRING = 22,
    NODE_NUMBER = 23,
    NODE_PARAMETER = 24,
    NODE_USER = 25,
    NODE_NULL = 26,
    NODE_DATE = 27,
    NODE_TIME = 28,
    NODE_TIMESTAMP = 29,
    NODE_CREATE_INDEX = 30,
    NODE_DROP_INDEX = 31,
    NODE_SCALAR = 32,
    NODE_ALTER_TABLE = 33,
};

// Value types; the numbers equal the ODBC SQL type codes.
enum tlvxType : int32_t {
    TLVX_BINARY = -2,
    TLVX_UNTYPED = 0,
    TLVX_CHAR = 1,
    TLVX_NUMERIC = 2,
    TLVX_INTEGER = 4,
    TLVX_DOUBLE = 8,
    TLVX_DATE = 9,
    TLVX_TIME = 10,
    TLVX_TIMESTAMP = 11,
};

// Operators of Boolean, comparison and arithmetic nodes.
enum opTLVX : int32_t {
    OP_ASSIGN = 0,
    OP_EQ = 1,
    OP_NE = 2,
    OP_LE = 3,
    OP_LT = 4,
    OP_GE = 5,
    OP_GT = 6,
    OP_BETWEEN = 7,
    OP_NOT_BETWEEN = 8,
    OP_IN = 9,
    OP_NOT_IN = 10,
    OP_LIKE = 11,
    OP_NOT_LIKE = 12,
    OP_NEGATE = 13,
    OP_ADD = 14,
    OP_SUBTRACT = 15,
    OP_MULTIPLY = 16,
    OP_DIVIDE = 17,
    OP_NOT = 18,
    OP_AND = 19,
    OP_OR = 20,
    OP_EXISTS = 21,
    OP_ISIN = 22,
    OP_NOT_ISIN = 23,
};

// Aggregate functions.
enum aggEnum : int32_t {
    AGG_AVG = 0,
    AGG_COUNT = 1,
    AGG_MAX = 2,
    AGG_MIN = 3,
    AGG_SUM = 4,
};

// Quantifiers of comparison nodes.
enum : int16_t {
    QUANT_NONE = 0,
    QUANT_ALL = 1,
    QUANT_ANY = 2,
    QUANT_SUBQUERY = 3,
    QUANT_EXISTS = 4,
};

// Column-definition kinds.
enum : int32_t {
    COLDEF_PLAIN = 0,
    COLDEF_ONE_ARG = 1,
    COLDEF_TWO_ARGS = 2,
    COLDEF_PRIMARY_KEY = 3,
    COLDEF_FOREIGN_KEY = 4,
};

// Rows materialised by a SELECT for sorting, grouping, DISTINCT or a keyset.
// A row record: the producing SELECT's address (8 bytes), key values each with
// a NULL-flag byte, then from bookmarkOffset one 4-byte record id per table
// (0xFFFFFFFF for the NULL row of an outer join).
//
// Records may be held packed (keyPacking): the keys of [from, to) moved behind
// the record's other bytes, each text key without the blanks that pad it to
// its width, so that a key takes the value's length, not its column's. The
// record of the layout is what every reader sees (sql/exec/sort_records.h).
struct keyPacking {
    struct key {
        uint16_t start = 0;
        uint16_t width = 0;
        bool trimmed = false;  // a text key: held as its length byte and bytes
    };
    uint16_t from = 0;
    uint16_t to = 0;
    std::vector<key> keys;  // in order, each followed by its flag byte, tiling [from, to)
    bool active() const { return to > from; }
};

struct recordList {
    std::list<std::string> rows;
    std::list<std::string>::iterator current;
    bool currentSet = false;  // false while `current` is unset
    // One record per group, folded while the records were made (GroupFold).
    bool folded = false;
    // How the records are packed (none when inactive), and room for the
    // bytes of a packed record as read.
    keyPacking packing;
    std::string unpacked;
    recordList();
};

struct SQLNODE;
using SQLNODELIST = std::list<SQLNODE*>;
using StringPool = std::list<std::string*>;
using RecordListPool = std::list<recordList*>;

// The 16-byte value of a node, read by valueType.
union NodeValue {
    double number;          // INTEGER, DOUBLE
    char* text;             // CHAR, NUMERIC: NUL-terminated, owned elsewhere
    unsigned char* binary;  // BINARY: owned elsewhere
    DATE_STRUCT date;
    TIME_STRUCT time;
    TIMESTAMP_STRUCT timestamp;
    unsigned char bytes[16];
};
static_assert(sizeof(NodeValue) == 16, "node value is 16 bytes");

// Payloads, one per kind; names are tree-owned strings (char*), nodes are
// non-owning pointers into the same tree.
struct RootNode {
    QDB* qdb;
    StringPool* stringPool;
    RecordListPool* recordLists;
    SQLNODE* statement;
    SQLNODE* firstParameter;
    uint8_t parametersAppended;
    SQLNODE* lastParameter;  // tail of the parameter chain, so appending costs O(1)
};

struct SelectNode {
    uint8_t distinct;
    SQLNODE* selectList;
    SQLNODE* tableList;
    SQLNODE* where;
    SQLNODE* groupBy;
    SQLNODE* having;
    SQLNODE* orderBy;
    SQLNODE* nextUnion;
    SQLNODE* firstUnion;
    char* sortInstructions;
    int32_t rowLength;
    int32_t bookmarkOffset;
    SQLNODE* firstAggregate;
    int32_t selectKeyLength;
    char* distinctInstructions;
    uint8_t hasAggregates;
    SQLNODE* enclosingStatement;
    uint8_t sortPushedDown;
    int32_t rowCount;
    int64_t currentRow;
    recordList* rows;
    uint8_t distinctRows;
    unsigned char* groupRow;
    // 1 when the UNION joining this member to nextUnion has no ALL: duplicates
    // are removed across the members. `distinct` stays the member's own keyword.
    uint8_t unionDistinct;
    // Whether the service evaluated this SELECT's whole WHERE and its ORDER BY,
    // as its last run found; the statement's flags stand for the SELECT whose
    // rows are being read.
    uint8_t wherePushed;
    uint8_t sortsPushed;
    // Length of a DISTINCT record (its instruction's keys end there).
    int32_t distinctRowLength;
};

struct CreateTableNode {  // CREATE TABLE (2), ALTER TABLE (33)
    char* tableName;
    SQLNODE* columnDefs;
};

struct DropTableNode {
    char* tableName;
};

struct DropIndexNode {
    char* indexName;
};

struct CreateIndexNode {
    char* indexName;
    SQLNODE* table;
    SQLNODE* indexColumns;
    uint8_t unique;
};

struct InsertNode {
    SQLNODE* table;
    SQLNODE* columnList;
    SQLNODE* values;
};

struct DeleteNode {
    SQLNODE* table;
    SQLNODE* where;
};

struct UpdateNode {
    SQLNODE* table;
    SQLNODE* setList;
    SQLNODE* where;
};

struct TableItemNode {
    SQLNODE* table;
    SQLNODE* nextTable;
};

struct ValueItemNode {
    SQLNODE* expression;
    char* alias;
    SQLNODE* nextValue;
};

struct ColumnItemNode {
    SQLNODE* column;
    SQLNODE* nextColumn;
};

struct SortItemNode {
    SQLNODE* sortTerm;
    uint8_t descending;
    SQLNODE* nextSort;
};

struct GroupItemNode {
    SQLNODE* groupTerm;
    SQLNODE* nextGroup;
};

struct SetItemNode {
    SQLNODE* column;
    SQLNODE* value;
    SQLNODE* nextSet;
};

struct ColumnDefNode {
    char* columnName;
    char* typeName;
    int32_t definitionKind;
    uint32_t typePrecision;
    uint32_t typeScale;
    SQLNODE* nextColumnDef;
    int16_t sqlTypeRow;
};

struct BooleanNode {
    int32_t op;
    SQLNODE* left;
    SQLNODE* right;
};

struct ComparisonNode {
    int32_t op;
    int16_t quantifier;
    SQLNODE* left;
    SQLNODE* right;
    SQLNODE* third;
    int16_t keyLookupRank;
    SQLNODE* nextKeyRestriction;
    uint8_t pushedDown;
    QDBTABLEDEF* restrictedTable;
    SQLNODE* escape;  // LIKE: the string literal of {escape 'c'}, or null
};

struct ArithmeticNode {
    int32_t op;
    SQLNODE* left;
    SQLNODE* right;
    char* resultText;
    char* work1;
    char* work2;
    char* work3;
    int32_t sortKeyOffset;
    int32_t sortKeyLength;
    SQLNODE* owningStatement;
};

struct AggregateNode {
    int32_t aggregate;
    SQLNODE* expression;
    char* valueText;
    uint32_t rowOffset;
    uint32_t rowLength;
    int32_t sortKeyOffset;
    int32_t sortKeyLength;
    SQLNODE* owningSelect;
    SQLNODE* nextAggregate;
    double valueCount;
    std::set<std::string>* distinctValues;
};

struct ScalarNode {
    char* functionName;
    SQLNODE* arguments;
    int16_t scalarIndex;
    int16_t interval;
    uint8_t datePart;
    char* resultText;
    char* sortAlias;
    uint8_t fromRow;
    int32_t rowOffset;
    int32_t rowLength;
    int32_t sortKeyOffset;
    int32_t sortKeyLength;
    SQLNODE* owningStatement;
};

struct TableNode {
    char* tableName;
    char* alias;
    SQLNODE* joinLeft;
    SQLNODE* joinCondition;
    uint8_t innerJoin;
    QDBTABLEDEF* tableDef;
    int16_t keyRestrictionCount;
    SQLNODE* firstKeyRestriction;
    int16_t sortTableOrdinal;
    int16_t sortColumnCount;
    SQLNODE* firstSortItem;
    uint8_t nullRow;
    uint8_t noMatchYet;
    uint8_t conditionByIndex;  // the join index gives only records that meet joinCondition
    // A parenthesised SELECT standing in the FROM clause (tableName null, alias
    // its correlation name), when the outer query does more than select it all.
    SQLNODE* derivedSelect;
};

struct ColumnNode {
    char* qualifier;
    char* columnName;
    SQLNODE* tableNode;
    int16_t columnIndex;
    int32_t fieldId;
    char* valueText;
    uint8_t fromRow;
    int32_t rowOffset;
    int32_t rowLength;
    int32_t sortKeyOffset;
    int32_t sortKeyLength;
    SQLNODE* owningStatement;
};

struct StringNode {
    char* text;
};

struct NumberNode {
    double number;
    char* text;
};

struct ParameterNode {
    uint16_t ordinal;
    SQLNODE* nextParameter;
    char* valueText;
    uint8_t needsData;
    char* dataBuffer;
    SQLLEN dataBufferSize;
};

struct SQLNODE {
    // Header.
    int32_t nodeKind;   // sqlNode
    int32_t valueType;  // tlvxType
    int16_t sqlType;
    int32_t precision;
    int16_t scale;
    uint8_t isNull;
    NodeValue value;
    // Payload by kind.
    union {
        RootNode root;
        CreateTableNode createTable;  // also ALTER TABLE
        DropTableNode dropTable;
        SelectNode select;
        InsertNode insert;
        DeleteNode del;
        UpdateNode update;
        TableItemNode tableItem;
        ValueItemNode valueItem;
        ColumnItemNode columnItem;
        SortItemNode sortItem;
        GroupItemNode groupItem;
        SetItemNode setItem;
        ColumnDefNode columnDef;
        BooleanNode boolean;
        ComparisonNode comparison;
        ArithmeticNode arithmetic;
        AggregateNode aggregate;
        TableNode table;
        ColumnNode column;
        StringNode string;
        NumberNode number;
        ParameterNode parameter;
        DATE_STRUCT date;
        TIME_STRUCT time;
        TIMESTAMP_STRUCT timestamp;
        CreateIndexNode createIndex;
        DropIndexNode dropIndex;
        ScalarNode scalar;
    };
};

// A value the statement fixes for a run: a literal, a parameter or USER.
inline bool IsFixedValue(const SQLNODE* node) {
    switch (node ? node->nodeKind : 0) {
    case NODE_STRING:
    case NODE_NUMBER:
    case NODE_PARAMETER:
    case NODE_USER:
    case NODE_NULL:
    case NODE_DATE:
    case NODE_TIME:
    case NODE_TIMESTAMP: return true;
    default: return false;
    }
}

// Writes the empty value of the node's type (a zero byte count, an empty text,
// zero, a zeroed date or time) into its value; a text or binary value without
// a buffer is left alone. False for a type that has none.
inline bool ClearValue(SQLNODE* node) {
    switch (node->valueType) {
    case TLVX_BINARY:
        if (node->value.binary) std::memset(node->value.binary, 0, sizeof(int64_t));
        return true;
    case TLVX_CHAR:
    case TLVX_NUMERIC:
        if (node->value.text) node->value.text[0] = '\0';
        return true;
    case TLVX_INTEGER:
    case TLVX_DOUBLE: node->value.number = 0.0; return true;
    case TLVX_DATE: node->value.date = DATE_STRUCT{}; return true;
    case TLVX_TIME: node->value.time = TIME_STRUCT{}; return true;
    case TLVX_TIMESTAMP: node->value.timestamp = TIMESTAMP_STRUCT{}; return true;
    default: return false;
    }
}

// A new node of the kind, appended to the tree, with header defaults; null when
// memory runs out (callers then return 1001). The first node of a list is the root.
SQLNODE* AllocateNode(SQLNODELIST** tree, sqlNode kind);
// A tree-owned buffer of count zero bytes (plus a terminating NUL); null on no memory.
char* AllocateSpace(SQLNODELIST** tree, size_t count);
// A tree-owned copy of text; null on no memory.
char* AllocateString(SQLNODELIST** tree, const char* text);
char* AllocateString(SQLNODELIST** tree, const std::string& text);
// A numeric literal (INTEGER, precision 10, scale 0) for number; 0 or 1001.
[[nodiscard]] int AllocateNumericNode(SQLNODELIST** tree, SQLNODE** node, uint32_t number);
// A sort item for term; 0 or 1001.
[[nodiscard]] int AllocateSortColumnsNode(SQLNODELIST** tree, SQLNODE** node, SQLNODE* sortTerm, bool descending);
// Turns an allocated node into an empty column reference, keeping columnName and fieldId.
void initSqlColumnNode(SQLNODE* node);
// A new empty record list owned by the tree.
recordList* newRecordList(SQLNODELIST** tree);
SQLNODE* ToNode(SQLNODELIST* tree, SQLNODE* node);
// The root of a tree (first node), or null.
SQLNODE* RootOf(SQLNODELIST* tree);
// Frees the whole tree and sets the pointer to null; null is left alone.
void FreeTree(SQLNODELIST*& tree);
