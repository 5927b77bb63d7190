// A small matcher for the two pattern languages of the dialect, LIKE and ISIN.
// Patterns compile to a program of byte tests and branches that is run over the
// value by a breadth-first simulation: time grows with value length times
// program length, memory with the program only, and nothing recurses, so long
// values (1 MB and more) and hostile patterns are safe.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql/like_pattern.h"

class TextProgram {
public:
    // Whole value (anchored at both ends) or anywhere in it.
    enum class Mode : uint8_t { Whole, Search };

    explicit TextProgram(Mode mode = Mode::Whole) : mode_(mode) {}

    // Building blocks; `fold` compares ASCII letters without regard to case.
    void literal(unsigned char c, bool fold);
    void literalText(std::string_view text, bool fold);
    void optionalLiteral(unsigned char c, bool fold);
    void classOnce(const std::bitset<256>& set);
    void classRun(const std::bitset<256>& set);  // zero or more
    void literalRun(unsigned char c);            // zero or more of c
    // Start or one byte of set / one byte of set or end.
    void beginOrClass(const std::bitset<256>& set);
    void classOrEnd(const std::bitset<256>& set);
    // Two alternatives: the program so far, then what follows alternative().
    void alternative();

    bool matches(std::string_view value) const;
    size_t size() const { return code_.size(); }

private:
    enum Op : uint8_t { BYTE, BYTE_FOLD, CLASS, SPLIT, JUMP, BEGIN, END, MATCH };
    struct Inst {
        Op op;
        unsigned char c = 0;
        int32_t x = 0, y = 0;  // branch targets, or the class index
    };
    int32_t emit(Op op, unsigned char c = 0, int32_t x = 0, int32_t y = 0);
    int32_t classIndex(const std::bitset<256>& set);
    void repeat(Op op, unsigned char c, int32_t x);          // zero or more of one test
    void edgeOrClass(Op edge, const std::bitset<256>& set);  // BEGIN or END, else one byte of set
    std::vector<Inst> finished() const;

    Mode mode_;
    std::vector<Inst> code_;
    std::vector<std::bitset<256>> classes_;
    std::vector<int32_t> alternatives_;  // start of each alternative after the first
};

// LIKE: `%` any run, `_` one character (a UTF-8 sequence), `escape` before `%`, `_` or itself makes it
// literal (before any other byte it stands for itself). `%` and `_` match line
// ends too. Case is ignored for ASCII letters unless caseSensitive. Matching
// walks the value once, going back only to the byte after the last `%` tried.
class LikePattern {
public:
    LikePattern(std::string_view pattern, char escape = '\\', bool caseSensitive = false);
    bool matches(std::string_view value) const;

private:
    enum Kind : uint8_t { BYTE, ANY, RUN };
    struct Token {
        Kind kind;
        unsigned char c;
    };
    std::vector<Token> tokens_;
    bool fold_;
};
bool likeMatch(std::string_view value, std::string_view pattern, char escape = '\\', bool caseSensitive = false);

// ISIN: whether `pattern` occurs in `value` as a word or phrase, tolerating
// punctuation, leading zeros, date order and separators, and phone layouts.
// exact: the whole value must match, with letter case.
TextProgram compileIsin(std::string_view pattern, bool exact = false);
bool isinMatch(std::string_view value, std::string_view pattern, bool exact = false);
