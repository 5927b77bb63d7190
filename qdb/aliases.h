// QuickBase table aliases ("_DBID_" and the name with every byte other than a
// letter or digit made "_"), and the look-ups that turn an alias, a master-table
// tag or a pair of dbids into dbids through the connection's schema cache.
#pragma once

#include <string>

struct QDB;

std::string makeAlias(const std::string& name, bool upper);

// The dbid of the application's table whose alias is makeAlias(tableName, false);
// refetches the application's schema on every call. Empty when not found.
std::string getDBIDfromTableNameViaAlias(QDB* qdb, std::string applicationDbid, std::string tableName);

// True when a equals b or b is a table of a's application.
bool inSameApplication(QDB* qdb, std::string a, std::string b);
