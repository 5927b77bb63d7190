// Position marks, probes, the nesting guard and node makers shared by the grammar.
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/helpers.h"
#include "sql/parse/grammar.h"

namespace {
// The lexer's token buffer is unsigned, while the string helpers take plain char.
const char* asText(const unsigned char* tok) { return reinterpret_cast<const char*>(tok); }

// Reads one token from a copy of the position and stores the new position only on a match, so a
// failed probe consumes nothing. A lexer error counts as no match. The contents of tok are
// overwritten either way.
bool tryClass(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok,
              tokenType wanted) {
    tokenType cls;
    SqlText after;
    std::size_t left;
    if (GetToken(stmt, *text, *length, tok, &cls, &after, &left, false, false) != TLVX_OK) return false;
    // A null expected accepts whatever token has the wanted class. The class is compared too, so
    // the quoted name [order] does not match the keyword ORDER.
    if (cls != wanted || (expected && strcmpi(asText(tok), expected) != 0)) return false;
    *text = after;
    *length = left;
    return true;
}
// Stack kept free below the deepest grammar frame for the calls it makes;
// on a stack of less than twice this, half of the stack.
constexpr uintptr_t STACK_MARGIN = 96 * 1024;

// The lowest frame address the grammar may reach on this thread; hosts give
// worker threads small stacks, where the nesting limit alone would not hold.
uintptr_t stackFloor() {
    thread_local uintptr_t floor = 0;
    if (floor == 0) {
        // The floor is set to 1 before the queries, so a failed query is not repeated on this
        // thread. Real frame addresses lie above 1, which leaves the nesting limit as the sole
        // check.
        floor = 1;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* base = nullptr;
            std::size_t size = 0;
            // The base is the lowest address of the stack. A stack of 128 KiB keeps 64 KiB free,
            // one of 8 MiB keeps 96 KiB.
            if (pthread_attr_getstack(&attributes, &base, &size) == 0 && size > 0)
                floor = reinterpret_cast<uintptr_t>(base) + std::min<uintptr_t>(STACK_MARGIN, size / 2);
            pthread_attr_destroy(&attributes);
        }
    }
    return floor;
}

}  // namespace

Mark Save(SqlText* text, std::size_t* length, SQLNODELIST** tree) {
    SQLNODE* root = RootOf(*tree);
    // Remembers the parameter tail with the position, because a branch that is given up may
    // already have appended parameter markers.
    return Mark{*text, *length, root ? root->root.lastParameter : nullptr};
}

void Restore(const Mark& mark, SqlText* text, std::size_t* length, SQLNODELIST** tree) {
    *text = mark.text;
    *length = mark.length;
    SQLNODE* root = RootOf(*tree);
    // An unchanged tail means nothing was appended since Save. Otherwise the list is cut after the
    // saved tail; the dropped nodes are unlinked here, not freed.
    if (!root || root->root.lastParameter == mark.parameterTail) return;
    root->root.lastParameter = mark.parameterTail;
    if (mark.parameterTail) {
        mark.parameterTail->parameter.nextParameter = nullptr;
    } else {
        // A null tail was saved while the list was empty, so the head has to be cleared as well.
        root->root.firstParameter = nullptr;
    }
}

bool TrySymbol(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok) {
    return tryClass(stmt, text, length, expected, tok, TOKEN_SYMBOL);
}

bool TryKeyword(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok) {
    return tryClass(stmt, text, length, expected, tok, TOKEN_KEYWORD);
}

tokenType PeekToken(ParseContext* stmt, SqlText text, std::size_t length, unsigned char* tok) {
    tokenType cls;
    SqlText after;
    std::size_t left;
    // The position is passed by value, so the caller's stays put. A lexer error is reported as
    // TOKEN_END, the same as the real end of the text.
    if (GetToken(stmt, text, length, tok, &cls, &after, &left, false, false) != TLVX_OK) return TOKEN_END;
    return cls;
}

unsigned char NextByte(SqlText text, std::size_t length) {
    text = SkipBlanks(text, &length);
    return length > 0 ? *text : 0;
}

// Counts the level even when it is refused, since the destructor lowers the counter
// unconditionally. Callers test ok before going deeper: depth 1600 passes, 1601 does not, and a
// frame at or below the stack floor fails at any depth.
DepthGuard::DepthGuard(int32_t& counter) : depth(counter) {
    ++depth;
    ok = depth <= static_cast<int32_t>(MAX_PARSE_DEPTH) &&
         reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > stackFloor();
}

DepthGuard::~DepthGuard() { --depth; }

// Gives back every level that deeper() added, including one it refused.
ChainDepth::~ChainDepth() { stmt->depth -= levels; }

// Shares the depth counter of the statement, so operator chains and nesting draw on one limit.
// Only the count is tested here, not the stack.
bool ChainDepth::deeper() {
    ++levels;
    return ++stmt->depth <= static_cast<int32_t>(MAX_PARSE_DEPTH);
}

int TooDeep(std::string& detail) {
    detail = "The statement nests or chains operators more than " + std::to_string(MAX_PARSE_DEPTH) +
             " levels deep, or deeper than this thread's stack allows.";
    return PARSE_TOO_DEEP;
}

SQLNODE* NewNode(SQLNODELIST** tree, sqlNode kind) { return AllocateNode(tree, kind); }

int ParseStringLiteral(GRAMMAR_ARGS) {
    SQLNODE* node = NewNode(tree, NODE_STRING);
    if (!node) return TLVX_ERR_NO_MEMORY;
    // The node is allocated before the text is read; *out is set only once both have succeeded.
    int rc = GetString(stmt, text, length, tree, &node->string.text, tok);
    if (rc != TLVX_OK) return rc;
    *out = node;
    return TLVX_OK;
}

int AppendParameter(SQLNODELIST** tree, SQLNODE** out) {
    SQLNODE* node = NewNode(tree, NODE_PARAMETER);
    if (!node) return TLVX_ERR_NO_MEMORY;
    // The tree must already have a root, which holds both ends of the parameter list.
    RootNode& root = RootOf(*tree)->root;
    SQLNODE* last = root.lastParameter;
    // Numbering continues from the current tail, so Restore also rewinds it: with tail 2 saved and
    // 3 and 4 dropped, the next marker is 3 again.
    node->parameter.ordinal = last ? static_cast<uint16_t>(last->parameter.ordinal + 1) : 1;
    node->parameter.nextParameter = nullptr;
    node->parameter.valueText = nullptr;
    node->parameter.needsData = 0;
    node->parameter.dataBuffer = nullptr;
    node->parameter.dataBufferSize = 0;
    if (last) {
        last->parameter.nextParameter = node;
    } else {
        root.firstParameter = node;
    }
    root.lastParameter = node;
    *out = node;
    return TLVX_OK;
}

int ReadEscapeOpening(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok, bool* vendor) {
    int rc = GetSymbol(stmt, text, length, nullptr, tok);
    if (rc != TLVX_OK) return rc;
    if (std::strcmp(asText(tok), "{") == 0) {
        *vendor = false;
        return TLVX_OK;
    }
    // The lexer joins two dashes into one symbol, so a single comparison recognises the long form.
    // *vendor tells the caller which ending to pass to ReadEscapeClosing.
    if (std::strcmp(asText(tok), "--") == 0) {
        *vendor = true;
        return ReadVendorOpening(stmt, text, length, tok);
    }
    SetParseDetail(stmt, "--");
    return PARSE_SYNTAX;
}

int ReadEscapeClosing(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok, bool vendor) {
    if (!vendor) return GetSymbol(stmt, text, length, "}", tok);
    // The lexer returns the long ending "*)--" as three symbols, so they are read one by one.
    for (const char* symbol : {"*", ")", "--"}) {
        if (int rc = GetSymbol(stmt, text, length, symbol, tok)) return rc;
    }
    return TLVX_OK;
}

int ReadVendorOpening(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok) {
    struct Step {
        const char* symbol;  // or null for a word
        const char* word;
    };
    // The opening "--" has already been read by ReadEscapeOpening. Each row sets exactly one of
    // the two fields, and that selects the reader below.
    static const Step steps[] = {{"(", nullptr},    {"*", nullptr},         {nullptr, "vendor"},
                                 {"(", nullptr},    {nullptr, "Microsoft"}, {")", nullptr},
                                 {",", nullptr},    {nullptr, "product"},   {"(", nullptr},
                                 {nullptr, "ODBC"}, {")", nullptr}};
    for (const Step& step : steps) {
        int rc = step.symbol ? GetSymbol(stmt, text, length, step.symbol, tok)
                             : GetIdent(stmt, text, length, step.word, tok);
        if (rc != TLVX_OK) return rc;
    }
    return TLVX_OK;
}
