// The record-id list reader (the CSV of API_GenResultsTable): any reply is
// read or refused; a list read has one id above 0 per non-empty line after the
// heading, and the positions name the last line of each id. A refused one
// leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/quickbase_client.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<int> rids;
    std::map<int, uint64_t> positions;
    std::string why;
    const bool list = parseRidList(reply, rids, &positions, &why);
    FUZZ_CHECK(list == why.empty());
    FUZZ_CHECK(list || (rids.empty() && positions.empty()));
    for (int rid : rids) FUZZ_CHECK(rid > 0);
    size_t lines = 0;
    for (size_t at = 0; at < reply.size();) {
        size_t end = reply.find('\n', at);
        if (end == std::string::npos) end = reply.size();
        ++lines;
        at = end + 1;
    }
    FUZZ_CHECK(rids.size() + (lines > 0 ? 1 : 0) <= lines || rids.empty());
    for (const auto& [rid, position] : positions) {
        FUZZ_CHECK(rid > 0 && position < rids.size() && rids[position] == rid);
    }
    return 0;
}
