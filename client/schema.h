// The structure of a table, application or report (`qdbSchema`, an entry of the
// client's schema cache) and the record cache of one table (`qdbTableCache`).
// Filled by the schema and record reply handlers (client/schema_reply.*,
// client/record_reply.*); read by the table-definition and record-cache layers.
#pragma once

#include <map>
#include <string>

#include "client/table_cache.h"

// One field or query of a schema: "@attribute" and child-element texts.
using schemaField = std::map<std::string, std::string>;

// The text under `key`; empty when the entry lacks it (nothing is added).
inline std::string schemaText(const schemaField& entry, const char* key) {
    auto it = entry.find(key);
    return it == entry.end() ? std::string() : it->second;
}

struct qdbSchema {
    std::string errcode;  // outcome of the fetch that last filled the entry
    std::string errtext;
    std::string errdetail;
    std::string key_fid = "3";                     // the table's key field id
    std::string unique_fid;                        // never filled from a reply; set by table definitions
    std::string app_id;                            // the dbid of the table's application
    std::string name;                              // table or application name
    std::map<std::string, std::string> chdbids;    // child alias -> child dbid
    std::map<std::string, std::string> variables;  // variable name -> value
    std::map<int, std::map<std::string, std::string>> fields;   // fid -> "@attr"/child -> text
    std::map<int, std::map<std::string, std::string>> queries;  // qid -> property -> text

    qdbSchema() = default;
    qdbSchema(const qdbSchema&) = default;
    qdbSchema(qdbSchema&&) = default;
    qdbSchema& operator=(const qdbSchema&) = default;
    qdbSchema& operator=(qdbSchema&&) = default;
    ~qdbSchema();
};
