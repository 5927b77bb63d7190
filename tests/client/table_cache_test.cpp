// The flat record store: merging loads into cached records, staged loads that
// leave nothing when abandoned, direct writes, long values kept whole, and
// compaction keeping every live cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/table_cache.h"

namespace {

std::string cellOf(const qdbTableCache& cache, int rid, int fid) {
    std::string text;
    return cache.get(rid, fid, text) ? text : "(absent)";
}

void load(qdbTableCache& cache, int rid, const std::vector<std::pair<int, std::string>>& cells) {
    cache.beginRecord(rid);
    for (const auto& [fid, text] : cells) {
        cache.beginCell(fid);
        cache.appendCell(text.data(), text.size());
        cache.endCell();
    }
    cache.endRecord();
}

TEST(TableCache, LoadsMergeAndOrderOfCellsDoesNotMatter) {
    qdbTableCache cache;
    load(cache, 20, {{6, "a"}, {7, "b"}});
    load(cache, 10, {{7, "y"}, {6, "x"}, {7, "z"}});  // out of slot order, 7 twice: the last wins
    cache.commitLoad();
    EXPECT_EQ(cache.ids(), (std::vector<int>{10, 20}));
    EXPECT_EQ(cellOf(cache, 10, 6), "x");
    EXPECT_EQ(cellOf(cache, 10, 7), "z");
    EXPECT_EQ(cellOf(cache, 10, 3), "10");
    EXPECT_TRUE(cache.holdsAll(20, {3, 6, 7}));
    EXPECT_FALSE(cache.holdsAll(20, {6, 8}));

    load(cache, 20, {{8, ""}});
    load(cache, 30, {{8, "new"}});
    load(cache, 30, {{6, "again"}});  // one record twice in a reply
    cache.commitLoad();
    EXPECT_EQ(cellOf(cache, 20, 6), "a");  // fields not returned keep their texts
    EXPECT_EQ(cellOf(cache, 20, 8), "");
    EXPECT_EQ(cellOf(cache, 30, 8), "new");
    EXPECT_EQ(cellOf(cache, 30, 6), "again");
    EXPECT_EQ(cellOf(cache, 30, 7), "(absent)");
    EXPECT_EQ(cellOf(cache, 40, 3), "(absent)");
    EXPECT_EQ(cache.textBytes(), 1u + 1 + 1 + 1 + 0 + 3 + 5);
}

// The field check answers from the record's shape once one record of it was
// found complete; records of a page that lack a field, a wider set of fields
// and records merged with earlier texts are still checked for themselves.
TEST(TableCache, FieldCheckPerShapeStaysExact) {
    qdbTableCache cache;
    load(cache, 1, {{6, "a"}, {7, "b"}});
    load(cache, 2, {{6, "a"}});
    load(cache, 3, {{6, "a"}, {7, "b"}});
    load(cache, 4, {{7, "b"}, {6, "a"}});  // the same fields in another order
    load(cache, 6, {{7, "b"}});
    cache.commitLoad();
    load(cache, 5, {{6, "a"}});  // a second reply that brought fewer fields
    load(cache, 2, {{7, "b"}});  // merged with its earlier text
    cache.commitLoad();
    // clang-format off
    const struct { int rid; qdbFieldSet fids; bool held; } cases[] = {
        {1, {6, 7}, true}, {2, {6, 7}, true}, {3, {6, 7}, true}, {6, {6, 7}, false}, {5, {6, 7}, false},
        {3, {6, 7, 8}, false}, {4, {6, 7}, true}, {1, {6}, true}, {5, {6}, true}, {5, {7}, false},
        {9, {6}, false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(cache.holdsAll(c.rid, c.fids), c.held) << c.rid;
}

// A pass in id order with one set of fids: the check answered from the last
// complete shape stays exact for records of another shape beside it, for an
// erased record and for one merged wider since.
TEST(TableCache, FieldCheckOfAPassInIdOrder) {
    qdbTableCache cache;
    std::vector<std::pair<int, bool>> expected;
    for (int rid = 1; rid <= 40; ++rid) {
        const bool narrow = rid % 7 == 0;
        if (narrow) load(cache, rid, {{6, "a"}});
        else
            load(cache, rid, {{6, "a"}, {7, "b"}});
        expected.emplace_back(rid, !narrow);
    }
    cache.commitLoad();
    load(cache, 14, {{7, "b"}});  // merged: complete now
    cache.commitLoad();
    expected[13].second = true;
    EXPECT_TRUE(cache.erase(20));
    expected[19].second = false;
    const qdbFieldSet fids{3, 6, 7};
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [rid, held] : expected) EXPECT_EQ(cache.holdsAll(rid, fids), held) << rid;
}

// Several fields of one record at once read as each alone reads: absent
// fields, field 3, a field never seen, a wide run, and a record not cached.
TEST(TableCache, ViewsOfOneRecordReadAsViewsOfEachField) {
    qdbTableCache cache;
    const std::string longText(40000, 'w');
    load(cache, 1, {{6, "a"}, {8, "ccc"}});
    load(cache, 2, {{6, longText}, {7, ""}, {8, "z"}});
    load(cache, 3, {{7, "b"}});
    cache.commitLoad();
    cache.set(4, 5000, "far");  // a field id beyond the direct slots
    const int32_t fids[] = {8, 3, 7, 6, 9, 5000};
    for (int rid = 0; rid <= 5; ++rid) {
        std::string_view out[std::size(fids)];
        EXPECT_EQ(cache.views(rid, fids, std::size(fids), out), cache.contains(rid)) << rid;
        for (size_t i = 0; i < std::size(fids); ++i) {
            std::string_view one;
            const bool held = cache.view(rid, fids[i], one);
            EXPECT_EQ(out[i], held ? one : std::string_view()) << rid << " " << fids[i];
        }
    }
}

// Shapes carry across replies: records of many pages with one layout, a
// record loaded narrow and read wide later, other fids asked in between, and
// an erase each keep the answer exact.
TEST(TableCache, FieldCheckAcrossReplies) {
    qdbTableCache cache;
    for (int page = 0; page < 4; ++page) {
        load(cache, 10 + page, {{6, "a"}, {7, "b"}});
        load(cache, 20 + page, {{6, "a"}});
        cache.commitLoad();
    }
    std::vector<std::pair<int, bool>> wide;
    for (int page = 0; page < 4; ++page) wide.insert(wide.end(), {{10 + page, true}, {20 + page, false}});
    const qdbFieldSet fids{3, 6, 7};  // one version: the shapes answer
    for (const auto& [rid, held] : wide) EXPECT_EQ(cache.holdsAll(rid, fids), held) << rid;
    EXPECT_TRUE(cache.holdsAll(21, {6}));
    EXPECT_FALSE(cache.holdsAll(11, {6, 7, 8}));
    load(cache, 22, {{7, "b"}});  // the narrow record read wide
    cache.commitLoad();
    EXPECT_TRUE(cache.holdsAll(22, fids));
    EXPECT_FALSE(cache.holdsAll(23, fids));
    EXPECT_TRUE(cache.erase(12));
    EXPECT_FALSE(cache.holdsAll(12, fids));
    EXPECT_TRUE(cache.holdsAll(13, fids));
    // The same set grown: a new version, checked again.
    qdbFieldSet growing{3, 6};
    EXPECT_TRUE(cache.holdsAll(13, growing));
    growing.insert(8);
    EXPECT_FALSE(cache.holdsAll(13, growing));
    growing.clear();
    growing.insert(6);
    EXPECT_TRUE(cache.holdsAll(21, growing));
    cache.clear();
    load(cache, 30, {{6, "a"}});
    cache.commitLoad();
    EXPECT_FALSE(cache.holdsAll(30, fids));
}

// Pages in id order append their records; a page that holds one id twice,
// reaches back to a cached id or brings ids of 0 and below merges instead.
TEST(TableCache, PagesInIdOrderAppendAndAnyOtherLoadMerges) {
    qdbTableCache cache;
    load(cache, 1, {{6, "one"}});
    load(cache, 2, {{6, "two"}});
    cache.commitLoad();
    load(cache, 5, {{6, "five"}});
    load(cache, 3, {{6, "three"}});  // out of order within the page
    cache.commitLoad();
    load(cache, 7, {{6, "seven"}});
    load(cache, 7, {{8, "again"}});  // twice in one page, above every cached id
    cache.commitLoad();
    load(cache, 5, {{8, "later"}});  // a cached id with a new one above all
    load(cache, 9, {{6, "nine"}});
    cache.commitLoad();
    load(cache, 10, {{6, "ten"}});
    load(cache, -2, {{6, "minus two"}});
    cache.commitLoad();
    // A record whose run outgrows 16-bit entries, between short ones.
    const std::string wideA(40000, 'a'), wideB(30000, 'b');
    load(cache, 11, {{6, "s"}, {8, "t"}});
    load(cache, 12, {{6, wideA}, {8, wideB}});
    load(cache, 13, {{6, "u"}, {8, "v"}});
    cache.commitLoad();
    EXPECT_EQ(cellOf(cache, 12, 6), wideA);
    EXPECT_EQ(cellOf(cache, 12, 8), wideB);
    EXPECT_EQ(cellOf(cache, 13, 8), "v");
    EXPECT_TRUE(cache.holdsAll(12, {6, 8}));
    for (int rid : {11, 12, 13}) EXPECT_TRUE(cache.erase(rid));
    EXPECT_EQ(cache.ids(), (std::vector<int>{-2, 1, 2, 3, 5, 7, 9, 10}));
    // clang-format off
    const struct { int rid, fid; const char* text; } cells[] = {
        {1, 6, "one"}, {3, 6, "three"}, {5, 6, "five"}, {5, 8, "later"}, {7, 6, "seven"}, {7, 8, "again"},
        {9, 6, "nine"}, {10, 6, "ten"}, {-2, 6, "minus two"}, {2, 8, "(absent)"}, {4, 6, "(absent)"},
    };
    // clang-format on
    for (const auto& c : cells) EXPECT_EQ(cellOf(cache, c.rid, c.fid), c.text) << c.rid << "/" << c.fid;
    EXPECT_EQ(cache.textBytes(), std::string("onetwothreefivelatersevenagainninetenminus two").size());
}

TEST(TableCache, AbandonedLoadLeavesNothing) {
    qdbTableCache cache;
    load(cache, 1, {{6, "kept"}});
    cache.commitLoad();
    load(cache, 1, {{6, "changed"}});
    load(cache, 2, {{6, "new"}});
    cache.beginRecord(3);
    cache.beginCell(6);
    cache.appendCell("cut", 3);
    cache.abandonLoad();
    EXPECT_EQ(cache.ids(), std::vector<int>{1});
    EXPECT_EQ(cellOf(cache, 1, 6), "kept");
    load(cache, 4, {{6, "after"}});
    cache.commitLoad();
    EXPECT_EQ(cellOf(cache, 4, 6), "after");
}

// The cells' text has a store of its own: copies keep their texts apart, and
// empty cells read as empty text at a real address, text or none beside them.
TEST(TableCache, CopiesKeepTheirTextsAndEmptyCellsViewAsEmptyText) {
    qdbTableCache cache;
    cache.beginRecord(1);
    cache.addCell(6, "", 0);
    cache.addCell(7, "", 0);
    cache.commitLoad();
    std::string_view text = "x";
    ASSERT_TRUE(cache.view(1, 7, text));
    EXPECT_TRUE(text.empty());
    EXPECT_NE(text.data(), nullptr);

    load(cache, 2, {{6, "two"}, {7, std::string(40000, 'w')}});
    cache.commitLoad();
    qdbTableCache copy(cache);
    qdbTableCache assigned;
    assigned = cache;
    load(cache, 2, {{6, "changed"}});
    cache.commitLoad();
    for (const qdbTableCache* kept : {&copy, &assigned}) {
        EXPECT_EQ(cellOf(*kept, 2, 6), "two");
        EXPECT_EQ(cellOf(*kept, 2, 7), std::string(40000, 'w'));
        EXPECT_EQ(cellOf(*kept, 1, 6), "");
    }
    EXPECT_EQ(cellOf(cache, 2, 6), "changed");
    qdbTableCache moved(std::move(copy));
    EXPECT_EQ(cellOf(moved, 2, 6), "two");
}

TEST(TableCache, DirectWritesLongValuesAndCompaction) {
    qdbTableCache cache;
    const std::string longText(70000, 'q');
    cache.set(-1, 6, longText);
    cache.set(-1, 7, "short");
    cache.addIds({5, 4, 5, -1});
    EXPECT_EQ(cache.ids(), (std::vector<int>{-1, 4, 5}));
    EXPECT_EQ(cellOf(cache, -1, 6), longText);
    EXPECT_EQ(cellOf(cache, -1, 3), "-1");
    EXPECT_EQ(cellOf(cache, 4, 6), "(absent)");
    for (int i = 0; i < 40; ++i) cache.set(5, 6, std::string(70000, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(cellOf(cache, 5, 6), std::string(70000, static_cast<char>('a' + 39 % 26)));
    EXPECT_EQ(cellOf(cache, -1, 7), "short");
    EXPECT_LT(cache.memoryBytes(), 2000000u);  // 40 retired runs (2.8 MB) were compacted away
    EXPECT_TRUE(cache.erase(-1));
    EXPECT_FALSE(cache.erase(-1));
    EXPECT_EQ(cache.size(), 2u);
    cache.clear();
    EXPECT_TRUE(cache.empty());
}

TEST(TableCache, NewRecordsBelowLoadedOnesKeepEveryIdInOrder) {
    // As inserts make them: each temporary id below the last, with records of
    // the service above 0 loaded before, between and after; erasures among them.
    qdbTableCache cache;
    load(cache, 7, {{6, "seven"}});
    cache.commitLoad();
    std::vector<int> expected{7};
    for (int i = 1; i <= 3000; ++i) {
        cache.set(-i, 3, std::to_string(-i));
        cache.set(-i, 6, "new " + std::to_string(i));
        expected.insert(expected.begin(), -i);
        if (i == 1500) {
            load(cache, 2, {{6, "two"}});
            load(cache, 9, {{6, "nine"}});
            cache.commitLoad();
            expected.insert(expected.end() - 1, 2);
            expected.push_back(9);
        }
    }
    cache.set(0, 6, "zero");
    cache.addIds({-5000, 8, -4000});
    expected.insert(expected.begin(), {-5000, -4000});
    expected.insert(std::find(expected.begin(), expected.end(), 2), 0);
    expected.insert(std::find(expected.begin(), expected.end(), 9), 8);
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
    EXPECT_EQ(cache.ids(), expected);
    EXPECT_TRUE(cache.erase(-1500));
    EXPECT_TRUE(cache.erase(2));
    EXPECT_FALSE(cache.erase(-1500));
    EXPECT_EQ(cache.size(), expected.size() - 2);
    EXPECT_EQ(cellOf(cache, -1499, 6), "new 1499");
    EXPECT_EQ(cellOf(cache, -1500, 6), "(absent)");
    EXPECT_EQ(cellOf(cache, -3000, 3), "-3000");
    EXPECT_EQ(cellOf(cache, 0, 6), "zero");
    EXPECT_EQ(cellOf(cache, 7, 6), "seven");
    EXPECT_EQ(cellOf(cache, 9, 6), "nine");
    // Rewrites retire runs until a compaction: every id and cell survives it.
    for (int round = 0; round < 400; ++round)
        cache.set(-1, 7, std::string(4000, static_cast<char>('a' + round % 26)));
    expected.erase(std::find(expected.begin(), expected.end(), -1500));
    expected.erase(std::find(expected.begin(), expected.end(), 2));
    EXPECT_EQ(cache.ids(), expected);
    EXPECT_EQ(cellOf(cache, -1, 7), std::string(4000, static_cast<char>('a' + 399 % 26)));
    EXPECT_EQ(cellOf(cache, -2999, 6), "new 2999");
    EXPECT_EQ(cellOf(cache, 8, 3), "8");
}

// Look-ups by id in any order, as a join makes them: over sparse ids, a dense
// run, a page loaded in descending order and ids past either end, each id
// finds its own record and an absent one none.
TEST(TableCache, LookUpsByIdInAnyOrderFindExactlyTheirRecords) {
    qdbTableCache cache;
    std::vector<int> present;
    for (int rid = 100; rid <= 5000; rid += 100) present.push_back(rid);
    for (int rid = 5001; rid <= 6000; ++rid) present.push_back(rid);
    for (int rid : present) load(cache, rid, {{6, "r" + std::to_string(rid)}});
    cache.commitLoad();
    for (int rid = 8000; rid > 7000; rid -= 7) {
        load(cache, rid, {{6, "r" + std::to_string(rid)}});
        present.push_back(rid);
    }
    cache.commitLoad();
    std::vector<int> order(present);
    std::reverse(order.begin(), order.end());
    std::rotate(order.begin(), order.begin() + 317, order.end());
    for (int rid : order) ASSERT_EQ(cellOf(cache, rid, 6), "r" + std::to_string(rid)) << rid;
    for (int rid : {0, -1, 1, 99, 150, 4999, 6001, 6999, 7002, 7999, 8001, 2147483647})
        EXPECT_FALSE(cache.contains(rid)) << rid;
    std::sort(present.begin(), present.end());
    EXPECT_EQ(cache.ids(), present);
}

std::string cellText(int rid, int fid) {
    std::string digits = std::to_string(rid * 31 + fid);
    return "v" + std::string(8 - digits.size(), '0') + digits;
}

// Pages of `perPage` records of 20 cells of 9 bytes, as a pass loads them.
void loadPages(qdbTableCache& cache, int first, int pages, int perPage) {
    for (int page = 0; page < pages; ++page) {
        for (int i = 0; i < perPage; ++i) {
            const int rid = first + page * perPage + i;
            std::vector<std::pair<int, std::string>> cells;
            for (int fid = 6; fid < 26; ++fid) cells.emplace_back(fid, cellText(rid, fid));
            load(cache, rid, cells);
        }
        cache.commitLoad();
    }
}

TEST(TableCache, AFillGrowsByAQuarterOrAtOnceWhenThePassKnowsItsSize) {
    // 12,250 records: 2.2 MB of text, just past where doubling would have
    // reached 3.9 MB of room.
    qdbTableCache growing;
    loadPages(growing, 1, 25, 490);
    const size_t grown = growing.memoryBytes();
    qdbTableCache fitted = growing;
    fitted.shrinkToFit();
    EXPECT_LE(grown, fitted.memoryBytes() + fitted.memoryBytes() / 3);

    qdbTableCache told;
    loadPages(told, 1, 1, 490);
    told.expectRecords(12250);
    const size_t reserved = told.memoryBytes();
    loadPages(told, 491, 24, 490);
    EXPECT_EQ(told.memoryBytes(), reserved);  // the pages to come found their room
    EXPECT_EQ(told.size(), 12250u);
    EXPECT_EQ(cellOf(told, 12250, 25), cellText(12250, 25));
    EXPECT_LE(reserved, fitted.memoryBytes() + fitted.memoryBytes() / 6);
}

TEST(TableCache, DroppingThePagesBehindAPassKeepsItsMemoryAtAFewPages) {
    // 100 pages of 1,000 records (180 KB of text each), the one before the
    // last dropped as each page comes, as a forward pass does.
    qdbTableCache cache;
    const int perPage = 1000;
    size_t most = 0;
    for (int page = 0; page < 100; ++page) {
        if (page >= 2) {
            std::vector<int> behind;
            for (int i = 0; i < perPage; ++i) behind.push_back((page - 2) * perPage + i + 1);
            behind.push_back(999999);  // not cached: nothing happens to it
            cache.dropRecords(behind);
        }
        loadPages(cache, page * perPage + 1, 1, perPage);
        most = std::max(most, cache.memoryBytes());
    }
    EXPECT_EQ(cache.size(), 2u * perPage);
    EXPECT_FALSE(cache.contains(98 * perPage));
    for (int rid : {98 * perPage + 1, 99 * perPage + 500, 100 * perPage})
        for (int fid : {6, 25}) EXPECT_EQ(cellOf(cache, rid, fid), cellText(rid, fid)) << rid;
    // Compaction rewrote the live pages many times and kept them whole: the
    // peak is the dead text compaction waits for (1 MiB) and a few pages, not
    // the 18 MB of text the pass read.
    EXPECT_LE(most, 4u << 20);
}

}  // namespace

TEST(TableCache, TheTextStoreTakesItsOwnBytesWhileItGrows) {
    textArena arena;
    arena.append("abc", 3);
    arena.shrink_to_fit();
    EXPECT_EQ(arena.capacity(), 3u);
    for (int i = 0; i < 14; ++i) arena.append(arena.data(), arena.size());  // grows every time at first
    ASSERT_EQ(arena.size(), 3u << 14);
    std::string expected;
    for (size_t i = 0; i < arena.size() / 3; ++i) expected += "abc";
    EXPECT_EQ(std::string(arena.data(), arena.size()), expected);
    arena.cut(2);
    EXPECT_EQ(std::string(arena.data(), arena.size()), "ab");
}

namespace {

// A pass that drops the pages behind it while other writes mix in records of
// every kind (long runs, new records below 0, rewritten and ids-only ones):
// the room of the dropped records is taken back in place, and every record
// left reads as a model of the same writes.
TEST(TableCache, TakingBackTheRoomOfDroppedPagesKeepsEveryOtherRecord) {
    qdbTableCache cache;
    std::map<int, std::map<int, std::string>> model;
    auto write = [&](int rid, int fid, const std::string& text) {
        cache.set(rid, fid, text);
        model[rid][fid] = text;
    };
    auto check = [&](const char* when) {
        ASSERT_EQ(cache.size(), model.size()) << when;
        for (const auto& [rid, cells] : model) {
            std::map<int, std::string> expected = cells;
            expected[3] = std::to_string(rid);
            EXPECT_EQ(cache.fields(rid), expected) << when << " " << rid;
        }
    };
    const int perPage = 400;
    size_t most = 0;
    for (int page = 0; page < 30; ++page) {
        if (page >= 2) {
            std::vector<int> behind;
            for (int i = 0; i < perPage; ++i) behind.push_back(1000 + (page - 2) * perPage + i);
            cache.dropRecords(behind);
            for (int rid : behind) model.erase(rid);
        }
        for (int i = 0; i < perPage; ++i) {
            const int rid = 1000 + page * perPage + i;
            std::vector<std::pair<int, std::string>> cells;
            for (int fid = 6; fid < 26; ++fid)
                if ((rid + fid) % 7 != 0) cells.emplace_back(fid, cellText(rid, fid));
            load(cache, rid, cells);
            for (const auto& [fid, text] : cells) model[rid][fid] = text;
        }
        cache.commitLoad();
        // Between the pages: a long run, a new record, a rewrite, an id alone.
        write(page + 1, 6, std::string(40000 + page, static_cast<char>('a' + page % 26)));
        write(-1 - page, 7, "new " + std::to_string(page));
        write(1, 8, "rewritten " + std::to_string(page));
        cache.addIds({500 + page});
        model[500 + page];
        if (page % 5 == 4) cache.erase(page - 2), model.erase(page - 2);
        check("after a page");
        most = std::max(most, cache.memoryBytes());
    }
    // 12,000 records of 150 bytes passed through; the long runs stay (1.2 MB).
    EXPECT_LE(most, size_t{3} << 20);
}

// One kept row through a pass in id order, back again and out of order: each
// record's cells as a look-up of their own gives them.
TEST(TableCache, AKeptRowFollowsAPassFromRecordToRecord) {
    qdbTableCache cache;
    for (int rid : {2, 3, 5, 8, 9}) load(cache, rid, {{6, "six" + std::to_string(rid)}, {7, std::to_string(rid)}});
    cache.set(-1, 6, "new");
    cache.commitLoad();
    qdbKeptRow kept;
    for (int rid : {2, 3, 5, 8, 9, 3, 4, 9, -1, 2, 7, 8}) {
        for (int fid : {6, 7, 10}) {
            std::string_view fresh, viaKept;
            const bool found = cache.view(rid, fid, fresh);
            if (cache.keptView(kept, rid, fid, viaKept)) {
                EXPECT_EQ(viaKept, fresh) << rid << " " << fid;
            } else {
                EXPECT_EQ(cache.view(kept, rid, fid, viaKept), found) << rid << " " << fid;
                EXPECT_EQ(viaKept, fresh) << rid << " " << fid;
            }
        }
    }
}

// A record kept for cell-by-cell reads is found again after any change of the
// cache: what it reads is always what a fresh look-up reads.
TEST(TableCache, AKeptRecordIsNeverReadPastAChange) {
    const std::string big(700000, 'x');
    const std::vector<std::pair<const char*, void (*)(qdbTableCache&)>> changes = {
        {"set of the record", [](qdbTableCache& c) { c.set(5, 6, "changed"); }},
        {"set of another record", [](qdbTableCache& c) { c.set(4, 6, "other"); }},
        {"erase", [](qdbTableCache& c) { c.erase(5); }},
        {"erase that compacts", [](qdbTableCache& c) { c.erase(1), c.erase(2); }},
        {"drop", [](qdbTableCache& c) { c.dropRecords({5}); }},
        {"drop that compacts",
         [](qdbTableCache& c) {
             c.dropRecords({1, 2});
         }},
        {"clear", [](qdbTableCache& c) { c.clear(); }},
        {"a load that merges",
         [](qdbTableCache& c) {
             load(c, 5, {{7, "merged"}});
             c.commitLoad();
         }},
        {"a load that brings the absent record",
         [](qdbTableCache& c) {
             load(c, 9, {{6, "nine"}});
             c.commitLoad();
         }},
        {"ids only", [](qdbTableCache& c) { c.addIds({9}); }},
        {"an abandoned load",
         [](qdbTableCache& c) {
             load(c, 8, {{6, "eight"}});
             c.abandonLoad();
         }},
        {"shrink", [](qdbTableCache& c) { c.shrinkToFit(); }},
        {"room for more records", [](qdbTableCache& c) { c.expectRecords(5000); }},
        {"assignment",
         [](qdbTableCache& c) {
             qdbTableCache other;
             load(other, 5, {{6, "another cache"}});
             other.commitLoad();
             c = other;
         }},
    };
    for (const auto& [what, change] : changes) {
        // Record 5 kept, and record 9 kept while it is not cached.
        for (int rid : {5, 9}) {
            qdbTableCache cache;
            load(cache, 1, {{6, big}});
            load(cache, 2, {{6, big}});
            for (int id = 3; id <= 5; ++id) load(cache, id, {{6, "six" + std::to_string(id)}, {7, "seven"}});
            cache.commitLoad();
            qdbKeptRow kept;
            std::string_view text;
            EXPECT_EQ(cache.view(kept, rid, 6, text), rid == 5) << what;
            change(cache);
            for (int fid : {6, 7, 8, 3}) {
                // The check alone: it answers only for a current row.
                std::string_view fresh, viaKept;
                cache.view(rid, fid, fresh);
                if (cache.keptView(kept, rid, fid, viaKept)) {
                    EXPECT_EQ(viaKept, fresh) << what << " " << rid;
                }
            }
            for (int fid : {6, 7, 8, 3}) {
                std::string_view fresh, viaKept;
                const bool found = cache.view(rid, fid, fresh);
                EXPECT_EQ(cache.view(kept, rid, fid, viaKept), found) << what << " " << rid << " " << fid;
                EXPECT_EQ(viaKept, fresh) << what << " " << rid << " " << fid;
            }
            EXPECT_EQ(cache.contains(kept, rid), cache.contains(rid)) << what << " " << rid;
        }
    }
}

}  // namespace
