// Record queries: chunked record loads into a table cache (API_DoQuery), the
// ordered record-id list as CSV (API_GenResultsTable) and counts
// (API_DoQueryCount), with the text splitters that go with them.
#include <climits>
#include <regex>
#include <sstream>

#include "client/client_util.h"
#include "client/posting.h"
#include "client/quickbase_client.h"
#include "client/record_reply.h"

void QuickBaseClient::loadRecordMap(requestState& st, const std::string& dbid, std::string query,
                                    std::string clist, std::string slist, std::string options,
                                    qdbTableCache* cache, bool versions, bool rawUser) {
    InitRequest(st);
    if (versions || rawUser) addParameter(st, "fmt", "structured");
    else
        addParameter(st, "usefids", "1");
    addParameter(st, "query", query);
    addParameter(st, "clist", clist);
    addParameter(st, "slist", slist);
    addParameter(st, "options", options);
    addParameter(st, "includeRids", "1");
    if (versions) {
        addParameter(st, "verbose", "true");
        addParameter(st, "version_number", "true");
    }
    // Only the fields asked for may come back ("a" asks for every field).
    std::set<int> asked;
    bool anyField = clist == "a";
    if (!anyField) {
        for (const std::string& fid : split(clist, '.'))
            if (!fid.empty()) asked.insert(STOI(fid));
    }
    tableCacheExpatUserInfo info;
    bindReplyRecord(info, st, ticket);
    info.tableCache = cache;
    info.askedFids = anyField ? nullptr : &asked;
    info.userNameById = &userNameById;
    info.userIdByName = &userIdByName;
    PostParseWholeXML(st, dbid, "API_DoQuery", &info, startElementTableCache, endElementTableCache,
                      characterHandlerTableCache, restartTableCache, &info);
    if (st.errcode == QDB_NO_ERROR && !info.rejected.empty())
        qbc::setError(st, QDB_ERROR_XML_PARSING, "Unexpected record reply.",
                      "The reply to API_DoQuery holds " + info.rejected + ".");
    if (!cache) return;
    // A reply that failed anywhere leaves nothing of itself in the cache.
    if (st.errcode == QDB_NO_ERROR) cache->commitLoad();
    else
        cache->abandonLoad();
}

void QuickBaseClient::genResultsTable(requestState& st, const std::string& dbid, std::string query,
                                      const std::string& clist, std::string slist, std::string options,
                                      std::string& reply) {
    InitRequest(st);
    addParameter(st, "query", query);
    addParameter(st, "clist", clist);
    addParameter(st, "slist", slist);
    addParameter(st, "options", options);
    reply.clear();
    // A failed transfer leaves its code in the request, which callers read.
    (void)APIPostQDBAPI(st, apiPath(dbid, "API_GenResultsTable"));
    (void)downloadToString(st, reply);
}

void QuickBaseClient::getRidVector(requestState& st, const std::string& dbid, std::string query, std::string slist,
                                   std::string options, std::vector<int>& rids, bool positions) {
    rids.clear();
    ridPositions.clear();
    std::string reply;
    genResultsTable(st, dbid, query, strRIDFID, slist, options + ".num-10000000.csv", reply);
    if (st.errcode != QDB_NO_ERROR) return;

    std::string why;
    if (parseRidList(reply, rids, positions ? &ridPositions : nullptr, &why)) return;
    // Nothing may be read or written on the strength of a damaged list.
    rids.clear();
    ridPositions.clear();
    const std::string shape = st.responseContentType.empty() ? std::string("no content type")
                                                             : "content type " + st.responseContentType;
    qbc::setError(st, QDB_ERROR_XML_PARSING, "Not a QuickBase reply.",
                  "The reply to API_GenResultsTable (" + shape + ") is not a list of record ids: " + why +
                      "; check QUICKBASESERVER and any proxy.");
}

namespace {

// A record id as the CSV writes it: digits, optionally grouped by commas and
// in double quotes, above 0. Anything else is a damaged list.
bool readRecordId(const std::string& reply, size_t start, size_t stop, int& rid) {
    if (stop - start >= 2 && reply[start] == '"' && reply[stop - 1] == '"') {
        ++start;
        --stop;
    }
    long long value = 0;
    size_t group = 0;  // digits since the last comma
    bool grouped = false;
    for (size_t i = start; i < stop; ++i) {
        const char ch = reply[i];
        if (ch == ',') {
            // "1,234": one to three digits first, then groups of three.
            if (group == 0 || group > 3 || (grouped && group != 3)) return false;
            grouped = true;
            group = 0;
            continue;
        }
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
        if (value > INT_MAX) return false;
        ++group;
    }
    if (value <= 0 || group == 0 || (grouped && group != 3)) return false;
    rid = static_cast<int>(value);
    return true;
}

}  // namespace

// Lines end in LF with an optional CR; the first line is the heading, empty
// lines carry nothing, and the last line counts without a final line end.
bool parseRidList(const std::string& reply, std::vector<int>& rids, std::map<int, uint64_t>* positions,
                  std::string* why) {
    auto fail = [&](std::string reason) {
        rids.clear();
        if (positions) positions->clear();
        if (why) *why = std::move(reason);
        return false;
    };
    const size_t first = reply.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return fail("the reply is empty");
    if (reply[first] == '<') return fail("the reply is markup (an HTML or XML page)");
    // Ids mostly come in ascending order: each then goes at the map's end
    // without a search; the last line of an id wins as before.
    const auto place = [&](int rid) {
        if (!positions) return;
        if (positions->empty() || positions->rbegin()->first < rid)
            positions->emplace_hint(positions->end(), rid, rids.size());
        else
            (*positions)[rid] = rids.size();
    };
    bool heading = true;
    size_t start = 0;
    uint64_t line = 0;
    const size_t size = reply.size();
    while (start < size) {
        if (!heading) {
            // Most lines are bare digits, read as they are passed; any other
            // line is read by the general way below.
            size_t at = start;
            long long value = 0;
            while (at < size && at - start < 10 && reply[at] >= '0' && reply[at] <= '9')
                value = value * 10 + (reply[at++] - '0');
            size_t next = at;  // past the line end after the digits
            if (at < size && reply[at] == '\r') ++next;
            const bool lineEnd = next == size || reply[next] == '\n';
            if (at > start && value > 0 && value <= INT_MAX && lineEnd) {
                ++line;
                const int rid = static_cast<int>(value);
                place(rid);
                rids.push_back(rid);
                start = next + 1;
                continue;
            }
        }
        size_t end = reply.find('\n', start);
        if (end == std::string::npos) end = reply.size();
        size_t stop = end;
        if (stop > start && reply[stop - 1] == '\r') --stop;
        ++line;
        if (heading) {
            heading = false;
        } else if (stop > start) {
            int rid = 0;
            if (!readRecordId(reply, start, stop, rid))
                return fail("line " + std::to_string(line) + " holds no record id");
            place(rid);
            rids.push_back(rid);
        }
        start = end + 1;
    }
    return true;
}

void QuickBaseClient::getRidVector(requestState& st, const std::string& dbid, std::string query, std::string slist,
                                   std::string options, std::vector<int>& rids) {
    getRidVector(st, dbid, std::move(query), std::move(slist), std::move(options), rids, false);
}

int QuickBaseClient::countRecords(requestState& st, const std::string& dbid, std::string query) {
    InitRequest(st);
    addParameter(st, "query", query);
    std::string matches = postSingleResult(st, dbid, "API_DoQueryCount", "numMatches");
    if (st.errcode == QDB_ERROR_PERMISSIONS) {
        // Counting refused: count the ids of the same query instead.
        std::vector<int> rids;
        getRidVector(st, dbid, query, strRIDFID, "", rids);
        return static_cast<int>(rids.size());
    }
    return st.errcode == QDB_NO_ERROR ? STOI(matches) : 0;
}

std::vector<std::string> split(std::string text, char delimiter) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, delimiter)) fields.push_back(field);
    return fields;
}

std::vector<std::string> splitIntoLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}
