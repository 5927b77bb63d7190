// The flat record store: merging loads into cached records, staged loads that
// leave nothing when abandoned, direct writes, long values kept whole, and
// compaction keeping every live cell.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
