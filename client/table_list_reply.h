// The table-list reply family: turns an API_GrantedDBs reply into application
// rows and table rows (tableListItem, client/table_list_item.h).
#pragma once

#include <vector>

#include "client/reply_base.h"
#include "client/table_list_item.h"

struct tableListExpatUserInfo : expatUserInfo {
    bool appRow = false;   // the last dbname made an application row
    bool haveRow = false;  // a dbname has made a row in this reply
    std::vector<tableListItem>* tables = nullptr;
    std::vector<tableListItem>* apps = nullptr;

    tableListExpatUserInfo() = default;
    ~tableListExpatUserInfo() = default;
};

void startElementTableList(void* userData, const char* name, const char** atts);
void endElementTableList(void* userData, const char* name);
void characterHandlerTableList(void* userData, const char* s, int len);
