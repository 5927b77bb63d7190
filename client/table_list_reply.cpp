// GrantedDBs replies: a "dbname" holding ": " is a table of the application
// named before it, any other name an application; the following "dbid"
// completes that row. A dbid with no row before it is ignored.
#include "client/table_list_reply.h"

#include <cstring>

// Expat callbacks that build list rows through one shared tableListExpatUserInfo. The start
// handler empties the text, the character handler gathers it piece by piece, and the end handler
// acts on the whole value. appRow and haveRow carry the outcome of a dbname forward to its dbid,
// so the two must arrive in that order.
void startElementTableList(void* userData, const char* name, const char**) {
    auto* info = static_cast<tableListExpatUserInfo*>(userData);
    info->elementName = name;
    if (std::strcmp(name, "BR") != 0) info->text.clear();
}

void endElementTableList(void* userData, const char* name) {
    auto* info = static_cast<tableListExpatUserInfo*>(userData);
    info->elementName = name;
    // Returning here leaves elementName set and the text intact, so characters after a line break
    // join those before it in one value.
    if (std::strcmp(name, "BR") == 0) return;
    if (std::strcmp(name, "dbid") == 0) {
        std::vector<tableListItem>* list = info->appRow ? info->apps : info->tables;
        if (info->haveRow && list && !list->empty()) {
            tableListItem& row = list->back();
            row.dbid = info->text;
            if (!info->appRow) {
                row.tableType = "TABLE";
                row.label += " " + info->text;
            }
        }
    } else if (std::strcmp(name, "dbname") == 0) {
        // The first ": " splits: "Sales: Orders" gives appName "Sales" and label "Sales: Orders",
        // to which a dbid of "b1" later adds " b1".
        size_t colon = info->text.find(": ");
        std::vector<tableListItem>* list = colon == std::string::npos ? info->apps : info->tables;
        if (list) {
            tableListItem row;
            if (colon == std::string::npos) {
                row.appName = info->text;
            } else {
                row.appName = info->text.substr(0, colon);
                row.label = info->text;
            }
            list->push_back(std::move(row));
            info->appRow = colon == std::string::npos;
            info->haveRow = true;
        }
    } else {
        info->storeShared(name);
    }
    info->text.clear();
    info->elementName.clear();
}

void characterHandlerTableList(void* userData, const char* s, int len) {
    auto* info = static_cast<tableListExpatUserInfo*>(userData);
    // Between a closing tag and the next opening one elementName is empty, which drops the
    // whitespace there.
    if (!info->elementName.empty()) info->text.append(s, static_cast<size_t>(len));
}
