// The implicit-descriptor set-up of a new statement, the descriptor list of a
// connection, and the error recording that the entry guard uses.
// Allocation and release through the ODBC API are in handle_alloc.cpp.
#include "odbc/handles.h"

#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"

namespace {
void initImplicit(DESC& desc, STMT* stmt, STMT* owner, int64_t bindType) {
    DBC* dbc = stmt->dbc;
    desc.handleType = HANDLE_KIND_DESC;
    desc.allocType = SQL_DESC_ALLOC_AUTO;
    desc.dbc = dbc;
    desc.bindType = bindType;
    desc.rowsProcessedPtr = nullptr;
    desc.arrayStatusPtr = nullptr;
    desc.bindOffset = 0;
    desc.bindOffsetPtr = &desc.bindOffset;
    desc.rows = nullptr;
    desc.ownerStmt = owner;
    desc.error.clearCode();
    desc.next = dbc->descriptors;
    dbc->descriptors = &desc;
}
}  // namespace

void setUpImplicitDescriptors(STMT* stmt) {
    initImplicit(stmt->ird, stmt, stmt, 0);
    stmt->ard = &stmt->ardImplicit;
    initImplicit(stmt->ardImplicit, stmt, nullptr, stmt->dbc->defaultBindType);
    initImplicit(stmt->ipd, stmt, stmt, 0);
    stmt->apd = &stmt->apdImplicit;
    initImplicit(stmt->apdImplicit, stmt, nullptr, 0);
}

void unlinkDescriptor(DBC* dbc, DESC* desc) {
    for (DESC** link = &dbc->descriptors; *link != nullptr; link = &(*link)->next) {
        if (*link == desc) {
            *link = desc->next;
            desc->next = nullptr;
            return;
        }
    }
}

// A caught failure is an error whatever its code: the guard returns SQL_ERROR.
void recordCaught(ENV* env, int code, const std::string& text) {
    if (env) (void)env->error.set(code, text);
}

void recordCaught(DBC* dbc, int code, const std::string& text) {
    if (dbc) (void)dbc->error.set(code, text, text);
}

void beginCall(DBC* dbc) noexcept {
    if (dbc) dbc->error.clearDetail();
}

void recordCaught(STMT* stmt, int code, const std::string& text) {
    if (stmt) (void)stmt->error.set(code, text, text);
}

// A descriptor's one text is its detail.
void recordCaught(DESC* desc, int code, const std::string& text) {
    if (desc) (void)desc->error.set(code, text);
}

void recordCaught(SQLSMALLINT handleType, SQLHANDLE handle, int code, const std::string& text) {
    switch (handleType) {
    case SQL_HANDLE_ENV: recordCaught(static_cast<ENV*>(handle), code, text); break;
    case SQL_HANDLE_DBC: recordCaught(static_cast<DBC*>(handle), code, text); break;
    case SQL_HANDLE_STMT: recordCaught(static_cast<STMT*>(handle), code, text); break;
    case SQL_HANDLE_DESC: recordCaught(static_cast<DESC*>(handle), code, text); break;
    default: break;
    }
}
