// Application and table lists for the catalogue: fixed rows, one
// API_GrantedDBs for the whole account, or one application's schema with its
// tables, reports and system tables. Lists only grow; a filled table list
// stops every fetch.
#include "client/client_util.h"
#include "client/quickbase_client.h"
#include "client/table_list_reply.h"

// Fills the caller's lists by one of several paths, chosen from the kind, the application id and
// what the lists already hold. Paths that need no request return first. Without an application id
// the reply handlers write rows straight into both lists. With one, getSchema loads the
// application and then each child table, and the rows are built from schemaCache; a failure on the
// application's own lookup or schema returns with the error in st and no row added.
void QuickBaseClient::getTableList(requestState& st, tableListTypes kind, std::vector<tableListItem>* tables,
                                   std::vector<tableListItem>* apps, std::string appId, std::string appName,
                                   bool reportsAsTables) {
    if (!tables || !apps) return;
    if (kind == tlTableTypes) {
        // Asking twice adds the types once, whereas tlEmptyRow below appends a row at each call.
        if (tables->empty()) {
            for (const char* type : {"TABLE", "VIEW", "SYSTEM TABLE"}) {
                tableListItem row;
                row.tableType = type;
                tables->push_back(row);
            }
        }
        return;
    }
    if (kind == tlEmptyRow) {
        tables->push_back(tableListItem());
        return;
    }
    if (appId.empty()) {
        if (!tables->empty()) {
            // No request runs on this path, so an error code left by earlier work is cleared here.
            st.errcode = QDB_NO_ERROR;
            return;
        }
        tableListExpatUserInfo info;
        bindReplyRecord(info, st, ticket);
        info.tables = tables;
        info.apps = apps;
        InitRequest(st);
        addParameter(st, "realmAppsOnly", "1");
        if (adminOnly) addParameter(st, "adminOnly", "1");
        addParameter(st, "withembeddedtables", "1");
        addParameter(st, "Excludeparents", "0");
        PostParseXML(st, "main", "API_GrantedDBs", &info, startElementTableList, endElementTableList,
                     characterHandlerTableList);
        return;
    }
    // False also for tlApplications when apps already has rows; such a call goes on to the table
    // path.
    const bool applicationRow = kind == tlApplications && apps->empty();
    auto addApplicationRow = [&] {
        tableListItem row;
        row.appName = appName;
        row.dbid = appId;
        apps->push_back(row);
    };
    // A given name and id make the row without any request, and its dbid is then appId just as
    // passed.
    if (applicationRow && !appName.empty()) return addApplicationRow();
    if (!applicationRow && !tables->empty()) return;

    const std::string appDbid = getAppDBID(st, appId);
    if (st.errcode != QDB_NO_ERROR) return;
    getSchema(st, appDbid);
    if (st.errcode != QDB_NO_ERROR) return;
    // Without APPNAME the application is named as the service names it.
    if (appName.empty()) appName = schemaCache[appDbid].name;
    if (applicationRow) return addApplicationRow();

    for (const char* suffix : {"vars", "usersroles"}) {
        tableListItem row;
        row.appName = appName;
        row.tableType = "SYSTEM TABLE";
        row.dbid = appDbid + tableQidDelimiter + suffix;
        row.label = row.dbid;
        tables->push_back(row);
    }
    // Copy the children first: fetching their schemas grows the cache.
    const std::map<std::string, std::string> children = schemaCache[appDbid].chdbids;
    for (const auto& [alias, childDbid] : children) {
        (void)alias;
        getSchema(st, childDbid);
        // Taken after the fetch and used only until the next pass fetches again, so growth of the
        // cache cannot disturb it.
        const qdbSchema& child = schemaCache[childDbid];
        tableListItem row;
        row.appName = appName;
        row.dbid = childDbid;
        row.label = child.name + " " + childDbid;
        row.tableType = "TABLE";
        tables->push_back(row);
        for (const auto& [qid, props] : child.queries) {
            auto type = props.find("qytype");
            // Only queries whose qytype is exactly "table" become rows; one without the property
            // is skipped.
            if (type == props.end() || type->second != "table") continue;
            auto qname = props.find("qyname");
            tableListItem report;
            report.appName = appName;
            report.dbid = childDbid + tableQidDelimiter + tos<int>(qid);
            // For child "Orders" with dbid "b1", query 5 named "Open" gets dbid "b1~5" and label
            // "Orders: Open b1~5". A query without qyname keeps its row, with an empty name in the
            // label.
            report.label = child.name + ": " + (qname == props.end() ? std::string() : qname->second) + " " +
                           report.dbid;
            report.tableType = reportsAsTables ? "TABLE" : "VIEW";
            tables->push_back(report);
        }
    }
}
