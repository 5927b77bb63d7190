// The CSV writer of imports: any cells, written as lines, read back by a
// plain RFC 4180 reader as the same cells, line by line, whatever bytes
// (quotes, commas, CR, LF, NUL) they hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qdb/csv_write_cache.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Rows of quoted cells; false when the text is not such CSV.
bool readBack(const std::string& text, std::vector<std::vector<std::string>>& rows) {
    size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string>& row = rows.emplace_back();
        for (;;) {
            if (at >= text.size() || text[at] != '"') return false;
            std::string cell;
            for (++at;; ++at) {
                if (at >= text.size()) return false;
                if (text[at] != '"') {
                    cell += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == '"') {
                    cell += '"';
                    ++at;
                } else {
                    break;
                }
            }
            ++at;
            row.push_back(cell);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (text.compare(at, 2, "\r\n") != 0) return false;
            at += 2;
            break;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::vector<std::string>> rows;
    std::string text;
    while (input.remaining_bytes() > 0 && rows.size() < 64) {
        std::vector<std::string>& row = rows.emplace_back();
        const size_t cells = input.ConsumeIntegralInRange<size_t>(1, 8);
        for (size_t c = 0; c < cells; ++c) {
            row.push_back(input.ConsumeRandomLengthString(256));
            appendCSVValue(text, row.back(), c + 1 == cells);
        }
    }
    std::vector<std::vector<std::string>> read;
    FUZZ_CHECK(readBack(text, read));
    FUZZ_CHECK(read == rows);
    return 0;
}
