// The reply-handler families fed canned replies three bytes at a time: what
// each stores, the BR and white-space rules, error elements and the ticket,
// and unexpected XML (missing attributes, cells before records) ignored.
#include <gtest/gtest.h>

#include "client/record_reply.h"
#include "client/reply_base.h"
#include "client/schema_reply.h"
#include "client/table_list_reply.h"
#include "client/user_reply.h"
#include "tests/client/xml_feed.h"

namespace {

// Feeds canned XML through the start, end and character handlers of one reply family at a time and
// checks what they stored. Outcome owns the error and ticket strings, while the info struct only
// points at them, so the tests create Outcome first and bind it before feeding. After the feed a
// test reads both its Outcome and the family's own target, such as a schema, a list or a cache.
// The record family needs one step more: its cells stay staged until the load is committed or
// abandoned.
struct Outcome {
    // The ticket starts as "old" so that a test can see a handler leave it alone, as the user
    // roles test does.
    std::string errcode = "0", errtext, errdetail, ticket = "old";
    // Takes the base type, so one binder serves the different info structs. It stores addresses:
    // the Outcome must stay where it is while the info is in use.
    void bind(expatUserInfo& info) {
        info.errcode = &errcode;
        info.errtext = &errtext;
        info.errdetail = &errdetail;
        info.ticket = &ticket;
    }
};

}  // namespace

TEST(SingleResult, TargetErrorsTicketAndAttributes) {
    Outcome out;
    singleResultExpatUserInfo info;
    out.bind(info);
    info.targetElement = "rid";
    ASSERT_TRUE(
        feedXml("<qdbapi><errcode>0</errcode><errtext>No<BR/>error</errtext>\n <rid>5</rid>"
                "<rids><rid a=\"1\">7</rid><x id=\"9\"/><y id=\"10\"/></rids><ticket>T2</ticket></qdbapi>",
                &info, startElementSingleResult, endElementSingleResult, characterHandlerSingleResult));
    // The target occurs twice and the later one replaces the earlier: first "5", then "7", not
    // "57". The <rids> around the second is not taken for the target.
    EXPECT_EQ(info.result, "7");
    // The break is dropped and the texts on both sides are joined; only record cells turn it into
    // a new line.
    EXPECT_EQ(out.errtext, "Noerror");
    EXPECT_EQ(out.ticket, "T2");
    // Attributes are kept by name alone, so the id "10" of <y> overwrites the "9" of <x>.
    EXPECT_EQ(info.attributes["id"], "10");
}

TEST(SchemaReply, FieldsQueriesVariablesChildren) {
    Outcome out;
    qdbSchema schema;
    schemaCacheExpatUserInfo info(&schema);
    out.bind(info);
    // Several elements stand where a look at the tag name alone would misfile them: a var outside
    // <variables>, a name inside a query, an errcode inside a field, and a field without an id.
    const std::string xml =
        "<qdbapi><errcode>0</errcode><table><name>Orders</name><original><app_id>bq2x7v9s</app_id>"
        "<key_fid>6</key_fid></original>\n"
        "<variables><var name=\"Blue\">14</var></variables><var name=\"Out\">1</var>"
        "<chdbids><chdbid name=\"_dbid_orders\">bq2x7vaa</chdbid></chdbids>"
        "<queries><query id=\"5\"><qyname>Open</qyname><name>inner</name><qytype>table</qytype></query></queries>"
        "<fields><field id=\"6\" field_type=\"text\" base_type=\"text\">\n  <label>Cust<BR/>omer</label>\n"
        "  <choices><choice>A</choice><choice>B</choice></choices><errcode>x</errcode></field>"
        "<field field_type=\"file\" id=\"7\"><label>Doc</label></field>"
        "<field id=\"6\" mode=\"virtual\"><unique>1</unique></field><field><label>none</label></field>"
        "</fields></table></qdbapi>";
    ASSERT_TRUE(feedXml(xml, &info, startElementSchemaCache, endElementSchemaCache, characterHandlerSchemaCache));
    // Still the table's own name, although the query further on has a <name> too.
    EXPECT_EQ(schema.name, "Orders");
    EXPECT_EQ(schema.app_id, "bq2x7v9s");
    EXPECT_EQ(schema.key_fid, "6");
    // The whole map is compared, so the "Out" variable that follows </variables> would show up
    // here.
    EXPECT_EQ(schema.variables, (std::map<std::string, std::string>{{"Blue", "14"}}));
    EXPECT_EQ(schema.chdbids["_dbid_orders"], "bq2x7vaa");
    EXPECT_EQ(schema.queries[5]["qyname"], "Open");
    EXPECT_EQ(schema.queries[5]["name"], "inner");
    // Two <field> elements carry id 6 and share this entry: label and choices come from the first,
    // "@mode" and unique from the second.
    auto& f6 = schema.fields[6];
    EXPECT_EQ(f6["label"], "Customer");
    // Each choice is followed by CR LF, the last one included, so two choices give two line ends.
    EXPECT_EQ(f6["choices"], "A\r\nB\r\n");
    // Inside a field, errcode is a property of that field; the reply's own code, checked at the
    // end, stays "0".
    EXPECT_EQ(f6["errcode"], "x");
    EXPECT_EQ(f6["@field_type"], "text");
    EXPECT_EQ(f6["@mode"], "virtual");
    EXPECT_EQ(f6["unique"], "1");
    EXPECT_EQ(schema.fields[7]["@field_type"], "file");  // attribute order does not matter for "@" keys
    // A field without an id files under 0.
    EXPECT_EQ(schema.fields[0]["label"], "none");
    EXPECT_EQ(out.errcode, "0");
}

TEST(SchemaReply, DefaultKeyField) {
    Outcome out;
    qdbSchema schema;
    schemaCacheExpatUserInfo info(&schema);
    out.bind(info);
    ASSERT_TRUE(feedXml("<qdbapi><errcode>24</errcode><errtext>Bad token</errtext></qdbapi>", &info,
                        startElementSchemaCache, endElementSchemaCache, characterHandlerSchemaCache));
    // The reply has no <key_fid>, so the key field is 3, the built-in record id, even when the
    // service answers with an error.
    EXPECT_EQ(schema.key_fid, "3");
    EXPECT_EQ(out.errcode, "24");
    EXPECT_EQ(out.errtext, "Bad token");
}

TEST(TableListReply, AppsAndTables) {
    Outcome out;
    std::vector<tableListItem> tables, apps;
    tableListExpatUserInfo info;
    out.bind(info);
    info.tables = &tables;
    info.apps = &apps;
    ASSERT_TRUE(
        feedXml("<qdbapi><dbid>orphan</dbid><databases>\n"
                "<dbinfo><dbname>Sales</dbname>\n<dbid>bq2x7v9s</dbid></dbinfo>"
                "<dbinfo><dbname>Sales: Orders</dbname><dbid>bq2x7vaa</dbid></dbinfo>"
                "<dbinfo><dbname>A: B: C</dbname><dbid>bq2x7vab</dbid></dbinfo>"
                "<dbinfo><dbname>Sales<BR/>West: Orders</dbname></dbinfo>"
                "</databases></qdbapi>",
                &info, startElementTableList, endElementTableList, characterHandlerTableList));
    // Of the four <dbinfo> entries only "Sales" has no ": " in its name, which makes it an
    // application. The dbid outside any <dbinfo> adds nothing.
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].appName, "Sales");
    EXPECT_EQ(apps[0].dbid, "bq2x7v9s");
    EXPECT_EQ(apps[0].tableType, "");
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].appName, "Sales");
    // The label is the full name, a space and the dbid.
    EXPECT_EQ(tables[0].label, "Sales: Orders bq2x7vaa");
    EXPECT_EQ(tables[0].tableType, "TABLE");
    // The application name ends at the first ": ", so "A: B: C" belongs to "A".
    EXPECT_EQ(tables[1].appName, "A");
    EXPECT_EQ(tables[1].label, "A: B: C bq2x7vab");
    // Without a dbid the entry is still listed, and its label has no trailing space.
    EXPECT_EQ(tables[2].label, "SalesWest: Orders");
    EXPECT_EQ(tables[2].dbid, "");
}

// The cell of `rid`/`fid`, or "(absent)".
std::string cellOf(const qdbTableCache& cache, int rid, int fid) {
    std::string text;
    // Keeps an empty cell apart from a missing one: fields 7 and 8 of record 5 below differ only
    // in this.
    return cache.get(rid, fid, text) ? text : "(absent)";
}

TEST(RecordReply, BothFormsUrlsVersionsBreaksAndLusers) {
    Outcome out;
    qdbTableCache cache;
    // Record 12 is loaded beforehand with one field the reply sends and one it doesn't, to show
    // that a load merges by cell.
    cache.set(12, 8, "kept");
    cache.set(12, 6, "old");
    std::map<std::string, std::string> nameById, idByName;
    tableCacheExpatUserInfo info;
    out.bind(info);
    info.tableCache = &cache;
    info.userNameById = &nameById;
    info.userIdByName = &idByName;
    const std::string xml =
        "<qdbapi><errcode>0</errcode><table><f id=\"6\">stray</f><lusers><luser id=\"112.ab\">Boss</luser>"
        "</lusers><records>\n"
        "<record rid=\"5\">\n <f id=\"6\">a<BR/>b</f>\n<f id=\"7\"></f><update_id>9</update_id></record>"
        "<record rid=\"012\"><f id=\"6\">new</f><f id=\"9\">x.pdf<url>https://h/up/t/a/r12/e9/v1</url>"
        "</f><f id=\"10\"><version_numbers>1.2.</version_numbers>y.pdf<url>u</url></f>"
        "<f id=\"11\"><url>u</url><version_numbers>3.</version_numbers></f></record>"
        "</records></table></qdbapi>";
    ASSERT_TRUE(feedXml(xml, &info, startElementTableCache, endElementTableCache, characterHandlerTableCache));
    EXPECT_EQ(info.rejected, "");
    EXPECT_EQ(cache.size(), 1u);  // staged until committed
    cache.commitLoad();
    // The id "012" is read as the number 12 and joins the record already there, so the total is
    // two, not three.
    ASSERT_EQ(cache.size(), 2u);
    // No <f> carries field 3: the cell is filled from the record's rid, as a plain number ("012"
    // gives "12").
    EXPECT_EQ(cellOf(cache, 5, 3), "5");
    EXPECT_EQ(cellOf(cache, 5, 6), "a\nb");
    EXPECT_EQ(cellOf(cache, 5, 7), "");
    EXPECT_EQ(cellOf(cache, 5, 8), "(absent)");
    EXPECT_EQ(cellOf(cache, 12, 3), "12");
    EXPECT_EQ(cellOf(cache, 12, 6), "new");
    EXPECT_EQ(cellOf(cache, 12, 8), "kept");
    // For a file cell the url replaces the file name that came before it.
    EXPECT_EQ(cellOf(cache, 12, 9), "https://h/up/t/a/r12/e9/v1");
    // Version numbers win over both name and url, whether they come before the url, as here, or
    // after it, as in field 11.
    EXPECT_EQ(cellOf(cache, 12, 10), "1.2.");
    EXPECT_EQ(cellOf(cache, 12, 11), "3.");
    EXPECT_EQ(nameById["112.ab"], "Boss");
    EXPECT_EQ(idByName["Boss"], "112.ab");
}

TEST(RecordReply, BadRepliesAreRefusedWhole) {
    const std::set<int> asked{6};
    struct Case {
        const char* records;
        const char* why;
    } cases[] = {
        {"<record rid=\"x7\"><f id=\"6\">a</f></record>", "a record id that is not a number: x7"},
        {"<record><f id=\"6\">a</f></record>", "a record id that is not a number: none"},
        {"<record rid=\"7\"><f id=\"6a\">a</f></record>", "a field id that is not a number: 6a"},
        {"<record rid=\"7\"><f id=\"9\">a</f></record>", "field 9 that was not asked for"},
    };
    for (const auto& c : cases) {
        Outcome out;
        qdbTableCache cache;
        cache.set(1, 6, "before");
        tableCacheExpatUserInfo info;
        out.bind(info);
        info.tableCache = &cache;
        // With this set, a field outside the set refuses the reply. The test above leaves it unset
        // and has fields 6 to 11 accepted.
        info.askedFids = &asked;
        // A good record 2 comes before the bad one, so there is something staged that must not
        // survive.
        const std::string xml = std::string(
                                    "<qdbapi><errcode>0</errcode><record rid=\"2\"><f id=\"6\">b</f></record>") +
                                c.records + "</qdbapi>";
        feedXml(xml, &info, startElementTableCache, endElementTableCache, characterHandlerTableCache);
        EXPECT_EQ(info.rejected, c.why);
        // Drops what was staged: record 2 is gone and record 1 keeps its old cell.
        cache.abandonLoad();
        EXPECT_EQ(cache.ids(), std::vector<int>{1}) << c.records;
        EXPECT_EQ(cellOf(cache, 1, 6), "before");
    }
}

TEST(UserRolesReply, UsersRolesAndErrors) {
    Outcome out;
    userPropertyMap users, roles;
    userRolesExpatUserInfo info(&users, &roles);
    out.bind(info);
    const std::string xml =
        "<qdbapi><errcode>0</errcode><ticket>ignored</ticket><users>"
        "<user type=\"user\" id=\"u1\"><name>Ann<BR/>Lee</name><firstName>Ann</firstName><roles>"
        "<role id=\"10\"><name>Viewer</name><access id=\"3\">Basic Access</access></role>"
        "<role id=\"12\"><name>Admin</name><errcode>9</errcode></role></roles><lastAccess>5</lastAccess></user>"
        "<user type=\"group\"><name>G</name></user><role><name>orphan</name></role>"
        "</users></qdbapi>";
    ASSERT_TRUE(feedXml(xml, &info, startElementUserRoles, endElementUserRoles, characterHandlerUserRoles));
    EXPECT_EQ(out.ticket, "old");
    EXPECT_EQ(out.errcode, "0");
    // Roles are keyed by user id, "~" and role id, so one role held by two users gives two rows.
    auto& r10 = roles["u1~10"];
    EXPECT_EQ(r10["@id"], "10");
    EXPECT_EQ(r10["name"], "Viewer");
    EXPECT_EQ(r10["access"], "Basic Access");
    // The id of the nested <access> gets a key of its own and does not overwrite the role's "@id".
    EXPECT_EQ(r10["@accessid"], "3");
    // Values of the enclosing user are copied into the role row with "user" before their key.
    EXPECT_EQ(r10["username"], "AnnLee");
    EXPECT_EQ(r10["user@type"], "user");
    // lastAccess comes after </roles> and is not in the role row. count is used because [] would
    // create the key.
    EXPECT_EQ(r10.count("userlastAccess"), 0u);
    EXPECT_EQ(roles["u1~12"]["errcode"], "9");
    EXPECT_EQ(users["u1"]["lastAccess"], "5");
    EXPECT_EQ(users[""]["name"], "G");  // a user tag without its id files under the empty id
}
