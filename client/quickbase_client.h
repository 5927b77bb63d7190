// The QuickBase client of one connection: credentials, ticket, settings copy,
// schema cache, user-name maps and the HTTPS transport, with one member per
// QuickBase API action. The record cache (qdb/record_cache.h) holds one.
// Outcomes are never thrown: they are left in the caller's requestState.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <expat.h>

#include "client/request_state.h"
#include "client/schema.h"
#include "client/table_list_item.h"
#include "client/transport.h"

// The kind of list asked of QuickBaseClient::getTableList; any other value acts as tlTables.
enum tableListTypes {
    tlApplications = 0,
    tlTables = 1,
    tlTableTypes = 2,
    tlEmptyRow = 3,
};

struct tableCacheExpatUserInfo;

struct QuickBaseClient {
    std::string uid;     // the signed-in user's id
    requestState state;  // the client's own request state
    std::string userAgent;
    std::map<std::string, std::string> settings;  // private copy of the connection's settings
    bool adminOnly = false;
    std::string ticket;
    std::string appToken;
    std::map<std::string, qdbSchema> schemaCache;  // dbid, or dbid~qid -> schema
    std::map<std::string, std::string> userNameById;
    std::map<std::string, std::string> userIdByName;
    std::map<int, uint64_t> ridPositions;  // rid -> line of the last rid list
    qdbXMLHTTP transport;

    QuickBaseClient(std::string userAgent, std::map<std::string, std::string>& settings);
    ~QuickBaseClient();
    QuickBaseClient(const QuickBaseClient&) = delete;
    QuickBaseClient& operator=(const QuickBaseClient&) = delete;

    // A setting of the private copy; missing reads as empty.
    std::string setting(const std::string& name) const;
    // The connection's own secrets (password or user token, application
    // token, ticket), for masking wherever a text may echo them.
    std::vector<std::string> secretValues() const;

    // --- requests and multipart parts (client/request_state.cpp, client/multipart.cpp)
    void InitRequest(requestState& state);
    void addParameter(requestState& state, const std::string& name, const std::string& value);
    std::string getTicket();
    void setTicket(const std::string& ticket);
    void setAppToken(const std::string& token);

    // --- posting and raw replies (client/posting.cpp)
    void PostParseXML(requestState& state, const std::string& id, const std::string& action, void* userData,
                      XML_StartElementHandler start, XML_EndElementHandler end, XML_CharacterDataHandler chars);
    void PostParsePathXML(requestState& state, const std::string& path, void* userData,
                          XML_StartElementHandler start, XML_EndElementHandler end,
                          XML_CharacterDataHandler chars);
    // As PostParseXML, but the reply is taken whole and read after the
    // transfer: by the linear reader when it takes the reply, else by expat,
    // after `restart(userData)` undoes what the reader handed the handlers. A
    // reply expat refuses gives the diagnostic a refusal during the transfer
    // gives. `cells`: the record handlers' state when they are the handlers,
    // for the reader to fill their cache itself.
    void PostParseWholeXML(requestState& state, const std::string& id, const std::string& action, void* userData,
                           XML_StartElementHandler start, XML_EndElementHandler end,
                           XML_CharacterDataHandler chars, void (*restart)(void*),
                           tableCacheExpatUserInfo* cells = nullptr);
    [[nodiscard]] int APIPostQDBAPI(requestState& state, const std::string& path);
    [[nodiscard]] int APINoXMLParsePost(requestState& state, const std::string& path, std::ostream& target);
    [[nodiscard]] int getResponseStream(requestState& state, const std::string& path);
    bool downloadToStream(requestState& state, std::ostream& target);
    bool downloadToString(requestState& state, std::string& target);
    static void URLDecode(std::string& text);
    static void SwapChar(std::string& text, char from, char to);

    // --- sign-in, identity, dbid check (client/sign_in.cpp)
    bool isDBIDValid(std::string dbid, requestState& state);
    std::string authenticate(requestState& state);
    std::string loadUID(requestState& state);
    std::string loadUID(requestState& state, const std::string& email);

    // --- schemas (client/schemas.cpp)
    void getSchema(requestState& state, std::string id);
    // Posts the started request and reads its reply as a schema, which enters
    // the cache under `key` only when the whole reply was read.
    void fetchSchema(requestState& state, const std::string& dbid, const char* action, const std::string& key);
    void getReportSchema(requestState& state, std::string dbid, std::string qid, std::string clist);
    std::string getAppDBID(requestState& state, std::string dbid);
    // True when the cached schema of `dbid` marks field `fid` as a file field; adds nothing.
    bool isFileField(const std::string& dbid, int fid) const;

    // --- application and table lists (client/table_lists.cpp)
    void getTableList(requestState& state, tableListTypes kind, std::vector<tableListItem>* tables,
                      std::vector<tableListItem>* apps, std::string appId, std::string appName,
                      bool reportsAsTables);

    // --- query strings (client/query_string.cpp, the one place that writes query
    // text; the builder is queryCriteria in client/query_string.h).
    // Terms are (fid, operator, value) triples, AND-ed; a non-empty `criteria`
    // stands in their place; `reportCriteria` is AND-ed with the result.
    // Kept for the interface; the driver builds its queries with queryCriteria.
    static std::string makeQueryFromVector(const std::vector<std::string>& terms, std::string criteria,
                                           std::string reportCriteria);
    static std::string makePeriodDelimitedList(const std::set<int>& fids);

    // --- record queries and counts (client/record_queries.cpp)
    void loadRecordMap(requestState& state, const std::string& dbid, std::string query, std::string clist,
                       std::string slist, std::string options, qdbTableCache* cache, bool versions, bool rawUser);
    void genResultsTable(requestState& state, const std::string& dbid, std::string query, const std::string& clist,
                         std::string slist, std::string options, std::string& reply);
    void getRidVector(requestState& state, const std::string& dbid, std::string query, std::string slist,
                      std::string options, std::vector<int>& rids, bool positions);
    void getRidVector(requestState& state, const std::string& dbid, std::string query, std::string slist,
                      std::string options, std::vector<int>& rids);
    int countRecords(requestState& state, const std::string& dbid, std::string query);

    // --- record adds and edits (client/record_writes.cpp)
    std::string AddRecord(requestState& state, const std::string& dbid, std::map<int, std::string> values,
                          std::set<int> fids, bool binaryFiles);
    std::string EditRecord(requestState& state, const std::string& dbid, std::string rid,
                           std::map<int, std::string> values, std::set<int> fids, bool binaryFiles);
    std::string EditRecordByKey(requestState& state, const std::string& dbid, std::string key,
                                std::map<int, std::string> values, std::set<int> fids, bool binaryFiles);
    void CreateAddEditRecordPayload(requestState& state, const std::string& dbid,
                                    std::map<int, std::string> values, std::set<int> fids, bool binaryFiles);

    // --- field parts and file contents (client/field_parts.cpp)
    void addFieldParameter(requestState& state, std::string fid, const std::string& value, std::string fileName,
                           bool binaryFiles);
    bool appendFileBinaryToString(std::string& path, std::string& output);

    // --- file attachments (client/attachments.cpp)
    void uploadFileAttachment(requestState& state, const std::string& dbid, std::string rid, std::string fid,
                              std::string value, std::string fileName, bool binaryFiles);
    void uploadFileAttachments(requestState& state, const std::string& dbid, std::string rid,
                               std::map<int, std::string> values, std::set<int> fids, bool binaryFiles,
                               bool skipFirst);
    bool downloadFileAttachment(requestState& state, const std::string& columnName, std::string& path,
                                const std::string& dbid, const std::string& rid, const std::string& fid,
                                const std::string& version);

    // --- CSV import and purge (client/csv_import.cpp)
    int importFromCSV(requestState& state, const std::string& dbid, const std::string& csv,
                      const std::string& clist, const std::string& mergeFieldId);
    int purgeRecords(requestState& state, const std::string& dbid, std::string query);

    // --- table and field definitions (client/definitions.cpp)
    std::string createTable(requestState& state, const std::string& appDbid, std::string name);
    void deleteTable(requestState& state, std::string dbid);
    void setKeyField(requestState& state, const std::string& dbid, std::string fid);
    void deleteField(requestState& state, const std::string& dbid, std::string fid);
    int addField(requestState& state, const std::string& dbid, std::string label, std::string type,
                 bool isVirtual);
    int setFieldProperties(requestState& state, const std::string& dbid, std::string fid,
                           std::map<std::string, std::string> properties);

    // --- users and roles (client/users_roles.cpp)
    void getUserRoles(requestState& state, const std::string& appDbid,
                      std::map<std::string, std::map<std::string, std::string>>* users,
                      std::map<std::string, std::map<std::string, std::string>>* userRoles);
    void addUserOrGroupToRole(requestState& state, const std::string& appDbid, const std::string& user,
                              const std::string& roleId, const std::string& kind);
    void removeUserOrGroupFromRole(requestState& state, const std::string& appDbid, const std::string& user,
                                   const std::string& roleId, const std::string& kind);
    void changeUserRole(requestState& state, const std::string& appDbid, const std::string& user,
                        const std::string& roleId, const std::string& newRoleId);

    // --- pages and variables (client/pages_variables.cpp)
    void getDBPage(requestState& state, const std::string& appDbid, std::string pageName, std::string& pageBody);
    void addReplaceDBPage(requestState& state, const std::string& appDbid, std::string pageName,
                          const std::string& pageBody);
    void setDBVar(requestState& state, const std::string& appDbid, std::string varName, std::string value);

    // --- encoders kept for the interface (client/form_helpers.cpp); nothing in the driver calls them.
    // Letters, digits and ~ ! * ( ) ' _ as they are, a blank as "+", every other byte %XX.
    static std::string urlencode(const std::string& text);
    // The byte's two upper-case hexadecimal digits.
    static std::string char2hex(char byte);
    // 16 times the first character's value plus the second's; a character that
    // is no hexadecimal digit counts as its own code.
    static int IntFromHex(const char* twoChars);
    // Appends name=value pairs joined by "&", URL-encoded, in name order; with
    // `fill` a name holding "user" or "login" (any case) gets the UID setting,
    // else one holding "password" the PWD setting.
    void buildURLEncodedNameValuePairs(std::string& output, std::map<std::string, std::string> pairs, bool fill);
    // The ASCII-only lower-casing of base/text_case.h.
    static void crushToLower(const std::string& text, std::string& output);
    static std::string crushToLower(const std::string& text);

private:
    // Room to reserve for the next whole reply: the largest page so far, up to 8 MiB.
    size_t wholeReplyHint = 64 * 1024;
    // Runs a prepared request whose reply is not XML: the body goes to `write`
    // only while the status is 2xx; a non-2xx status is a failure. True on success.
    bool receiveRaw(requestState& state, curl_write_callback write, void* writeData);
    // One add or edit: the field parts, "msInUTC", then `keyPart` = `keyValue`
    // when a name is given; the text of `targetElement`, empty on failure.
    std::string writeRecord(requestState& state, const std::string& dbid, std::map<int, std::string> values,
                            std::set<int> fids, bool binaryFiles, const char* action, const char* keyPart,
                            const std::string& keyValue, const char* targetElement);
    // Adds a user or group to a role or removes it, with the user and group actions given.
    void sendRoleMembership(requestState& state, const std::string& appDbid, const std::string& user,
                            const std::string& roleId, const std::string& kind, const char* userAction,
                            const char* groupAction);
    // Resolves a user argument holding "@" to its user id; false leaves the lookup's error.
    bool resolveUser(requestState& state, const std::string& user, std::string& userId);
    // Posts one action with the single-result family; returns the target element's text.
    std::string postSingleResult(requestState& state, const std::string& id, const std::string& action,
                                 const std::string& targetElement);
};

// The record ids of an API_GenResultsTable CSV reply, in order, with their positions.
// False, with the lists empty and the reason in `why`, when the reply is not a
// list of record ids (markup, an empty reply, a line that is no id).
bool parseRidList(const std::string& reply, std::vector<int>& rids, std::map<int, uint64_t>* positions,
                  std::string* why = nullptr);
std::vector<std::string> split(std::string text, char delimiter);
std::vector<std::string> splitIntoLines(const std::string& text);
void scrubFilePath(std::string& text);
