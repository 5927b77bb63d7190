// Record replies, both the usefids and the structured form: "record" opens a
// row (first attribute = record id), "f" sets a field (first attribute = fid),
// a "url" or "version_numbers" child overrides the cell text. Cells that come
// before any record are dropped.
#include "client/record_reply.h"

#include <cstdlib>
#include <cstring>

#include "client/client_util.h"

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

std::map<int, std::string>* currentRow(tableCacheExpatUserInfo* info) {
    if (!info->tableCache || !info->haveRecord) return nullptr;
    return info->tableCache->currentRecord;
}

}  // namespace

void startElementTableCache(void* userData, const char* name, const char** atts) {
    auto* info = static_cast<tableCacheExpatUserInfo*>(userData);
    info->elementName = name;
    if (is(name, "BR")) return;
    info->text.clear();
    const char* first = qbc::idAttribute(atts, is(name, "record") ? "rid" : "id", 0);
    if (is(name, "f")) {
        info->fid = first ? std::atoi(first) : 0;
    } else if (is(name, "record")) {
        if (!first || !info->tableCache) {
            // A record without its id cannot be filed; its cells are dropped.
            info->haveRecord = false;
            if (info->tableCache) info->tableCache->currentRecord = nullptr;
            return;
        }
        info->rid = std::atoi(first);
        auto& row = info->tableCache->records[info->rid];
        info->tableCache->currentRecord = &row;
        info->haveRecord = true;
        row[RIDFID] = first;
    } else if (is(name, "luser")) {
        info->luserId = first ? first : "";
    }
}

void endElementTableCache(void* userData, const char* name) {
    auto* info = static_cast<tableCacheExpatUserInfo*>(userData);
    info->elementName = name;
    if (is(name, "f")) {
        if (info->valueSet) {
            info->valueSet = false;
        } else if (auto* row = currentRow(info)) {
            (*row)[info->fid] = info->text;
        }
    } else if (is(name, "BR")) {
        return;
    } else if (is(name, "version_numbers")) {
        info->valueSet = true;
        if (auto* row = currentRow(info)) (*row)[info->fid] = info->text;
    } else if (is(name, "url")) {
        if (!info->valueSet) {
            info->valueSet = true;
            if (auto* row = currentRow(info)) (*row)[info->fid] = info->text;
        }
    } else if (is(name, "luser")) {
        if (info->userNameById) (*info->userNameById)[info->luserId] = info->text;
        if (info->userIdByName) (*info->userIdByName)[info->text] = info->luserId;
    } else if (is(name, "record")) {
        // The row stays current until the next record opens; cells after it still belong to it.
    } else {
        info->storeShared(name);
    }
    info->elementName.clear();
}

void characterHandlerTableCache(void* userData, const char* s, int len) {
    auto* info = static_cast<tableCacheExpatUserInfo*>(userData);
    if (!info->elementName.empty()) info->text.append(s, static_cast<size_t>(len));
}
