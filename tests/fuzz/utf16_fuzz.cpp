// base/utf16 on any input: bytes read as UTF-8 give UTF-16 without an unpaired
// surrogate; units read as UTF-16 that are valid make the round trip through
// UTF-8 unchanged, and the place of an unpaired surrogate is one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string wide = utf8ToUtf16(reinterpret_cast<const char*>(data), size);
    const auto* units = reinterpret_cast<const uint16_t*>(wide.data());
    FUZZ_CHECK(unpairedSurrogateAt(units, wide.size()) == wide.size());
    FUZZ_CHECK(wide.size() <= size);
    const std::string back = utf16ToUtf8(units, wide.size());
    FUZZ_CHECK(utf8ToUtf16(back.data(), back.size()) == wide);

    std::vector<uint16_t> raw(size / 2);
    if (!raw.empty()) std::memcpy(raw.data(), data, raw.size() * 2);
    const std::size_t bad = unpairedSurrogateAt(raw.data(), raw.size());
    FUZZ_CHECK(bad <= raw.size());
    if (bad < raw.size()) {
        FUZZ_CHECK(raw[bad] >= 0xD800 && raw[bad] <= 0xDFFF);
    } else {
        const std::string utf8 = utf16ToUtf8(raw.data(), raw.size());
        const std::u16string again = utf8ToUtf16(utf8.data(), utf8.size());
        FUZZ_CHECK(again.size() == raw.size());
        FUZZ_CHECK(raw.empty() || std::memcmp(again.data(), raw.data(), raw.size() * 2) == 0);
    }
    return 0;
}
