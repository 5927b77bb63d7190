// QuickBase query text and field lists. This is the one place that writes
// query terms: every value is escaped here, so no value can close its term.
#include "client/quickbase_client.h"
#include "odbc/helpers.h"

std::string QuickBaseClient::escapeQueryValue(const std::string& value) {
    std::string out;
    out.reserve(value.size() + 2);
    for (char ch : value) {
        if (ch == '\'') out += "''";
        else if (ch == '\\') out += "\\\\";
        else out += ch;
    }
    return out;
}

std::string QuickBaseClient::makeQueryTerm(const std::string& fid, const std::string& op,
                                           const std::string& value) {
    return "{'" + escapeQueryValue(fid) + "'." + op + ".'" + escapeQueryValue(value) + "'}";
}

std::string QuickBaseClient::makeQueryFromVector(const std::vector<std::string>& terms,
                                                 std::string criteria, std::string reportCriteria) {
    std::string query;
    if (!criteria.empty()) {
        query = std::move(criteria);
    } else {
        for (size_t i = 0; i + 2 < terms.size(); i += 3) {
            if (!query.empty()) query += "AND";
            query += makeQueryTerm(terms[i], terms[i + 1], terms[i + 2]);
        }
    }
    if (reportCriteria.empty()) return query;
    if (query.empty()) return reportCriteria;
    return "(" + query + ")AND(" + reportCriteria + ")";
}

std::string QuickBaseClient::makePeriodDelimitedList(const std::set<int>& fids) {
    std::string out;
    for (int fid : fids) {
        if (!out.empty()) out += '.';
        out += tos<int>(fid);
    }
    return out;
}
