// Digits read and written several at a time: eight characters tested and
// valued as one 64-bit word, two written from a table of pairs. For the cell
// paths that turn every stored number, date and time into text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace digitwords {

// Not 0 where a character of a little-endian word of eight is no digit.
inline uint64_t nonDigits(uint64_t chunk) {
    return ((chunk & 0xF0F0F0F0F0F0F0F0) | (((chunk + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ^
           0x3333333333333333;
}

// A word of eight characters less "0" from each: its bytes are 0 to 9 where
// the characters are digits.
inline uint64_t lessZeros(uint64_t chunk) { return chunk - 0x3030303030303030; }

// Not 0 where a byte of a lessZeros word is above 9. A character below "0"
// borrows from the next byte and one above "9" may carry into it, but only
// from a byte that is flagged itself.
inline uint64_t nonDigitValues(uint64_t values) {
    return (values | (values + 0x7676767676767676)) & 0x8080808080808080;
}

// The number of a lessZeros word of eight digits, first one highest.
inline uint64_t eightDigitsOf(uint64_t values) {
    const uint64_t v = values * 10 + (values >> 8);
    return ((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
}

// The number eight digits of a little-endian word write, first one highest.
inline uint64_t eightDigitValue(uint64_t chunk) { return eightDigitsOf(lessZeros(chunk)); }

// The n characters at p (1 to 8, none read beyond them) as the word of eight
// they end, "0"s before them: from two loads that may overlap.
inline uint64_t rightAligned(const char* p, size_t n) {
    uint64_t word = 0;
    if (n >= 4) {
        uint32_t first = 0, last = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        const unsigned pad = static_cast<unsigned>(8 - n);  // 0 to 4
        // The first load's bytes from the fourth on are in the last one too.
        const uint64_t low = (static_cast<uint64_t>(first) << (8 * pad)) & 0xFFFFFFFF;
        const uint64_t zeros = 0x30303030ULL & ((uint64_t{1} << (8 * pad)) - 1);
        word = low | zeros | (static_cast<uint64_t>(last) << 32);
    } else {
        // Each character in at the top, the "0"s before it moving down.
        word = 0x3030303030303030;
        for (size_t i = 0; i < n; ++i)
            word = (word >> 8) | (static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << 56);
    }
    return word;
}

// The value of n characters (1 to 16) when all are digits.
inline bool readDigits(const char* p, size_t n, uint64_t& value) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n == 0 || n > 16) return false;
        if (n <= 8) {
            const uint64_t values = lessZeros(rightAligned(p, n));
            if (nonDigitValues(values)) return false;
            value = eightDigitsOf(values);
            return true;
        }
        uint64_t high = 0;
        std::memcpy(&high, p, 8);
        const uint64_t highValues = lessZeros(high), lowValues = lessZeros(rightAligned(p + 8, n - 8));
        if (nonDigitValues(highValues) | nonDigitValues(lowValues)) return false;
        static constexpr uint64_t tens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        value = eightDigitsOf(highValues) * tens[n - 8] + eightDigitsOf(lowValues);
        return true;
    }
    uint64_t v = 0;
    if (n == 0 || n > 16) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned digit = static_cast<unsigned char>(p[i]) - '0';
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// The end of the run of digits from p on: four characters a step while they
// are all digits, then one at a time.
inline const char* skipDigits(const char* p, const char* end) {
    while (end - p >= 4) {
        uint32_t chunk = 0;
        std::memcpy(&chunk, p, 4);
        const uint32_t values = chunk - 0x30303030;
        if ((values | (values + 0x76767676)) & 0x80808080) break;
        p += 4;
    }
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) ++p;
    return p;
}

// "00" to "99".
inline constexpr char digitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Writes value (below 100) in two digits.
inline char* putPair(char* p, unsigned value) {
    std::memcpy(p, digitPairs + 2 * value, 2);
    return p + 2;
}

// "yyyy-mm-dd" of a year below 10000, months and days below 100; no terminator.
inline char* putDate(char* p, unsigned year, unsigned month, unsigned day) {
    p = putPair(p, year / 100);
    p = putPair(p, year % 100);
    *p++ = '-';
    p = putPair(p, month);
    *p++ = '-';
    return putPair(p, day);
}

// "hh:mm:ss" of parts below 100; no terminator.
inline char* putTime(char* p, unsigned hour, unsigned minute, unsigned second) {
    p = putPair(p, hour);
    *p++ = ':';
    p = putPair(p, minute);
    *p++ = ':';
    return putPair(p, second);
}

// "hh:mm:ss" of a second of the day below 100 hours.
inline char* putSecondOfDay(char* p, unsigned second) {
    // Two divisions by 60 rather than three by 3600, 60 and 60.
    const unsigned minutes = second / 60, hours = minutes / 60;
    return putTime(p, hours, minutes - hours * 60, second - minutes * 60);
}

// The eight digits of v (below 10^8, "0"s before it) as a little-endian
// word, first one lowest: halves of four, quarters of two and single digits
// split in all lanes at once by multiplying with reciprocals.
inline uint64_t eightDigitWord(uint32_t v) {
    const uint64_t halves = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
    const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;  // each below 10^4 / 100
    const uint64_t quarters = hundreds | ((halves - hundreds * 100) << 16);
    const uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000F;  // each below 100 / 10
    return (tens | ((quarters - tens * 10) << 8)) + 0x3030303030303030;
}

// The count of decimal digits of value (1 for 0).
inline unsigned decimalDigits(uint64_t value) {
    // From the count of bits: log10(2) is about 1233 / 4096.
    static constexpr uint64_t tens[] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000,
                                        10000000000000000000ULL};
    const unsigned log = static_cast<unsigned>(std::bit_width(value | 1)) * 1233 >> 12;
    return log + ((value | 1) >= tens[log]);
}

// The decimal digits of value, no sign, at p; the end of them.
inline char* putUnsigned(char* p, uint64_t value) {
    const unsigned n = decimalDigits(value);
    char* const end = p + n;
    char* q = end;
    while (value >= 100000000) {
        q -= 2;
        std::memcpy(q, digitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    // The last eight digits in 32 bits, whose division by 100 is cheaper.
    auto low = static_cast<uint32_t>(value);
    while (low >= 100) {
        q -= 2;
        std::memcpy(q, digitPairs + 2 * (low % 100), 2);
        low /= 100;
    }
    if (low >= 10) {
        q -= 2;
        std::memcpy(q, digitPairs + 2 * low, 2);
    } else {
        *--q = static_cast<char>('0' + low);
    }
    return end;
}

}  // namespace digitwords
