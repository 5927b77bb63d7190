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

// The number eight digits of a little-endian word write, first one highest.
inline uint64_t eightDigitValue(uint64_t chunk) {
    uint64_t v = chunk - 0x3030303030303030;
    v = v * 10 + (v >> 8);
    return ((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
}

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
            const uint64_t word = rightAligned(p, n);
            if (nonDigits(word)) return false;
            value = eightDigitValue(word);
            return true;
        }
        uint64_t high = 0;
        std::memcpy(&high, p, 8);
        const uint64_t low = rightAligned(p + 8, n - 8);
        if (nonDigits(high) | nonDigits(low)) return false;
        constexpr uint64_t tens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        value = eightDigitValue(high) * tens[n - 8] + eightDigitValue(low);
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
    return putTime(p, second / 3600, second / 60 % 60, second % 60);
}

// The decimal digits of value, no sign, at p; the end of them.
inline char* putUnsigned(char* p, uint64_t value) {
    unsigned n = 1;
    for (uint64_t bound = 10; n < 20 && value >= bound; bound *= 10) ++n;
    char* const end = p + n;
    char* q = end;
    while (value >= 100) {
        q -= 2;
        std::memcpy(q, digitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        q -= 2;
        std::memcpy(q, digitPairs + 2 * value, 2);
    } else {
        *--q = static_cast<char>('0' + value);
    }
    return end;
}

}  // namespace digitwords
