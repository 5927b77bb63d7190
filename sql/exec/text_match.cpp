// LIKE and ISIN matching without a backtracking engine.
#include "sql/exec/text_match.h"

#include "base/text_case.h"

namespace {

unsigned char foldByte(unsigned char c) { return asciiLower(c); }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// The white space of the ECMAScript \s class, as bytes.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes are taken as unsigned char, because a negative char would become a huge index and make
// set() throw.
std::bitset<256> setOf(std::string_view bytes, bool withSpace) {
    std::bitset<256> set;
    for (unsigned char c : bytes) set.set(c);
    if (withSpace)
        for (unsigned char c : std::string_view(" \t\n\v\f\r")) set.set(c);
    return set;
}

}  // namespace

// Appends one instruction and returns its index. Branch targets are absolute indexes into code_;
// matches() subtracts the start of the alternative it runs.
int32_t TextProgram::emit(Op op, unsigned char c, int32_t x, int32_t y) {
    code_.push_back(Inst{op, c, x, y});
    return static_cast<int32_t>(code_.size()) - 1;
}

// Equal sets share one entry, so the delimiters that compileIsin uses at both ends of a phrase are
// stored once.
int32_t TextProgram::classIndex(const std::bitset<256>& set) {
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i] == set) return static_cast<int32_t>(i);
    classes_.push_back(set);
    return static_cast<int32_t>(classes_.size()) - 1;
}

void TextProgram::literal(unsigned char c, bool fold) {
    // Only ASCII letters need the folding test. The stored byte is already in lower case, because
    // matches() folds just the value's byte: 'Q' is stored as 'q' and meets both 'Q' and 'q'.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    emit(fold && letter ? BYTE_FOLD : BYTE, fold ? foldByte(c) : c);
}

void TextProgram::literalText(std::string_view text, bool fold) {
    for (unsigned char c : text) literal(c, fold);
}

void TextProgram::optionalLiteral(unsigned char c, bool fold) {
    // The SPLIT is emitted before its targets are known and patched after the literal: at index 5
    // it gets x = 6 (read the byte) and y = 7 (skip it).
    int32_t at = emit(SPLIT);
    literal(c, fold);
    code_[at].x = at + 1;
    code_[at].y = static_cast<int32_t>(code_.size());
}

void TextProgram::classOnce(const std::bitset<256>& set) { emit(CLASS, 0, classIndex(set)); }

// The fixed offsets hold only while the test is exactly one instruction. Each turn of the loop
// reads a byte, and leaving at once gives the zero-times case.
void TextProgram::repeat(Op op, unsigned char c, int32_t x) {
    // L: SPLIT L+1, L+3; L+1: the test; L+2: JUMP L; L+3:
    int32_t at = static_cast<int32_t>(code_.size());
    emit(SPLIT, 0, at + 1, at + 3);
    emit(op, c, x);
    emit(JUMP, 0, at);
}

void TextProgram::classRun(const std::bitset<256>& set) { repeat(CLASS, 0, classIndex(set)); }

void TextProgram::literalRun(unsigned char c) { repeat(BYTE, c, 0); }

// The edge branch reads no byte and the class branch reads one; both go on at the instruction
// after the CLASS, so whatever is emitted next follows either.
void TextProgram::edgeOrClass(Op edge, const std::bitset<256>& set) {
    // SPLIT a, b; a: edge; JUMP end; b: CLASS; end:
    int32_t at = static_cast<int32_t>(code_.size());
    emit(SPLIT, 0, at + 1, at + 3);
    emit(edge);
    emit(JUMP, 0, at + 4);
    emit(CLASS, 0, classIndex(set));
}

void TextProgram::beginOrClass(const std::bitset<256>& set) { edgeOrClass(BEGIN, set); }

void TextProgram::classOrEnd(const std::bitset<256>& set) { edgeOrClass(END, set); }

void TextProgram::alternative() {
    // Close the current alternative; the next starts here. Its jumps are
    // relative to its own start, fixed up when running.
    alternatives_.push_back(static_cast<int32_t>(code_.size()));
}

// Tries the alternatives in order and returns at the first match. `current` holds the instructions
// waiting for the next byte; each step tests them all against that byte and collects their
// successors in `next`, so an alternative never goes back in the value.
bool TextProgram::matches(std::string_view value) const {
    // Each alternative is a program of its own: [start, stop) of code_.
    std::vector<int32_t> bounds{0};
    for (int32_t a : alternatives_) bounds.push_back(a);
    bounds.push_back(static_cast<int32_t>(code_.size()));

    const size_t n = value.size();
    for (size_t alt = 0; alt + 1 < bounds.size(); ++alt) {
        const int32_t base = bounds[alt], stop = bounds[alt + 1];
        const int32_t m = stop - base;  // instruction m (one past the end) is the match
        std::vector<int32_t> current, next, stack;
        // One mark for each instruction and one for the match position. An instruction enters a
        // list at most once per generation, which bounds the lists by the program length and ends
        // the walk when a JUMP leads back to a SPLIT already seen.
        std::vector<size_t> mark(static_cast<size_t>(m) + 1, 0);
        size_t generation = 0;

        // Adds pc and what it reaches without reading a byte; true on a match.
        auto add = [&](std::vector<int32_t>& list, int32_t start, size_t pos) {
            stack.push_back(start);
            while (!stack.empty()) {
                int32_t pc = stack.back();
                stack.pop_back();
                if (mark[pc] == generation) continue;
                mark[pc] = generation;
                if (pc == m) {
                    // A Search is satisfied as soon as the program ends; a Whole match also needs
                    // the value used up, so "ab" fails on "abc".
                    if (mode_ == Mode::Search || pos == n) {
                        stack.clear();
                        return true;
                    }
                    continue;
                }
                const Inst& in = code_[base + pc];
                switch (in.op) {
                case JUMP: stack.push_back(in.x - base); break;
                case SPLIT:
                    stack.push_back(in.y - base);
                    stack.push_back(in.x - base);
                    break;
                case BEGIN:
                    // An edge test reads nothing: it either passes on to the next instruction at
                    // the same position or this path ends here.
                    if (pos == 0) stack.push_back(pc + 1);
                    break;
                case END:
                    if (pos == n) stack.push_back(pc + 1);
                    break;
                // BYTE, BYTE_FOLD and CLASS wait in the list for the next byte.
                default: list.push_back(pc); break;
                }
            }
            return false;
        };

        // The marks start at 0, so the first generation has to be 1; at 0 every instruction would
        // look already added.
        ++generation;
        // This also settles an empty value, for which the loop below does not run.
        if (add(current, 0, 0)) return true;
        for (size_t pos = 0; pos < n; ++pos) {
            // With no instruction waiting, a Whole match is lost. A Search goes on, because a new
            // attempt starts at every position.
            if (current.empty() && mode_ == Mode::Whole) break;
            ++generation;
            next.clear();
            const unsigned char b = static_cast<unsigned char>(value[pos]);
            for (int32_t pc : current) {
                const Inst& in = code_[base + pc];
                bool ok = false;
                switch (in.op) {
                case BYTE: ok = b == in.c; break;
                case BYTE_FOLD: ok = foldByte(b) == in.c; break;
                case CLASS: ok = classes_[in.x].test(b); break;
                default: break;
                }
                if (ok && add(next, pc + 1, pos + 1)) return true;
            }
            // Starts another attempt at the following byte. It shares the generation of the
            // successors just added, so an instruction reached both ways is listed once.
            if (mode_ == Mode::Search && add(next, 0, pos + 1)) return true;
            current.swap(next);
        }
    }
    return false;
}

// Turns the pattern into tokens, joining neighbouring `%` into one RUN: "a%%b" becomes BYTE a,
// RUN, BYTE b. With the default escape, "5\%" becomes the two bytes '5' and '%'. An escape that
// ends the pattern stands for itself.
LikePattern::LikePattern(std::string_view pattern, char escape, bool caseSensitive) : fold_(!caseSensitive) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == escape && i + 1 < pattern.size() &&
            (pattern[i + 1] == '%' || pattern[i + 1] == '_' || pattern[i + 1] == escape)) {
            c = pattern[++i];
        } else if (c == '%') {
            if (tokens_.empty() || tokens_.back().kind != RUN) tokens_.push_back({RUN, 0});
            continue;
        } else if (c == '_') {
            tokens_.push_back({ANY, 0});
            continue;
        }
        unsigned char b = static_cast<unsigned char>(c);
        tokens_.push_back({BYTE, fold_ ? foldByte(b) : b});
    }
}

namespace {

// The bytes of the UTF-8 character that starts at v: its lead byte and the
// continuation bytes after it (a stray continuation byte counts alone).
size_t characterLength(std::string_view value, size_t v) {
    // Takes at most four bytes and stops at the value's end: C3 A9 counts 2, a plain ASCII letter
    // 1.
    size_t end = v + 1;
    while (end < value.size() && end - v < 4 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) ++end;
    return end - v;
}

}  // namespace

// Greedy matching that remembers only the latest `%`. For "%ab" on "aab", the run is first empty,
// 'a' matches and 'b' fails on the second 'a'; the run then takes one character, and "ab" matches
// from offset 1. An earlier `%` need not be tried again, since a longer run there could only leave
// less of the value for the rest.
bool LikePattern::matches(std::string_view value) const {
    const size_t n = value.size(), m = tokens_.size();
    size_t p = 0, v = 0;
    // m is no token's index, so it stands for "no `%` met yet".
    size_t runAt = m, resumeAt = 0;  // the last `%` met and where its run ends now
    while (v < n) {
        if (p < m && tokens_[p].kind != RUN) {
            unsigned char b = static_cast<unsigned char>(value[v]);
            if (tokens_[p].kind == ANY) {
                ++p;
                v += characterLength(value, v);
                continue;
            }
            if (tokens_[p].c == (fold_ ? foldByte(b) : b)) {
                ++p;
                ++v;
                continue;
            }
        } else if (p < m) {
            runAt = p++;
            resumeAt = v;
            continue;
        }
        // Reached on a differing byte, or when the tokens are used up before the value. Without a
        // `%` to lengthen, either is final.
        if (runAt == m) return false;
        // The run takes one more character, so matching resumes on a character's start.
        p = runAt + 1;
        resumeAt += characterLength(value, resumeAt);
        v = resumeAt;
    }
    while (p < m && tokens_[p].kind == RUN) ++p;
    // The value is used up, so only a `%` may be left over: "abc%" matches "abc", "abc_" does not.
    return p == m;
}

bool likeMatch(std::string_view value, std::string_view pattern, char escape, bool caseSensitive) {
    return LikePattern(pattern, escape, caseSensitive).matches(value);
}

namespace {

const std::string_view META = "[]^$.|?*+(){}\\";
const std::string_view PUNCTUATION = ",:!;/&#%~-";
const std::string_view DELIMITERS = "[]\\^$.|?*+(){},:!;/&#%~@<>=-_\"'";

// Keeps the last digit even when it is zero: "007" gives "7" and "00" gives "0".
std::string stripZeros(std::string_view digits) {
    size_t k = 0;
    while (k + 1 < digits.size() && digits[k] == '0') ++k;
    return std::string(digits.substr(k));
}

bool digitsAt(std::string_view p, size_t at, size_t count) {
    // The length is tested first, so the loop cannot read past the end.
    if (p.size() < at + count) return false;
    for (size_t i = at; i < at + count; ++i)
        if (!isDigit(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

// yyyy-mm-dd, alone or followed by white space and the rest of one line.
bool isDatePattern(std::string_view p) {
    // Tests the shape only, not whether the month and day exist. The size test has to come before
    // the separators are read.
    if (!digitsAt(p, 0, 4) || p.size() < 10 || p[4] != '-' || !digitsAt(p, 5, 2) || p[7] != '-' ||
        !digitsAt(p, 8, 2))
        return false;
    if (p.size() == 10) return true;
    if (!isSpace(static_cast<unsigned char>(p[10]))) return false;
    for (size_t i = 11; i < p.size(); ++i)
        if (p[i] == '\n' || p[i] == '\r') return false;
    return true;
}

// (ddd) ddd-dddd, white space allowed after the parenthesis.
bool isPhonePattern(std::string_view p, std::string& a, std::string& b, std::string& c) {
    // 13 is the shortest form: five characters for "(ddd)" and eight for "ddd-dddd".
    if (p.size() < 13 || p[0] != '(' || !digitsAt(p, 1, 3) || p[4] != ')') return false;
    size_t i = 5;
    while (i < p.size() && isSpace(static_cast<unsigned char>(p[i]))) ++i;
    // After the white space exactly eight characters must remain, so trailing text rules the phone
    // form out. The three outputs are written only on success.
    if (p.size() != i + 8 || !digitsAt(p, i, 3) || p[i + 3] != '-' || !digitsAt(p, i + 4, 4)) return false;
    a = std::string(p.substr(1, 3));
    b = std::string(p.substr(i, 3));
    c = std::string(p.substr(i + 4, 4));
    return true;
}

}  // namespace

// Chooses one of three programs: date, phone number, or word and phrase. The two special shapes
// are tested first, because the phrase branch would accept their text as well, but without the
// freedom in order and layout.
TextProgram compileIsin(std::string_view pattern, bool exact) {
    TextProgram program(exact ? TextProgram::Mode::Whole : TextProgram::Mode::Search);
    const bool fold = !exact;
    const std::bitset<256> dateSeparator = setOf("-/", false);

    if (isDatePattern(pattern)) {
        // Year-month-day or month-day-year, "-" or "/" between, zeros optional.
        const std::string year(pattern.substr(0, 4)), month = stripZeros(pattern.substr(5, 2)),
                                                      day = stripZeros(pattern.substr(8, 2));
        // "2024-03-05" gives 2024, 3, 5 and 3, 5, 2024, so it finds "2024/3/5" as well as
        // "03-05-2024".
        const std::string parts[2][3] = {{year, month, day}, {month, day, stripZeros(year)}};
        for (int alt = 0; alt < 2; ++alt) {
            if (alt == 1) program.alternative();
            for (int k = 0; k < 3; ++k) {
                if (k > 0) program.classOnce(dateSeparator);
                // Zeros are allowed before each part, which is why the parts were stripped of
                // theirs.
                program.literalRun('0');
                program.literalText(parts[alt][k], false);
            }
        }
        return program;
    }

    std::string a, b, c;
    if (isPhonePattern(pattern, a, b, c)) {
        // The separators are runs that may be empty: a search for "(201) 555-0123" finds
        // "201-555-0123" and "2015550123".
        program.literalText(a, false);
        program.classRun(setOf(")-", true));
        program.literalText(b, false);
        program.classRun(setOf("-", true));
        program.literalText(c, false);
        return program;
    }

    // A word or phrase between delimiters (or the value's ends): punctuation may
    // be missing, and numbers may have leading zeros (or lose those written).
    const std::bitset<256> delimiters = setOf(DELIMITERS, true);
    program.beginOrClass(delimiters);
    for (size_t i = 0; i < pattern.size();) {
        unsigned char ch = static_cast<unsigned char>(pattern[i]);
        if (isDigit(ch)) {
            size_t end = i;
            while (end < pattern.size() && isDigit(static_cast<unsigned char>(pattern[end]))) ++end;
            std::string_view run = pattern.substr(i, end - i);
            program.literalRun('0');
            // A number that opens the pattern keeps its written zeros, later ones lose them: "A
            // 007" finds "A 7" and "A 0007", while "007" does not find "07".
            program.literalText(i == 0 ? std::string(run) : stripZeros(run), false);
            i = end;
            continue;
        }
        // Punctuation may be absent but is not exchanged for something else: "A-B" finds "AB", not
        // "A B". White space is in neither list and stays required.
        if (META.find(static_cast<char>(ch)) != std::string_view::npos ||
            PUNCTUATION.find(static_cast<char>(ch)) != std::string_view::npos)
            program.optionalLiteral(ch, fold);
        else
            program.literal(ch, fold);
        ++i;
    }
    // The closing edge keeps "cat" from being found in "category".
    program.classOrEnd(delimiters);
    return program;
}

bool isinMatch(std::string_view value, std::string_view pattern, bool exact) {
    // An empty pattern would compile to the two edges alone and match an empty value.
    if (pattern.empty()) return false;
    return compileIsin(pattern, exact).matches(value);
}
