// Hand-run benchmark of the record cache's fill path (not run by CI): an
// API_DoQuery reply of 100,000 records x 20 fields in the emulator's shape,
// fed in 16 KB chunks to expat alone and to the record reply handler filling a
// table cache, and read whole by the linear reader filling the same cache.
// Prints ns per cell for each, their ratios, and the cache's memory against
// the raw bytes of its cells.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BENCH=ON
//   cmake --build build-bench --target record_fill_bench && build-bench/tools/bench/record_fill_bench
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "client/record_reply.h"
#include "client/record_scanner.h"
#include "client/table_cache.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kFields = 20;
constexpr size_t kChunk = 16 * 1024;

// Cell values of a few shapes, about 6.8 bytes on average.
std::string value(int rid, int field) {
    switch (field % 5) {
    case 0: return std::to_string(rid * 7 % 100000);
    case 1: return "Sensor-" + std::to_string(field) + "-" + std::to_string(rid % 10);
    case 2: return std::to_string(1700000000 + rid);
    case 3: return rid % 2 ? "1" : "0";
    default: return std::to_string((rid % 997) / 10.0).substr(0, 5);
    }
}

std::string reply(size_t& cellBytes) {
    std::string xml =
        "<?xml version=\"1.0\" ?>\n<qdbapi>\n  <action>API_DoQuery</action>\n  <errcode>0</errcode>\n"
        "  <errtext>No error</errtext>\n  <dbinfo>\n    <name>Readings</name>\n    <desc></desc>\n"
        "  </dbinfo>\n  <variables/>\n  <chdbids/>\n";
    cellBytes = 0;
    for (int rid = 1; rid <= kRecords; ++rid) {
        xml += "  <record rid=\"" + std::to_string(rid) + "\">\n";
        for (int f = 0; f < kFields; ++f) {
            std::string v = value(rid, f);
            cellBytes += v.size();
            xml += "    <f id=\"" + std::to_string(f + 6) + "\">" + v + "</f>\n";
        }
        xml += "    <update_id>1700000000000</update_id>\n  </record>\n";
    }
    xml += "</qdbapi>\n";
    return xml;
}

// The record handler filling `cache`, its error texts into `texts`.
void bind(tableCacheExpatUserInfo& info, qdbTableCache& cache, std::string (&texts)[4]) {
    info.errcode = &texts[0];
    info.errtext = &texts[1];
    info.errdetail = &texts[2];
    info.ticket = &texts[3];
    info.tableCache = &cache;
}

void noStart(void*, const char*, const char**) {}
void noEnd(void*, const char*) {}
void noText(void*, const char*, int) {}

template <class Setup>
double feed(const std::string& xml, Setup setup) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    setup(parser);
    auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < xml.size(); at += kChunk) {
        const size_t n = std::min(kChunk, xml.size() - at);
        if (XML_Parse(parser, xml.data() + at, static_cast<int>(n), 0) == XML_STATUS_ERROR) std::abort();
    }
    XML_Parse(parser, "", 0, 1);
    auto end = std::chrono::steady_clock::now();
    XML_ParserFree(parser);
    return std::chrono::duration<double, std::nano>(end - start).count();
}

}  // namespace

int main() {
    size_t cellBytes = 0;
    const std::string xml = reply(cellBytes);
    const double cells = static_cast<double>(kRecords) * kFields;
    double bestExpat = 1e30, bestHandler = 1e30, bestScanner = 1e30;
    size_t memory = 0, text = 0;
    for (int round = 0; round < 5; ++round) {
        bestExpat = std::min(bestExpat, feed(xml, [](XML_Parser p) {
                                 XML_SetElementHandler(p, noStart, noEnd);
                                 XML_SetCharacterDataHandler(p, noText);
                             }));
        qdbTableCache cache;
        std::string texts[4];
        tableCacheExpatUserInfo info;
        bind(info, cache, texts);
        double handler = feed(xml, [&](XML_Parser p) {
            XML_SetUserData(p, &info);
            XML_SetElementHandler(p, startElementTableCache, endElementTableCache);
            XML_SetCharacterDataHandler(p, characterHandlerTableCache);
        });
        auto start = std::chrono::steady_clock::now();
        cache.commitLoad();
        handler += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        bestHandler = std::min(bestHandler, handler);
        if (cache.size() != static_cast<size_t>(kRecords) || !info.rejected.empty()) std::abort();
        {
            qdbTableCache linear;
            tableCacheExpatUserInfo scanned;
            bind(scanned, linear, texts);
            auto begin = std::chrono::steady_clock::now();
            if (!scanWholeReply(xml, scanHandlers{&scanned, startElementTableCache, endElementTableCache,
                                                  characterHandlerTableCache, &scanned}))
                std::abort();
            linear.commitLoad();
            bestScanner = std::min(
                bestScanner,
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count());
            if (linear.size() != cache.size() || linear.textBytes() != cache.textBytes()) std::abort();
        }
        cache.shrinkToFit();  // as a pass that read the table whole does
        memory = cache.memoryBytes();
        text = cache.textBytes();
    }
    std::printf("reply %.1f MB, %d records x %d fields, %.2f bytes of text per cell\n", xml.size() / 1e6, kRecords,
                kFields, cellBytes / cells);
    std::printf("expat alone      %7.1f ns/cell\n", bestExpat / cells);
    std::printf("handler + commit %7.1f ns/cell  (%.2fx expat)\n", bestHandler / cells, bestHandler / bestExpat);
    std::printf("linear reader + handler + commit %7.1f ns/cell  (%.2fx expat alone)\n", bestScanner / cells,
                bestScanner / bestExpat);
    std::printf("cache %zu bytes for %zu bytes of cells: %.2fx, %.2f bytes per cell\n", memory, text,
                static_cast<double>(memory) / static_cast<double>(text), memory / cells);
    return 0;
}
