// KEYINFO: the state of an SQLForeignKeys result walk, made when such a result
// is first fetched and owned by the statement (STMT::keyInfo) until its close.
#pragma once

#include <string>

struct KEYINFO {
    std::string primaryTable;
    std::string foreignTable;
    int columnCount = 0;
    std::string primaryColumns[15];
    std::string foreignColumns[15];
};
