// The record reply family: writes the records of an API_DoQuery reply into a
// table's qdbTableCache and the reply's lusers into the client's name maps.
#pragma once

#include <map>
#include <string>

#include "client/reply_base.h"
#include "client/schema.h"

struct tableCacheExpatUserInfo : expatUserInfo {
    bool valueSet = false;
    std::string dbid;
    int rid = 0;
    int fid = 0;
    bool haveRecord = false;   // a "record" tag has opened a row in this reply
    std::string luserId;
    qdbTableCache* tableCache = nullptr;
    std::map<std::string, std::string>* userNameById = nullptr;
    std::map<std::string, std::string>* userIdByName = nullptr;

    tableCacheExpatUserInfo() = default;
    ~tableCacheExpatUserInfo() = default;
};

void startElementTableCache(void* userData, const char* name, const char** atts);
void endElementTableCache(void* userData, const char* name);
void characterHandlerTableCache(void* userData, const char* s, int len);
