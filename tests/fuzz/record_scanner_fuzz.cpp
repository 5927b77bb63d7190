// The linear reader against expat on the same bytes. When the reader takes a
// reply, expat must take it too, with the same events and the same cells in
// the record cache; when it declines, the handlers restarted and given the
// reply by expat must end as expat alone leaves them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "client/record_reply.h"
#include "client/table_cache.h"
#include "tests/client/reply_events.h"
#include "tests/client/xml_feed.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct filled {
    qdbTableCache cache;
    std::map<std::string, std::string> nameById, idByName;
    std::string errcode, errtext, errdetail, ticket;
    tableCacheExpatUserInfo info;
    bool parsed = false;
    filled() {
        info.errcode = &errcode;
        info.errtext = &errtext;
        info.errdetail = &errdetail;
        info.ticket = &ticket;
        info.tableCache = &cache;
        info.userNameById = &nameById;
        info.userIdByName = &idByName;
    }
    void expat(const std::string& xml) {
        parsed = feedXml(xml, &info, startElementTableCache, endElementTableCache, characterHandlerTableCache,
                         xml.size() + 1);
    }
    // What a caller keeps: the cells of a good reply that no check refused.
    std::map<int, std::map<int, std::string>> kept() {
        std::map<int, std::map<int, std::string>> out;
        if (!parsed || !info.rejected.empty()) return out;
        cache.commitLoad();
        for (int rid : cache.ids()) out[rid] = cache.fields(rid);
        return out;
    }
    std::string said() const { return errcode + "|" + errtext + "|" + errdetail + "|" + ticket + "|" + info.rejected; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    replyEvents fromScanner, fromExpat;
    const bool scanned = scannerEvents(xml, fromScanner);
    const bool parsed = expatEvents(xml, fromExpat);
    if (scanned) {
        FUZZ_CHECK(parsed);
        FUZZ_CHECK(fromScanner.log == fromExpat.log);
    }

    filled alone, fast;
    alone.expat(xml);
    fast.parsed = scanWholeReply(xml, scanHandlers{&fast.info, startElementTableCache, endElementTableCache,
                                                   characterHandlerTableCache});
    if (!fast.parsed) {
        restartTableCache(&fast.info);
        fast.expat(xml);
    }
    FUZZ_CHECK(fast.parsed == alone.parsed);
    if (alone.parsed) {
        FUZZ_CHECK(fast.said() == alone.said());
        FUZZ_CHECK(fast.nameById == alone.nameById);
    }
    FUZZ_CHECK(fast.kept() == alone.kept());
    return 0;
}
