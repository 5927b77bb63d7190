// The linear reader against expat on the same bytes: replies of the service's
// shapes are taken with expat's events and cells; every fault and every form
// outside the reader's subset is declined (expat then judges it).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/client/reply_events.h"
#include "tests/client/xml_feed.h"

namespace {

// The start of an ordinary reply, with the root element left open. It holds no records, so
// whatever a test finds in the cells comes from the body it adds.
const std::string head =
    "<?xml version=\"1.0\" ?>\r\n<qdbapi>\r\n\t<action>API_DoQuery</action>\r\n"
    "\t<errcode>0</errcode>\r\n\t<errtext>No error</errtext>\r\n";

// Puts the body directly inside the root and closes it. The CR LF after the end tag makes each
// reply also test white space after the root.
std::string reply(const std::string& body) { return head + body + "</qdbapi>\r\n"; }

}  // namespace

TEST(RecordScanner, TakesTheServicesRepliesWithExpatsEventsAndCells) {
    // clang-format off
    const std::string cases[] = {
        // usefids pages as the service lays them out: tabs, CR LF, empty cells
        reply("\t<dbinfo>\r\n\t\t<name>Tasks</name>\r\n\t\t<desc/>\r\n\t</dbinfo>\r\n\t<variables/>\r\n"
              "\t<chdbids/>\r\n\t<record rid=\"7\">\r\n\t\t<f id=\"6\">Plan &amp; build</f>\r\n"
              "\t\t<f id=\"7\"/>\r\n\t\t<f id=\"8\">line one<BR/>line two</f>\r\n"
              "\t\t<update_id>1700000000000</update_id>\r\n\t</record>\r\n"
              "\t<record rid='9'><f id='6'>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</f></record>\r\n"),
        // structured: lusers, a file's url, version numbers, references, CDATA
        reply("<table><lusers><luser id=\"112149.bhsv\">App&#x42;oss</luser></lusers><records>"
              "<record rid=\"4\"><f id=\"9\">a.pdf<url>https://h/up/x/a/r4/e9/v0</url>"
              "<version_numbers>1.2.</version_numbers></f><f id=\"10\">&lt;&gt;&quot;&apos;&#233;&#13;x</f>"
              "<f id=\"11\"><![CDATA[<raw> & ]] text\r\nnext]]></f><f id=\"12\">a\rb\r\nc</f>"
              "<f id = \"13\" >v</f ></record></records></table>\r\n"),
        // no declaration, an error reply with its detail
        "<qdbapi><errcode>31</errcode><errtext>No such field</errtext><errdetail>fid &#34;99&#34;"
        "</errdetail></qdbapi>",
        "<?xml version='1.0' encoding='utf-8'?><qdbapi><errcode>0</errcode></qdbapi>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<qdbapi a=\"&lt;x&gt;\" b='\"'><errcode>0</errcode></qdbapi>\n",
    };
    // clang-format on
    for (const std::string& xml : cases) {
        // First pass: both readers only log their events. Each must take the reply before the logs
        // are compared, as two logs cut short at the same place could also be equal.
        replyEvents fromExpat, fromScanner;
        ASSERT_TRUE(expatEvents(xml, fromExpat)) << xml;
        ASSERT_TRUE(scannerEvents(xml, fromScanner)) << xml;
        EXPECT_EQ(fromScanner.log, fromExpat.log);

        // Second pass: the same bytes go through the record handlers, so what is compared now is
        // the cells and user names that result, not the events.
        recordTarget byExpat, byScanner;
        ASSERT_TRUE(
            feedXml(xml, &byExpat.info, startElementTableCache, endElementTableCache, characterHandlerTableCache));
        ASSERT_TRUE(scanWholeReply(xml, byScanner.handlers()));
        EXPECT_EQ(byScanner.cells(), byExpat.cells());
        EXPECT_EQ(byScanner.nameById, byExpat.nameById);
        EXPECT_EQ(byScanner.said(), byExpat.said());
    }
    recordTarget structured;
    // The structured reply again, now against written values, so that an error shared by both
    // readers would show.
    ASSERT_TRUE(scanWholeReply(cases[1], structured.handlers()));
    auto cells = structured.cells();
    // The field's content is "a.pdf", then a url, then "1.2."; the text of the last child element
    // is what remains as the cell.
    EXPECT_EQ(cells[4][9], "1.2.");
    // The CR written as &#13; stays a CR, because XML turns only literal line ends into LF. The
    // raw CR and CR LF in the next two fields do become LF.
    EXPECT_EQ(cells[4][10], "<>\"'\xC3\xA9\rx");
    EXPECT_EQ(cells[4][11], "<raw> & ]] text\nnext");
    EXPECT_EQ(cells[4][12], "a\nb\nc");
    // The name arrives as "App", the reference &#x42; and "oss"; 0x42 is "B", and the pieces are
    // joined to one name.
    EXPECT_EQ(structured.nameById["112149.bhsv"], "AppBoss");
}

// Declining is the right answer in both groups. For a well-formed reply outside the subset it
// costs a second reading by expat; for a fault it leaves the refusal and its message to expat.
// Taking a faulty reply would give the client cells that expat would have refused.
TEST(RecordScanner, DeclinesFaultsAndFormsItDoesNotRead) {
    struct Case {
        const char* name;
        std::string xml;
        bool expatTakes;  // a form outside the subset (true) or a fault (false)
        // clang-format off
    } cases[] = {
        {"comment", "<qdbapi><!-- c --><errcode>0</errcode></qdbapi>", true},
        {"doctype", "<!DOCTYPE qdbapi><qdbapi/>", true},
        {"processing instruction", "<qdbapi><?pi x?></qdbapi>", true},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><qdbapi>\xE9</qdbapi>", true},
        {"standalone", "<?xml version=\"1.0\" standalone=\"yes\"?><qdbapi/>", true},
        {"byte order mark", "\xEF\xBB\xBF<qdbapi/>", true},
        {"namespaced name", "<q:dbapi xmlns:q=\"u\"/>", true},
        {"name beyond ASCII", "<qdbapi><f\xC3\xA9>x</f\xC3\xA9></qdbapi>", true},
        {"raw tab in an attribute", "<qdbapi a=\"x\ty\"/>", true},
        {"delete character", "<qdbapi>\x7F</qdbapi>", true},
        {"unknown entity", "<qdbapi>&nbsp;</qdbapi>", false},
        {"crossed tags", "<qdbapi><a><b></a></b></qdbapi>", false},
        {"unclosed root", "<qdbapi><errcode>0</errcode>", false},
        {"cut in a tag", "<qdbapi><errcode>0</errc", false},
        {"text after the root", "<qdbapi/>x", false},
        {"two roots", "<qdbapi/><qdbapi/>", false},
        {"empty", "", false},
        {"only a declaration", "<?xml version=\"1.0\" ?>", false},
        {"text before the root", "x<qdbapi/>", false},
        {"cdata end in text", "<qdbapi>a]]>b</qdbapi>", false},
        {"cdata at top level", "<![CDATA[x]]><qdbapi/>", false},
        {"cdata left open", "<qdbapi><![CDATA[x</qdbapi>", false},
        {"reference to NUL", "<qdbapi>&#0;</qdbapi>", false},
        {"reference beyond Unicode", "<qdbapi>&#x110000;</qdbapi>", false},
        {"reference to a surrogate", "<qdbapi>&#xD800;</qdbapi>", false},
        {"upper-case hex mark", "<qdbapi>&#X41;</qdbapi>", false},
        {"reference without end", "<qdbapi>&amp</qdbapi>", false},
        {"control byte", "<qdbapi>\x01</qdbapi>", false},
        {"NUL byte", std::string("<qdbapi>\0</qdbapi>", 18), false},
        {"invalid UTF-8", "<qdbapi>\xC3(</qdbapi>", false},
        {"overlong UTF-8", "<qdbapi>\xC0\xAF</qdbapi>", false},
        {"encoded surrogate", "<qdbapi>\xED\xA0\x80</qdbapi>", false},
        {"U+FFFF", "<qdbapi>\xEF\xBF\xBF</qdbapi>", false},
        {"cut UTF-8", "<qdbapi>\xE2\x82</qdbapi>", false},
        {"repeated attribute", "<qdbapi><f id=\"6\" id=\"7\"/></qdbapi>", false},
        {"attributes without space", "<qdbapi><f a=\"1\"b=\"2\"/></qdbapi>", false},
        {"unquoted attribute", "<qdbapi><f id=6/></qdbapi>", false},
        {"less-than in an attribute", "<qdbapi><f id=\"<\"/></qdbapi>", false},
        {"declaration not at the start", " <?xml version=\"1.0\"?><qdbapi/>", false},
        {"space in an empty tag", "<qdbapi/ >", false},
        {"version 2", "<?xml version=\"2.0\"?><qdbapi/>", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        replyEvents fromExpat, fromScanner;
        // Checks the table itself: expat must agree with the column that tells a form outside the
        // subset from a fault.
        EXPECT_EQ(expatEvents(c.xml, fromExpat), c.expatTakes) << c.name;
        // The scanner must decline whichever group the case is in, so the flag plays no part here.
        EXPECT_FALSE(scannerEvents(c.xml, fromScanner)) << c.name;
    }
}

namespace {

// Counts the events that reach the record handlers on their way through.
struct countedTarget : recordTarget {
    // Counts starts, ends and runs of text alike; only differences between two counts are used,
    // since the envelope has events of its own.
    int events = 0;
    // Static, as the handlers are plain function pointers: the object comes back through the data
    // pointer. The record handler is then given the address of info, not of this object, because
    // info is the type it works on.
    static void start(void* data, const char* name, const char** atts) {
        auto* self = static_cast<countedTarget*>(data);
        ++self->events;
        startElementTableCache(&self->info, name, atts);
    }
    static void end(void* data, const char* name) {
        auto* self = static_cast<countedTarget*>(data);
        ++self->events;
        endElementTableCache(&self->info, name);
    }
    // The text is not terminated, so the length goes on with it. One text may come in several
    // calls, each of which counts.
    static void chars(void* data, const char* s, int len) {
        auto* self = static_cast<countedTarget*>(data);
        ++self->events;
        characterHandlerTableCache(&self->info, s, len);
    }
    // The last member hands the scanner the record state itself. With it the scanner can put cells
    // into the cache directly, and such cells do not show in the count; everything it leaves to
    // the handlers passes through the three functions above.
    scanHandlers counted() { return scanHandlers{this, start, end, chars, &info}; }
};

}  // namespace

TEST(RecordScanner, FillsTheCellsOfARecordItselfAsTheHandlersWould) {
    // The targets keep only a pointer to this set, so it has to outlive every scan below. Field 3
    // is not in it although the first record has a cell for it: the count at the end of the test
    // shows that this cell too is taken without an event. Fields 0, 12 and 12345678901 in the last
    // records are not in it either.
    const std::set<int> asked{6, 7, 8, 9};
    // Kept under a name because it is also scanned on its own below. The gaps between its records
    // differ, one with CR LF and a tab and one with nothing, and the last id stands in single
    // quotes.
    const std::string threeRecords =
        "<record rid=\"7\"><f id=\"6\">a</f></record>\r\n\t<record rid=\"8\">"
        "<f id=\"6\">b</f></record><record rid='9'><f id=\"7\">c</f></record>";
    // clang-format off
    const std::string records[] = {
        // taken whole: the cells, empty ones, the record id's own, update_id
        "<record rid=\"7\"><f id=\"6\">Plan</f><f id=\"7\"/><f id=\"3\">7</f><f id='8'>x</f>"
        "<update_id>1700000000000</update_id><update_id/></record>",
        "<record rid=\"7\">\r\n\t<f id=\"006\">a &amp; b &lt;&#233;&#x20AC;&gt;</f>\r\n\t<f id=\"7\">one\r\ntwo\rthree\n</f>"
        "\r\n\t<f id=\"8\">caf\xC3\xA9 \xF0\x9F\x98\x80 ]] ]></f>\r\n</record>",
        // update_id in forms beside the service's digits
        "<record rid=\"7\"><f id=\"6\">a</f><update_id>1&amp;2</update_id><update_id>3\r\n4</update_id>"
        "<update_idx>5</update_idx><update_id>6</update_id ><update_id a=\"1\">7</update_id></record>",
        // the same field twice in a record: the last one wins
        "<record rid=\"7\"><f id=\"6\">first</f><f id=\"7\">b</f><f id=\"6\">second</f></record>",
        // left to the handlers in the middle of a record, after cells taken
        "<record rid=\"7\"><f id=\"6\">a</f><f id=\"7\">line one<BR/>line two</f><f id=\"8\">c</f></record>",
        "<record rid=\"7\"><f id=\"6\">a.pdf<url>https://h/a</url></f><f id=\"7\">x<version_numbers>1.</version_numbers></f>"
        "<f id=\"8\"><![CDATA[<raw>]]></f></record>",
        "<record rid=\"7\"><f id = \"6\" >a</f ><f id=\"7\" x=\"1\">b</f><f id=\"8\">c</f>text<f id=\"9\">d</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f><note kind=\"x\">n</note><other><f id=\"7\">in</f></other></record>",
        "<record rid=\"7\"><f id=\"6\">a</f><luser id=\"u1\">Ann</luser><record rid=\"8\"><f id=\"6\">b</f></record></record>",
        // one record's end and the next one's start taken together, or left
        // to the handlers when they are of another form
        threeRecords,
        "<record rid=\"7\"><f id=\"6\">a</f></record ><record rid=\"8\"><f id=\"6\">b</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f></record><record rid=\"8\"/><record rid=\"9\" x=\"1\"></record>",
        "<record rid=\"7\"><f id=\"6\">a</f></record>text<record rid=\"08\"><f id=\"6\">b</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f></record><record rid=\"0\"><f id=\"6\">b</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f></record><record rid=\"12345678901\"><f id=\"6\">b</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f></record><record id=\"8\"><f id=\"6\">b</f></record>",
        // refused by the handlers: an id that is no number, a field not asked for
        "<record rid=\"7\"><f id=\"6\">a</f><f id=\"0\">b</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f><f id=\"12\">b</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f><f id=\"12345678901\">b</f></record>",
    };
    // clang-format on
    for (const std::string& record : records) {
        const std::string xml = reply(record);
        recordTarget byExpat;
        countedTarget byScanner;
        // Both targets get the same set before reading starts, so that both refuse the same
        // fields.
        byExpat.info.askedFids = &asked;
        byScanner.info.askedFids = &asked;
        ASSERT_TRUE(
            feedXml(xml, &byExpat.info, startElementTableCache, endElementTableCache, characterHandlerTableCache))
            << record;
        // The counting handlers are used here too, which shows that cells filled directly and
        // cells passed through the handlers in one record end up as one result.
        ASSERT_TRUE(scanWholeReply(xml, byScanner.counted())) << record;
        // Compared besides the cells, because the records with a bad or unasked field differ from
        // the others in what is reported, not only in what is cached.
        EXPECT_EQ(byScanner.said(), byExpat.said()) << record;
        EXPECT_EQ(byScanner.cells(), byExpat.cells()) << record;
        EXPECT_EQ(byScanner.nameById, byExpat.nameById) << record;
    }
    // The first record's cells reached the cache without an event of their own:
    // the record's start and end, besides the envelope's.
    countedTarget plain, envelope;
    // The first record holds four fields and two update_id elements. Through the handlers each of
    // them would add at least a start and an end, twelve events or more.
    ASSERT_TRUE(scanWholeReply(reply(records[0]), plain.counted()));
    // A reply without any record gives the number of events the envelope costs, to be subtracted
    // from the other counts.
    ASSERT_TRUE(scanWholeReply(reply(""), envelope.counted()));
    // The two left are the start and the end of the record.
    EXPECT_EQ(plain.events - envelope.events, 2);
    EXPECT_EQ(plain.cells()[7][6], "Plan");
    // Records that follow one another: the first one's start and the last
    // one's end.
    countedTarget following;
    ASSERT_TRUE(scanWholeReply(reply(threeRecords), following.counted()));
    // Three records passed one by one would give six events. Two means that each end and the start
    // after it were handled inside the scanner.
    EXPECT_EQ(following.events - envelope.events, 2);
    // As the third record had no start event of its own, this shows that its cell was still filed
    // under its own id, 9, and not under 7 or 8.
    EXPECT_EQ(following.cells()[9][7], "c");
    recordTarget decoded;
    // The second record has references, line ends and an id with leading zeros, all inside cells
    // the scanner can fill itself.
    ASSERT_TRUE(scanWholeReply(reply(records[1]), decoded.handlers()));
    auto cells = decoded.cells();
    // Field "006" is read as number 6. The references &#233; and &#x20AC; become the UTF-8 bytes
    // C3 A9 and E2 82 AC, and &lt; and &gt; become plain characters.
    EXPECT_EQ(cells[7][6], "a & b <\xC3\xA9\xE2\x82\xAC>");
    // CR LF and a lone CR each become one LF, as XML asks, also where no handler sees the text.
    EXPECT_EQ(cells[7][7], "one\ntwo\nthree\n");
}

// Cells filled directly take another way than ordinary text, so the checks on bytes, references
// and end tags are tried there again. Some faults sit in update_id or between two records, which
// the scanner also passes without events.
TEST(RecordScanner, DeclinesFaultsInsideTheCellsItTakes) {
    const char* const records[] = {
        "<record rid=\"7\"><f id=\"6\">a]]>b</f></record>",
        "<record rid=\"7\"><f id=\"6\">&nbsp;</f></record>",
        "<record rid=\"7\"><f id=\"6\">\xC3(</f></record>",
        "<record rid=\"7\"><f id=\"6\">\x01</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f><update_id>&#0;</update_id></record>",
        "<record rid=\"7\"><f id=\"6\">a</f><update_id>1</update_idx></record>",
        "<record rid=\"7\"><f id=\"6\">a</f></record><record rid=\"8'><f id=\"6\">b</f></record>",
        "<record rid=\"7\"><f id=\"6\">a</f></record>\x01<record rid=\"8\"><f id=\"6\">b</f></record>",
    };
    for (const char* record : records) {
        const std::string xml = reply(record);
        recordTarget byScanner;
        replyEvents fromExpat;
        // Confirms that the record really is a fault, so that declining it is not merely a matter
        // of the subset.
        EXPECT_FALSE(expatEvents(xml, fromExpat)) << record;
        EXPECT_FALSE(scanWholeReply(xml, byScanner.handlers())) << record;
    }
    // A reply cut inside a cell.
    const std::string cut = reply("<record rid=\"7\"><f id=\"6\">abc");
    recordTarget byScanner;
    // Cuts right behind "abc", dropping the root's end tag that reply() added. The cell's text
    // then runs up to the last byte, and the scanner must decline without finding an end tag.
    EXPECT_FALSE(scanWholeReply(cut.substr(0, cut.find("abc") + 3), byScanner.handlers()));
}

TEST(RecordScanner, ReadsShortCellsByTheBlockOnlyWhenPlainToTheirEnd) {
    // Cell and update_id texts around one 16-byte block, with each byte that
    // must stop a plain run before the end tag, in the service's indented
    // layout: taken with expat's cells, or declined where expat refuses.
    struct Case {
        // The lengths 15, 16 and 17 stand around the block: with 15 the "<" of the end tag is the
        // last byte of the block, with 16 the text fills it and the tag starts behind it, and with
        // 17 the text itself runs over.
        std::string text;
        // Whether expat takes a page with this text in a cell; "a</g>" is a fault because it
        // closes another element than the one open.
        bool valid;
    } cases[] = {
        {"", true},
        {"7", true},
        {"123456789012345", true},
        {"1234567890123456", true},
        {"12345678901234567", true},
        {"a\tb", true},
        {"a\nb", true},
        {"a\rb", true},
        {"a\r\nb", true},
        {"a&amp;b", true},
        {"a&#60;b", true},
        {"a]b", true},
        {"a]]b", true},
        {"caf\xC3\xA9", true},
        {"a<BR/>b", true},
        {"a]]>b", false},
        {"a&b", false},
        {"a\x01", false},
        {"\xC3(", false},
        {"a</g>", false},
        {std::string("a\0b", 3), false},
    };
    const std::set<int> asked{6, 7};
    for (const auto& c : cases) {
        // Each text is tried in both places that have a short form of their own, the cells and
        // update_id.
        for (const bool update : {false, true}) {
            // As a cell the text stands in fields 6 and 7, one after the other, so a wrong end of
            // the first would also spoil the second. As update_id it follows an ordinary cell.
            const std::string record = update
                                           ? "\t<record rid=\"7\">\r\n\t\t<f id=\"6\">x</f>\r\n\t\t<update_id>" +
                                                 c.text + "</update_id>\r\n\t</record>\r\n"
                                           : "\t<record rid=\"7\">\r\n\t\t<f id=\"6\">" + c.text +
                                                 "</f>\r\n\t\t<f id=\"7\">" + c.text + "</f>\r\n\t</record>\r\n";
            const std::string xml = reply(record);
            recordTarget byExpat, byScanner;
            byExpat.info.askedFids = byScanner.info.askedFids = &asked;
            const bool parsed = feedXml(xml, &byExpat.info, startElementTableCache, endElementTableCache,
                                        characterHandlerTableCache);
            // Not an assertion that ends the test: for the faulty texts a failed parse is the
            // expected result.
            EXPECT_EQ(parsed, c.valid) << record;
            const bool scanned = scanWholeReply(xml, byScanner.handlers());
            // For a fault only the refusal counts. Cells may have been stored before the scanner
            // reached it, so the contents of the two targets are not compared.
            if (!c.valid) {
                EXPECT_FALSE(scanned) << record;
                continue;
            }
            ASSERT_TRUE(scanned) << record;
            EXPECT_EQ(byScanner.cells(), byExpat.cells()) << record;
            EXPECT_EQ(byScanner.said(), byExpat.said()) << record;
        }
    }
}

TEST(RecordScanner, KnowsACellsTagAgainOnlyByAllOfItsBytes) {
    // Records of one page whose cells change order, form and field from one
    // record to the next at the same places: each cell is read with its own
    // field, as expat reads it.
    const auto record = [](int rid, const std::string& cells) {
        return "\t<record rid=\"" + std::to_string(rid) + "\">\r\n" + cells +
               "\t\t<update_id>17</update_id>\r\n\t</record>\r\n";
    };
    // Takes the whole start tag and not just the field number, since the spelling of the tag is
    // what changes from record to record.
    const auto cell = [](const std::string& tag, const std::string& text) {
        return "\t\t" + tag + text + "</f>\r\n";
    };
    // Record 2 swaps the first two fields of record 1, and record 3 has an empty element where a
    // cell with text stood. Record 4 changes the spelling to "07" and single quotes and the last
    // field to 9. Record 5 repeats those tags byte for byte and adds a cell, and record 6 ends
    // after one.
    const std::string page =
        record(1, cell("<f id=\"6\">", "a") + cell("<f id=\"7\">", "b") + cell("<f id=\"8\">", "c")) +
        record(2, cell("<f id=\"7\">", "d") + cell("<f id=\"6\">", "e") + cell("<f id=\"8\">", "f")) +
        record(3, cell("<f id=\"7\">", "g") + "\t\t<f id=\"6\"/>\r\n" + cell("<f id=\"8\">", "h")) +
        record(4, cell("<f id=\"07\">", "i") + cell("<f id='6'>", "j") + cell("<f id=\"9\">", "k")) +
        record(5, cell("<f id=\"07\">", "l") + cell("<f id='6'>", "m") + cell("<f id=\"9\">", "n") +
                      cell("<f id=\"8\">", "o")) +
        record(6, cell("<f id=\"6\">", "p"));
    const std::set<int> asked{6, 7, 8, 9};
    recordTarget byExpat, byScanner;
    byExpat.info.askedFids = byScanner.info.askedFids = &asked;
    const std::string xml = reply(page);
    ASSERT_TRUE(
        feedXml(xml, &byExpat.info, startElementTableCache, endElementTableCache, characterHandlerTableCache));
    ASSERT_TRUE(scanWholeReply(xml, byScanner.handlers()));
    EXPECT_EQ(byScanner.cells(), byExpat.cells());
    EXPECT_EQ(byScanner.said(), byExpat.said());
    auto cells = byScanner.cells();
    // The second cell of record 2 stands where record 1 had field 7. A field taken over by place
    // alone would file "e" under 7.
    EXPECT_EQ(cells[2][6], "e");
    // The tag with "07" differs in its bytes from the one before it but still means field 7.
    EXPECT_EQ(cells[4][7], "i");
    // Here the tag is the same as in record 4, so recognising it again must give field 9 as
    // before.
    EXPECT_EQ(cells[5][9], "n");

    // A field not asked for at the place of one asked for is refused still.
    recordTarget refused;
    // Field 8 is left out; it comes second in record 2, where record 1 had field 7, which is asked
    // for.
    const std::set<int> fewer{6, 7};
    refused.info.askedFids = &fewer;
    const std::string twice = reply(record(1, cell("<f id=\"6\">", "a") + cell("<f id=\"7\">", "b")) +
                                    record(2, cell("<f id=\"6\">", "c") + cell("<f id=\"8\">", "d")));
    // Either way is accepted: the scanner may take the reply and have the field refused on the
    // way, or decline it and leave it to expat.
    if (!scanWholeReply(twice, refused.handlers())) {
        // The scan may have stored part of the reply before it declined. The state is restarted
        // because expat then reads the same reply from its first byte.
        restartTableCache(&refused.info);
        ASSERT_TRUE(feedXml(twice, &refused.info, startElementTableCache, endElementTableCache,
                            characterHandlerTableCache));
    }
    // Holds after both ways: the refusal of field 8 must be recorded, whichever reader came to it.
    EXPECT_FALSE(refused.info.rejected.empty());
}
