// The record reply family: streams the records of an API_DoQuery reply into a
// table's qdbTableCache (staged; loadRecordMap commits them only when the whole
// reply was good) and the reply's lusers into the client's name maps.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/reply_base.h"
#include "client/schema.h"

struct tableCacheExpatUserInfo : expatUserInfo {
    qdbTableCache* tableCache = nullptr;
    std::map<std::string, std::string>* userNameById = nullptr;
    std::map<std::string, std::string>* userIdByName = nullptr;
    // Field ids the request asked for; null accepts any.
    const std::set<int>* askedFids = nullptr;
    // Set when the reply holds what no request asked for; the load is then refused.
    std::string rejected;
    // askedFids as a table by field id, made at the first cell (empty when
    // the ids are too large for one; the set answers then).
    std::vector<char> askedTable;
    bool askedTableMade = false;
    bool asked(int fid) {
        if (askedTableMade && !askedTable.empty())
            return fid >= 0 && static_cast<size_t>(fid) < askedTable.size() &&
                   askedTable[static_cast<size_t>(fid)];
        return askedFirst(fid);
    }
    bool askedFirst(int fid);

    bool inRecord = false;
    bool inCell = false;
    int childRank = 0;       // 0 the cell's own text, 1 a url child, 2 version_numbers
    bool inChild = false;    // inside a url or version_numbers child
    bool takeChild = false;  // that child gives the cell's value
    std::string luserId;

    tableCacheExpatUserInfo() = default;
    ~tableCacheExpatUserInfo() = default;
};

// Undoes what a reader handed the handlers so far, for a new read of the same
// reply: the staged records and the open element state.
void restartTableCache(void* userData);
void startElementTableCache(void* userData, const char* name, const char** atts);
void endElementTableCache(void* userData, const char* name);
void characterHandlerTableCache(void* userData, const char* s, int len);
