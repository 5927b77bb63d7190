// The reader declines rather than guesses: every form it does not take ends
// the scan with false, and expat reads the reply from its first byte. What it
// takes, it checks as expat does (well-formed nesting, one root, legal
// characters and UTF-8, no "]]>" in text, no repeated attribute), so a reply
// it accepts is one expat accepts with the same events.
#include "client/record_scanner.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/hex_text.h"
#include "base/text_case.h"
#include "client/record_reply.h"
#include "client/table_cache.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Byte classes of text content.
enum : uint8_t { plain, lessThan, ampersand, carriageReturn, bracket, refused, high };

struct byteClasses {
    uint8_t of[256];
    constexpr byteClasses() : of() {
        for (int c = 0; c < 256; ++c) {
            uint8_t k = plain;
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') k = refused;
            else if (c == 0x7F)
                k = refused;  // legal, but never the service's
            else if (c >= 0x80)
                k = high;
            of[c] = k;
        }
        of[static_cast<unsigned char>('<')] = lessThan;
        of[static_cast<unsigned char>('&')] = ampersand;
        of[static_cast<unsigned char>('\r')] = carriageReturn;
        of[static_cast<unsigned char>(']')] = bracket;
    }
};
constexpr byteClasses classes;

// Past the bytes of class plain at p: 16 at a time where SSE2 is there (a
// tab or a line end stops the block but not the run). Inline: most cells are
// shorter than a block, and a call would cost as much as the scan.
[[gnu::always_inline]] inline const char* skipPlain(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), less = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'),
                  close = _mm_set1_epi8(']'), del = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed: bytes of 0x80 and above are below 0x20 too.
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi8(x, space), _mm_cmpeq_epi8(x, less)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, close)), _mm_cmpeq_epi8(x, del)));
        const int mask = _mm_movemask_epi8(stop);
        if (mask == 0) {
            p += 16;
            continue;
        }
        p += __builtin_ctz(static_cast<unsigned>(mask));
        if (classes.of[static_cast<unsigned char>(*p)] != plain) return p;
        ++p;
    }
#endif
    while (p < end && classes.of[static_cast<unsigned char>(*p)] == plain) ++p;
    return p;
}

// Whether the bytes at p are `text` (its NUL aside); the caller has made
// sure that many are there. Fixed tags are compared a word at a time.
template <size_t N>
[[gnu::always_inline]] inline bool bytesAre(const char* p, const char (&text)[N]) {
    return std::memcmp(p, text, N - 1) == 0;
}

// skipPlain for the short texts of cells and update_id: the first block is
// judged at once, and a '<' that ends the text there ends the scan, with no
// look-up of the byte it stopped at. The same result as skipPlain.
[[gnu::always_inline]] inline const char* plainEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    if (end - p < 16) return skipPlain(p, end);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned less = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('<'))));
    // Signed: bytes of 0x80 and above are below 0x20 too; tabs and line ends
    // stop the block here, and skipPlain takes them on from there.
    const __m128i other = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(x, _mm_set1_epi8('&'))),
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(']')), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F))));
    const unsigned stop = less | static_cast<unsigned>(_mm_movemask_epi8(other));
    if (stop == 0) return skipPlain(p + 16, end);
    const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
    return (less >> at & 1) ? p + at : skipPlain(p + at, end);
#else
    return skipPlain(p, end);
#endif
}

// Past the whitespace at p; the service's indent between elements (a line
// end and tabs) is taken a word at a time.
[[gnu::always_inline]] inline const char* pastSpace(const char* p, const char* end) {
    if (end - p >= 4 && bytesAre(p, "\r\n\t\t")) p += 4;
    else if (end - p >= 3 && bytesAre(p, "\r\n\t"))
        p += 3;
    if (p < end && *p == '<') return p;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    return p;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence of an XML character at `p`, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF, no U+FFFE/U+FFFF.
size_t utf8Length(const char* p, const char* end) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const size_t left = static_cast<size_t>(end - p);
    const unsigned char c = u[0];
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isContinuation(u[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(u[1]) || !isContinuation(u[2])) return 0;
        if (c == 0xE0 && u[1] < 0xA0) return 0;
        if (c == 0xED && u[1] > 0x9F) return 0;
        if (c == 0xEF && u[1] == 0xBF && u[2] >= 0xBE) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(u[1]) || !isContinuation(u[2]) || !isContinuation(u[3])) return 0;
        if (c == 0xF0 && u[1] < 0x90) return 0;
        if (c == 0xF4 && u[1] > 0x8F) return 0;
        return 4;
    }
    return 0;
}

bool isXmlChar(uint32_t v) {
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

size_t encodeUtf8(uint32_t v, char* out) {
    if (v < 0x80) {
        out[0] = static_cast<char>(v);
        return 1;
    }
    if (v < 0x800) {
        out[0] = static_cast<char>(0xC0 | (v >> 6));
        out[1] = static_cast<char>(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (v >> 12));
        out[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (v & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (v >> 18));
    out[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (v & 0x3F));
    return 4;
}

class scanner {
public:
    scanner(std::string_view document, const scanHandlers& handlers)
        : p(document.data()), end(document.data() + document.size()), h(handlers) {}

    bool run() {
        if (!declaration()) return false;
        skipSpace();
        // The root: its start tag must follow the prolog's whitespace.
        if (p == end || *p != '<' || end - p < 2 || !isNameStart(p[1])) return false;
        for (;;) {
            if (!markup()) return false;
            if (depth == 0) break;
            if (!content()) return false;
            while (readingCells()) {
                const char* at = p;
                if (!recordElements()) return false;
                if (p == at) break;
                if (!content()) return false;
            }
        }
        skipSpace();
        return p == end;
    }

private:
    const char* p;
    const char* end;
    const scanHandlers& h;
    // Names of the open elements, NUL-terminated for the handlers; the slots
    // beyond `depth` keep their room for the next elements.
    std::vector<std::string> names;
    size_t depth = 0;
    std::string pending;     // text being joined across line ends and references
    std::string attributes;  // its attribute names and values, each NUL-terminated
    std::vector<size_t> attributeAt;
    std::vector<const char*> attributeList;
    // The open tags of cells taken, by their place in the record: a tag of
    // the same bytes as the one at its place in the record before names the
    // same field, asked for, and is not read again.
    struct knownTag {
        char bytes[16];
        unsigned mask = 0;  // a bit per byte of the tag; 0: none known
        size_t length = 0;
        int fid = 0;
    };
    knownTag knownTags[32];
    size_t cellAt = 0;  // the place of the next cell in its record

    void skipSpace() {
        while (p < end && isSpace(*p)) ++p;
    }

    template <size_t N>
    bool take(const char (&text)[N]) {
        constexpr size_t n = N - 1;
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, text, n) != 0) return false;
        p += n;
        return true;
    }

    bool take(char c) {
        if (p == end || *p != c) return false;
        ++p;
        return true;
    }

    // Reads a name at p; empty when there is none of the accepted form.
    std::string_view readName() {
        const char* start = p;
        if (p == end || !isNameStart(*p)) return {};
        ++p;
        while (p < end && isNameChar(*p)) ++p;
        return std::string_view(start, static_cast<size_t>(p - start));
    }

    // `<?xml version="1.0" [encoding="UTF-8"] ?>` or none at all.
    bool declaration() {
        if (!take("<?")) return true;
        if (!take("xml") || p == end || !isSpace(*p)) return false;
        skipSpace();
        std::string_view value;
        if (!pseudoAttribute("version", value) || value != "1.0") return false;
        const char* before = p;
        skipSpace();
        if (p != before && p < end && *p == 'e') {
            if (!pseudoAttribute("encoding", value) || value.size() != 5) return false;
            static const char utf8[] = "utf-8";
            for (size_t i = 0; i < 5; ++i) {
                if (asciiLower(value[i]) != utf8[i]) return false;
            }
            skipSpace();
        }
        return take("?>");
    }

    template <size_t N>
    bool pseudoAttribute(const char (&key)[N], std::string_view& value) {
        if (!take(key)) return false;
        skipSpace();
        if (!take('=')) return false;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\'')) return false;
        const char quote = *p++;
        const char* start = p;
        while (p < end && *p != quote) {
            if (!isNameChar(*p)) return false;
            ++p;
        }
        if (p == end) return false;
        value = std::string_view(start, static_cast<size_t>(p - start));
        ++p;
        return true;
    }

    // Past a byte of text at p of class high or bracket: its UTF-8 sequence,
    // or a "]" that starts no "]]>"; false on a fault.
    bool pastTextByte() {
        if (*p == ']') {
            if (end - p >= 3 && p[1] == ']' && p[2] == '>') return false;
            ++p;
            return true;
        }
        const size_t n = utf8Length(p, end);
        p += n;
        return n != 0;
    }

    // A reference at p ("&"): its character(s) into `out`; 0 when declined.
    size_t reference(char* out) {
        ++p;
        if (p < end && *p == '#') {
            ++p;
            const bool hex = p < end && *p == 'x';
            if (hex) ++p;
            uint32_t v = 0;
            int digits = 0;
            for (; p < end && *p != ';'; ++p) {
                const char c = *p;
                const int d = hex ? hexDigitValue(c) : c >= '0' && c <= '9' ? c - '0' : -1;
                if (d < 0) return 0;
                if (++digits > 8) return 0;
                v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
            }
            if (p == end || digits == 0 || !isXmlChar(v)) return 0;
            ++p;
            return encodeUtf8(v, out);
        }
        if (take("lt;")) out[0] = '<';
        else if (take("gt;"))
            out[0] = '>';
        else if (take("amp;"))
            out[0] = '&';
        else if (take("quot;"))
            out[0] = '"';
        else if (take("apos;"))
            out[0] = '\'';
        else
            return 0;
        return 1;
    }

    void chars(const char* text, size_t length) {
        if (length && h.chars) h.chars(h.userData, text, static_cast<int>(length));
    }

    // Text up to the next markup, handed out in one call; false when
    // declined or at the end.
    bool content() {
        const char* run = p;
        bool joined = false;  // the text so far is in `pending`
        char decoded[4];
        while (p < end) {
            p = skipPlain(p, end);
            if (p == end) break;
            const unsigned char c = static_cast<unsigned char>(*p);
            switch (classes.of[c]) {
            case plain: ++p; continue;
            case high:
            case bracket:
                if (!pastTextByte()) return false;
                continue;
            case refused: return false;
            default: break;
            }
            if (c == '<') {
                if (!joined) {
                    chars(run, static_cast<size_t>(p - run));
                } else {
                    pending.append(run, static_cast<size_t>(p - run));
                    chars(pending.data(), pending.size());
                }
                return true;
            }
            if (!joined) pending.clear();
            joined = true;
            pending.append(run, static_cast<size_t>(p - run));
            if (c == '&') {
                const size_t n = reference(decoded);
                if (n == 0) return false;
                pending.append(decoded, n);
            } else {  // CR, alone or before LF, is one LF
                ++p;
                if (p < end && *p == '\n') ++p;
                pending.push_back('\n');
            }
            run = p;
        }
        return false;
    }

    // Inside a record the handlers store a cell's text and ignore every other
    // element but a record or a luser, so the reader takes those elements
    // itself, below the envelope's two levels. Each element is taken whole or
    // not at all: a cell's text goes into the cache as it is read and is
    // dropped again when the cell turns out to hold more than text.
    bool readingCells() const {
        const tableCacheExpatUserInfo* info = h.cells;
        return info && depth >= 2 && info->inRecord && !info->inCell && info->rejected.empty();
    }

    enum class took { none, whole, fault };

    // Elements at p ("<") while they are of the forms taken; false on a
    // fault. Stops at the "<" of markup it leaves to the handlers, or at the
    // start of text that is not whitespace.
    bool recordElements() {
        // The elements taken here open and close no level of their own.
        const bool inRecordElement = depth > 0 && names[depth - 1] == "record";
        for (;;) {
            const char* at = p;
            const took t = end - at > 2 && at[1] == 'f' && at[2] == ' ' ? cell()
                           : end - at > 1 && at[1] == '/'               ? nextRecord(inRecordElement)
                                                                        : otherElement();
            if (t == took::fault) return false;
            if (t == took::none) {
                p = at;
                return true;
            }
            if (p < end && *p == '<') continue;
            const char* text = p;
            p = pastSpace(p, end);
            if (p == end || *p != '<') {
                p = text;
                return true;
            }
        }
    }

    // `<f id="N">text</f>` or `<f id="N"/>`, N a field id the request asked
    // for; anything else about it is the handlers' to judge.
    took cell() {
        knownTag* known = cellAt < std::size(knownTags) ? &knownTags[cellAt] : nullptr;
        ++cellAt;
        const bool seen = known && known->mask && sameTag(*known);
        int fid = 0;
        bool empty = false;
        const char* q = p + 3;  // then at the tag's '>'
        if (seen) {
            fid = known->fid;
            q = p + known->length - 1;
        } else {
            if (end - q < 6 || !(bytesAre(q, "id=\"") || bytesAre(q, "id='"))) return took::none;
            const char quote = q[3];
            q += 4;
            for (int digits = 0; q < end && *q >= '0' && *q <= '9'; ++q) {
                if (++digits > 9) return took::none;
                fid = fid * 10 + (*q - '0');
            }
            if (fid == 0 || q == end || *q != quote) return took::none;
            ++q;
            empty = q < end && *q == '/';
            if (empty) ++q;
            if (q == end || *q != '>') return took::none;
        }
        tableCacheExpatUserInfo& info = *h.cells;
        qdbTableCache& cache = *info.tableCache;
        try {
            if (!seen) {
                if (info.askedFids && fid != RIDFID && !info.asked(fid)) return took::none;
                if (known && !empty) remember(*known, static_cast<size_t>(q + 1 - p), fid);
            }
            const char* text = q + 1;
            const char* stop = empty ? text : plainEnd(text, end);
            if (empty || (end - stop >= 4 && bytesAre(stop, "</f>"))) {
                // Text alone, as most cells are: one copy into the cache.
                cache.addCell(fid, text, static_cast<size_t>(stop - text));
                p = empty ? text : stop + 4;
                return took::whole;
            }
            cache.beginCell(fid);
            p = text;
            const took t = textUpTo("f", &cache);
            if (t == took::whole) cache.endCell();
            else
                cache.dropCell();
            return t;
        } catch (...) {
            // The handlers meet the same shortage and refuse the reply.
            cache.dropCell();
            return took::none;
        }
    }

    // Whether the bytes at p are the known tag's (16 of them are compared at
    // once where there are as many).
    bool sameTag(const knownTag& known) const {
#if defined(__SSE2__)
        if (end - p < 16) return false;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                      y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(known.bytes));
        return (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & known.mask) == known.mask;
#else
        return static_cast<size_t>(end - p) >= known.length && std::memcmp(p, known.bytes, known.length) == 0;
#endif
    }

    // Keeps the tag of `length` bytes at p, of a field asked for.
    void remember(knownTag& known, size_t length, int fid) {
        if (length > sizeof known.bytes) return;
        std::memset(known.bytes, 0, sizeof known.bytes);
        std::memcpy(known.bytes, p, length);
        known.length = length;
        known.mask = (1u << length) - 1;
        known.fid = fid;
    }

    // `</record>`, whitespace and `<record rid="N">` (N a positive whole
    // number): the events of one record's end and the next one's start, whose
    // handlers would end the record, start the next and drop the whitespace.
    took nextRecord(bool inRecordElement) {
        static constexpr size_t close = sizeof "</record>" - 1, open = sizeof "<record rid=" - 1;
        if (!inRecordElement || static_cast<size_t>(end - p) < close || !bytesAre(p, "</record>"))
            return took::none;
        const char* q = pastSpace(p + close, end);
        if (static_cast<size_t>(end - q) < open + 2 || !bytesAre(q, "<record rid=") ||
            (q[open] != '"' && q[open] != '\''))
            return took::none;
        const char quote = q[open];
        q += open + 1;
        int rid = 0;
        int digits = 0;
        for (; q < end && *q >= '0' && *q <= '9'; ++q) {
            if (++digits > 9) return took::none;
            rid = rid * 10 + (*q - '0');
        }
        if (rid == 0 || end - q < 2 || q[0] != quote || q[1] != '>') return took::none;
        tableCacheExpatUserInfo& info = *h.cells;
        try {
            info.tableCache->endRecord();
            info.tableCache->beginRecord(rid);
            info.text.clear();
            cellAt = 0;
        } catch (...) {
            // As the handlers do: the reply is refused.
            if (info.rejected.empty()) info.rejected = "no memory for the records";
        }
        p = q + 2;
        return took::whole;
    }

    // Text up to the end tag of `tag`: into the cache when there is one,
    // else only checked.
    took textUpTo(std::string_view tag, qdbTableCache* cache) {
        const char* run = p;
        char decoded[4];
        const auto keep = [cache](const char* text, size_t length) {
            if (cache && length) cache->appendCell(text, length);
        };
        for (;;) {
            p = skipPlain(p, end);
            if (p == end) return took::fault;
            switch (classes.of[static_cast<unsigned char>(*p)]) {
            case high:
            case bracket:
                if (!pastTextByte()) return took::fault;
                continue;
            case lessThan:
                keep(run, static_cast<size_t>(p - run));
                if (static_cast<size_t>(end - p) < tag.size() + 3 || p[1] != '/' ||
                    std::memcmp(p + 2, tag.data(), tag.size()) != 0 || p[2 + tag.size()] != '>')
                    return took::none;
                p += tag.size() + 3;
                return took::whole;
            case ampersand: {
                keep(run, static_cast<size_t>(p - run));
                const size_t n = reference(decoded);
                if (n == 0) return took::fault;
                keep(decoded, n);
                break;
            }
            case carriageReturn:  // CR, alone or before LF, is one LF
                keep(run, static_cast<size_t>(p - run));
                ++p;
                if (p < end && *p == '\n') ++p;
                keep("\n", 1);
                break;
            default: return took::fault;
            }
            run = p;
        }
    }

    // `<name>text</name>` or `<name/>` with no attributes, of a name the
    // handlers ignore inside a record (update_id).
    took otherElement() {
        // The service's update_id of plain text (digits), as every record
        // ends: known by its bytes; any other form of it goes the general way
        // below.
        static constexpr size_t open = sizeof "<update_id>" - 1, close = sizeof "</update_id>" - 1;
        if (static_cast<size_t>(end - p) > open + close && bytesAre(p, "<update_id>")) {
            const char* stop = plainEnd(p + open, end);
            if (static_cast<size_t>(end - stop) >= close && bytesAre(stop, "</update_id>")) {
                p = stop + close;
                return took::whole;
            }
        }
        ++p;
        const std::string_view tag = readName();
        if (tag.empty() || tag == "f" || tag == "record" || tag == "luser" || p == end) return took::none;
        if (*p == '/') {
            if (end - p < 2 || p[1] != '>') return took::none;
            p += 2;
            return took::whole;
        }
        if (*p != '>') return took::none;
        ++p;
        return textUpTo(tag, nullptr);
    }

    // Markup at p ("<"): a tag or a CDATA section.
    bool markup() {
        ++p;
        if (p == end) return false;
        if (*p == '/') return endTag();
        if (*p == '!') return cdata();
        return startTag();
    }

    bool cdata() {
        if (depth == 0 || !take("![CDATA[")) return false;
        const char* run = p;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            switch (classes.of[c]) {
            case high: {
                const size_t n = utf8Length(p, end);
                if (n == 0) return false;
                p += n;
                continue;
            }
            case refused: return false;
            case carriageReturn:
                chars(run, static_cast<size_t>(p - run));
                ++p;
                if (p < end && *p == '\n') ++p;
                chars("\n", 1);
                run = p;
                continue;
            case bracket:
                if (end - p >= 3 && p[1] == ']' && p[2] == '>') {
                    chars(run, static_cast<size_t>(p - run));
                    p += 3;
                    return true;
                }
                ++p;
                continue;
            default: ++p; continue;
            }
        }
        return false;
    }

    bool endTag() {
        ++p;
        const std::string_view tag = readName();
        if (tag.empty() || depth == 0 || tag != names[depth - 1]) return false;
        skipSpace();
        if (!take('>')) return false;
        --depth;
        if (h.end) h.end(h.userData, names[depth].c_str());
        return true;
    }

    bool startTag() {
        const std::string_view tag = readName();
        if (tag.empty()) return false;
        attributes.clear();
        attributeAt.clear();
        for (;;) {
            const char* before = p;
            skipSpace();
            if (p == end) return false;
            if (*p == '>' || *p == '/') break;
            if (p == before || attributeAt.size() >= 32) return false;
            if (!attribute()) return false;
        }
        bool empty = false;
        if (*p == '/') {
            ++p;
            empty = true;
        }
        if (!take('>')) return false;
        if (depth == names.size()) names.emplace_back();
        const std::string& name = names[depth].assign(tag);
        attributeList.clear();
        for (size_t at : attributeAt) attributeList.push_back(attributes.data() + at);
        attributeList.push_back(nullptr);
        if (h.start) h.start(h.userData, name.c_str(), attributeList.data());
        if (empty) {
            if (h.end) h.end(h.userData, name.c_str());
        } else {
            ++depth;
        }
        return true;
    }

    // One name="value" pair; its name and value go to `attributes`.
    bool attribute() {
        const std::string_view key = readName();
        if (key.empty()) return false;
        for (size_t i = 0; i < attributeAt.size(); i += 2)
            if (key == attributes.c_str() + attributeAt[i]) return false;  // a repeated attribute
        attributeAt.push_back(attributes.size());
        attributes.append(key);
        attributes.push_back('\0');
        skipSpace();
        if (!take('=')) return false;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\'')) return false;
        const char quote = *p++;
        attributeAt.push_back(attributes.size());
        char decoded[4];
        while (p < end && *p != quote) {
            const char* run = p;
            while (p < end && *p != quote && classes.of[static_cast<unsigned char>(*p)] == plain && *p != '\t' &&
                   *p != '\n')
                ++p;
            if (p > run) {
                attributes.append(run, static_cast<size_t>(p - run));
                continue;
            }
            const unsigned char c = static_cast<unsigned char>(*p);
            // Raw tabs and line ends would be normalised: left to expat.
            if (c == '<' || c == '\t' || c == '\n' || c == '\r') return false;
            const uint8_t k = classes.of[c];
            if (k == refused) return false;
            if (c == '&') {
                const size_t n = reference(decoded);
                if (n == 0) return false;
                attributes.append(decoded, n);
            } else if (k == high) {
                const size_t n = utf8Length(p, end);
                if (n == 0) return false;
                attributes.append(p, n);
                p += n;
            } else {
                attributes.push_back(*p++);
            }
        }
        if (p == end) return false;
        ++p;
        attributes.push_back('\0');
        return true;
    }
};

}  // namespace

bool scanWholeReply(std::string_view document, const scanHandlers& handlers) {
    return scanner(document, handlers).run();
}
