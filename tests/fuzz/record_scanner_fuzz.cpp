// The linear reader against expat on the same bytes. When the reader takes a
// reply, expat must take it too, with the same events and the same cells in
// the record cache; when it declines, the handlers restarted and given the
// reply by expat must end as expat alone leaves them. The handlers are bound
// as the driver binds them, so the reader fills the cells of records itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "tests/client/reply_events.h"
#include "tests/client/xml_feed.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// What a caller keeps of a read: the cells of a good reply no check refused.
std::map<int, std::map<int, std::string>> kept(recordTarget& target, bool parsed) {
    if (!parsed || !target.info.rejected.empty()) return {};
    return target.cells();
}

bool expatReads(recordTarget& target, const std::string& xml) {
    return feedXml(xml, &target.info, startElementTableCache, endElementTableCache, characterHandlerTableCache,
                   xml.size() + 1);
}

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

    // Any field, and only the fields of the seeds (a refusal part way through).
    static const std::set<int> seedFields{6, 7, 8};
    for (const std::set<int>* asked : {static_cast<const std::set<int>*>(nullptr), &seedFields}) {
        recordTarget alone, fast;
        alone.info.askedFids = fast.info.askedFids = asked;
        const bool aloneParsed = expatReads(alone, xml);
        bool fastParsed = scanWholeReply(xml, fast.handlers());
        if (!fastParsed) {
            restartTableCache(&fast.info);
            fastParsed = expatReads(fast, xml);
        }
        FUZZ_CHECK(fastParsed == aloneParsed);
        if (aloneParsed) {
            FUZZ_CHECK(fast.said() == alone.said());
            FUZZ_CHECK(fast.nameById == alone.nameById);
        }
        FUZZ_CHECK(kept(fast, fastParsed) == kept(alone, aloneParsed));
    }
    return 0;
}
