// Record replies, both the usefids and the structured form: "record" opens a
// row (its first attribute is the record id), "f" a cell (first attribute the
// field id); a "url" or "version_numbers" child gives the cell's value instead
// (version_numbers wins). "BR" inside a cell is a line break. Cell text goes
// straight into the table cache as it streams in; names are compared, never
// copied. A record id or field id that is not a number, or a field the request
// did not ask for, refuses the whole reply.
#include "client/record_reply.h"

#include <charconv>
#include <cstring>

#include "client/client_util.h"

bool tableCacheExpatUserInfo::askedFirst(int fid) {
    if (!askedTableMade) {
        askedTableMade = true;
        if (!askedFids->empty() && *askedFids->begin() >= 0 && *askedFids->rbegin() < 65536) {
            askedTable.assign(static_cast<size_t>(*askedFids->rbegin()) + 1, 0);
            for (int id : *askedFids) askedTable[static_cast<size_t>(id)] = 1;
        }
    }
    if (askedTable.empty()) return askedFids->count(fid) != 0;
    return fid >= 0 && static_cast<size_t>(fid) < askedTable.size() && askedTable[static_cast<size_t>(fid)];
}

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The first attribute's value, or null.
const char* firstAttribute(const char** atts) { return atts && atts[0] && atts[1] ? atts[1] : nullptr; }

// A whole positive decimal number, or 0.
int positiveNumber(const char* text) {
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    int value = 0;
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || ptr == text || value <= 0) return 0;
    return value;
}

void reject(tableCacheExpatUserInfo* info, std::string why) {
    if (info->rejected.empty()) info->rejected = std::move(why);
}


void startElementTableCacheBody(void* userData, const char* name, const char** atts) {
    auto* info = static_cast<tableCacheExpatUserInfo*>(userData);
    if (!info->rejected.empty()) return;
    if (info->inCell) {
        if (is(name, "BR")) {
            if (info->inChild ? info->takeChild : info->childRank == 0) info->tableCache->appendCell("\n", 1);
            return;
        }
        const int rank = is(name, "version_numbers") ? 2 : is(name, "url") ? 1 : 0;
        info->inChild = true;
        info->takeChild = rank > info->childRank;
        if (info->takeChild) {
            info->childRank = rank;
            info->tableCache->resetCell();
        }
        return;
    }
    if (is(name, "BR")) return;  // joins the text around it
    info->text.clear();
    if (is(name, "f")) {
        if (!info->inRecord) return;
        const char* id = firstAttribute(atts);
        const int fid = positiveNumber(id);
        if (fid == 0) return reject(info, std::string("a field id that is not a number: ") + (id ? id : "none"));
        if (info->askedFids && fid != RIDFID && !info->asked(fid))
            return reject(info, "field " + std::to_string(fid) + " that was not asked for");
        info->tableCache->beginCell(fid);
        info->inCell = true;
        info->childRank = 0;
        info->inChild = false;
    } else if (is(name, "record")) {
        if (!info->tableCache) return;
        const char* id = firstAttribute(atts);
        const int rid = positiveNumber(id);
        if (rid == 0) return reject(info, std::string("a record id that is not a number: ") + (id ? id : "none"));
        info->tableCache->beginRecord(rid);
        info->inRecord = true;
    } else if (is(name, "luser")) {
        const char* id = firstAttribute(atts);
        info->luserId = id ? id : "";
    }
}

void endElementTableCacheBody(void* userData, const char* name) {
    auto* info = static_cast<tableCacheExpatUserInfo*>(userData);
    if (!info->rejected.empty()) return;
    if (info->inCell) {
        if (is(name, "BR")) return;
        if (info->inChild) {
            info->inChild = false;
            return;
        }
        info->tableCache->endCell();
        info->inCell = false;
        return;
    }
    if (is(name, "BR")) return;
    if (is(name, "record")) {
        if (info->inRecord) info->tableCache->endRecord();
        info->inRecord = false;
    } else if (is(name, "luser")) {
        if (info->userNameById) (*info->userNameById)[info->luserId] = info->text;
        if (info->userIdByName) (*info->userIdByName)[info->text] = info->luserId;
    } else if (!info->inRecord) {
        info->storeShared(name);
    }
    info->text.clear();
}

void characterHandlerTableCacheBody(void* userData, const char* s, int len) {
    auto* info = static_cast<tableCacheExpatUserInfo*>(userData);
    if (info->inCell) {
        if (info->inChild ? info->takeChild : info->childRank == 0)
            info->tableCache->appendCell(s, static_cast<size_t>(len));
    } else if (!info->inRecord) {
        info->text.append(s, static_cast<size_t>(len));
    }
}

}  // namespace


void restartTableCache(void* userData) {
    auto* info = static_cast<tableCacheExpatUserInfo*>(userData);
    if (info->tableCache) info->tableCache->abandonLoad();
    info->rejected.clear();
    info->text.clear();
    info->inRecord = info->inCell = info->inChild = info->takeChild = false;
    info->childRank = 0;
    info->luserId.clear();
}

// The cache may fail to grow; no exception may cross expat.
void startElementTableCache(void* userData, const char* name, const char** atts) {
    try {
        startElementTableCacheBody(userData, name, atts);
    } catch (...) {
        reject(static_cast<tableCacheExpatUserInfo*>(userData), "no memory for the records");
    }
}

void endElementTableCache(void* userData, const char* name) {
    try {
        endElementTableCacheBody(userData, name);
    } catch (...) {
        reject(static_cast<tableCacheExpatUserInfo*>(userData), "no memory for the records");
    }
}

void characterHandlerTableCache(void* userData, const char* s, int len) {
    try {
        characterHandlerTableCacheBody(userData, s, len);
    } catch (...) {
        reject(static_cast<tableCacheExpatUserInfo*>(userData), "no memory for the records");
    }
}
