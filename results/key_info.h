// KEYINFO: the state of an SQLForeignKeys result walk, made when such a result
// is first fetched and owned by the statement (STMT::catalog.keyInfo) until its close.
#pragma once

#include <cstdint>
#include <string>

struct KEYINFO {
    std::string primaryTable;  // PK_NAME is NULL while empty
    std::string foreignTable;  // FK_NAME is NULL while empty
    int16_t keyIndex = 0;      // pairs of the current table pair returned so far
    uint16_t keyCount = 0;     // pairs the current table pair has
    std::string pkColumns[15];
    std::string fkColumns[15];
    int16_t updateRule = -1;  // -1: NULL
    int16_t deleteRule = -1;
    int16_t deferrability = -1;
};
