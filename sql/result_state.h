// The result side's own per-statement state (STMT::results), beside the catalog
// and get-data fields the frame keeps for every subsystem.
#pragma once

#include <string>

struct QDBTABLEDEF;

struct ResultState {
    // The catalog text of the table a catalog walk stands on, computed once
    // per table rather than once per row.
    const QDBTABLEDEF* catalogTextTable = nullptr;
    std::string catalogTextDbid;
    std::string catalogText;
};
