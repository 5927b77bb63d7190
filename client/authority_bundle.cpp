// The CA bundle as a lookup of its own (see authority_bundle.h). The PEM text
// is read here in the one plain layout bundles are written in (OpenSSL's line
// reader and decoder cost more than the rest of the index); only the outer DER
// structure is walked, to find the subject, whose canonical form is read here
// too. A chain's name is matched by that form and confirmed by OpenSSL's own
// comparison. Whatever the index does not recognise goes to OpenSSL: a subject
// it cannot key is decoded and compared as OpenSSL does, a file it cannot read
// is loaded whole.
#include "client/authority_bundle.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text_case.h"
#include "base/utf16.h"

namespace {

constexpr std::string_view BEGIN_CERTIFICATE = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view END_CERTIFICATE = "-----END CERTIFICATE-----";

// Base64 digit values; 64 for '=', 255 for any other byte.
constexpr std::array<unsigned char, 256> BASE64 = [] {
    std::array<unsigned char, 256> t{};
    t.fill(255);
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(digits[i])] = i;
    t['='] = 64;
    return t;
}();

// A digit's value put in place for its position in a group of four, with
// bit 31 set for any byte that is not a digit ('=' included): a group is
// whole digits when the four OR-ed together leave bit 31 clear.
constexpr std::array<std::array<uint32_t, 256>, 4> PLACED = [] {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (int at = 0; at < 4; ++at)
        for (int c = 0; c < 256; ++c)
            t[at][c] = BASE64[c] < 64 ? uint32_t{BASE64[c]} << (18 - 6 * at) : 0x80000000u;
    return t;
}();

// One block's base64 text decoded into `out`: whole groups of four, '=' only
// as the last one or two digits, no other byte.
bool decodeBase64(std::string_view text, std::string& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    out.resize(text.size() / 4 * 3);
    char* p = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* last = in + text.size() - 4;
    for (; in < last; in += 4) {
        const uint32_t v = PLACED[0][in[0]] | PLACED[1][in[1]] | PLACED[2][in[2]] | PLACED[3][in[3]];
        if (v & 0x80000000u) return false;  // padding only in the last group
        *p++ = static_cast<char>(v >> 16);
        *p++ = static_cast<char>(v >> 8 & 0xff);
        *p++ = static_cast<char>(v & 0xff);
    }
    // The last group: whole, "xx==" or "xxx=".
    const unsigned a = BASE64[in[0]], b = BASE64[in[1]], c = BASE64[in[2]], d = BASE64[in[3]];
    if (a > 63 || b > 63 || d > 64 || c > 64 || (c == 64 && d != 64)) return false;
    const unsigned v = a << 18 | b << 12 | (c & 63) << 6 | (d & 63);
    *p++ = static_cast<char>(v >> 16);
    if (c != 64) *p++ = static_cast<char>(v >> 8 & 0xff);
    if (d != 64) *p++ = static_cast<char>(v & 0xff);
    out.resize(static_cast<size_t>(p - out.data()));
    return true;
}

struct indexedAuthority {
    std::string key;               // the subject's canonical form (canonicalName)
    X509_NAME* subject = nullptr;  // decoded instead, where the key could not be read
    std::string der;
};

struct bundleIndex {
    std::vector<indexedAuthority> authorities;
    ~bundleIndex() {
        for (indexedAuthority& authority : authorities) X509_NAME_free(authority.subject);
    }
};

// One DER element at `p` inside `end`, definite length and whole: moves `p`
// to its content and gives the content's end.
bool enter(const unsigned char*& p, const unsigned char* end, int tag, int tagClass, bool constructed,
           const unsigned char*& contentEnd) {
    long length = 0;
    int gotTag = 0, gotClass = 0;
    const int shape = ASN1_get_object(&p, &length, &gotTag, &gotClass, end - p);
    if ((shape & 0x80) || shape == 0x21 || gotTag != tag || gotClass != tagClass ||
        ((shape & V_ASN1_CONSTRUCTED) != 0) != constructed || length > end - p)
        return false;
    contentEnd = p + length;
    return true;
}

bool skip(const unsigned char*& p, const unsigned char* end, int tag, bool constructed) {
    const unsigned char* after = nullptr;
    if (!enter(p, end, tag, V_ASN1_UNIVERSAL, constructed, after)) return false;
    p = after;
    return true;
}

// The subject's DER inside a DER certificate: Certificate ::= SEQUENCE {
// tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber, signature,
// issuer, validity, subject, ... }, ... }. Empty when the layout is not that.
std::string_view subjectOf(const unsigned char* der, long size) {
    const unsigned char* p = der;
    const unsigned char* end = der + size;
    const unsigned char* certificateEnd = nullptr;
    const unsigned char* tbsEnd = nullptr;
    if (!enter(p, end, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true, certificateEnd) ||
        !enter(p, certificateEnd, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true, tbsEnd))
        return {};
    const unsigned char* version = p;
    const unsigned char* versionEnd = nullptr;
    if (enter(version, tbsEnd, 0, V_ASN1_CONTEXT_SPECIFIC, true, versionEnd)) p = versionEnd;
    if (!skip(p, tbsEnd, V_ASN1_INTEGER, false) || !skip(p, tbsEnd, V_ASN1_SEQUENCE, true) ||
        !skip(p, tbsEnd, V_ASN1_SEQUENCE, true) || !skip(p, tbsEnd, V_ASN1_SEQUENCE, true))
        return {};
    const unsigned char* subject = p;
    if (!skip(p, tbsEnd, V_ASN1_SEQUENCE, true)) return {};
    return {reinterpret_cast<const char*>(subject), static_cast<size_t>(p - subject)};
}

// The size putHeader writes for `length`.
size_t headerSize(size_t length) {
    if (length < 0x80) return 2;
    size_t n = 2;
    for (size_t rest = length; rest; rest >>= 8) ++n;
    return n;
}

// Appends a DER tag and definite length.
void putHeader(std::string& out, unsigned char tag, size_t length) {
    out += static_cast<char>(tag);
    if (length < 0x80) {
        out += static_cast<char>(length);
        return;
    }
    unsigned char bytes[sizeof length];
    int n = 0;
    for (size_t rest = length; rest; rest >>= 8) bytes[n++] = static_cast<unsigned char>(rest & 0xff);
    out += static_cast<char>(0x80 | n);
    while (n) out += static_cast<char>(bytes[--n]);
}

bool unicodeScalar(uint32_t c) { return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

// Whether `p` holds well-formed UTF-8: shortest forms of scalar values only,
// which is what OpenSSL takes in a UTF8String.
bool wellFormedUtf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const unsigned lead = *p++;
        if (lead < 0x80) continue;
        int more = 0;
        uint32_t c = 0, least = 0;
        if ((lead & 0xe0) == 0xc0) more = 1, c = lead & 0x1f, least = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            more = 2, c = lead & 0x0f, least = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            more = 3, c = lead & 0x07, least = 0x10000;
        else
            return false;
        if (end - p < more) return false;
        for (; more > 0; --more, ++p) {
            if ((*p & 0xc0) != 0x80) return false;
            c = c << 6 | (*p & 0x3f);
        }
        if (c < least || !unicodeScalar(c)) return false;
    }
    return true;
}

bool ascii(const unsigned char* p, const unsigned char* end) {
    unsigned char any = 0;
    for (; p < end; ++p) any |= *p;
    return any < 0x80;
}

// Buffers of one name's reading, kept from name to name.
struct nameScratch {
    std::string converted, value;
    std::vector<std::string> attributes;
};

// A string value as UTF-8, as ASN1_STRING_to_UTF8 converts it: the one-byte
// types as Latin-1, BMPString in two bytes and UniversalString in four a
// character. False for another type or for what OpenSSL refuses.
bool valueAsUtf8(int tag, const unsigned char* p, const unsigned char* end, std::string& scratch,
                 std::string_view& utf8) {
    const size_t size = static_cast<size_t>(end - p);
    const bool oneByte = tag == V_ASN1_PRINTABLESTRING || tag == V_ASN1_T61STRING || tag == V_ASN1_IA5STRING;
    if ((tag == V_ASN1_UTF8STRING && wellFormedUtf8(p, end)) || (oneByte && ascii(p, end))) {
        utf8 = {reinterpret_cast<const char*>(p), size};
        return true;
    }
    scratch.clear();
    if (oneByte) {
        for (; p < end; ++p) appendUtf8(scratch, *p);
    } else if (tag == V_ASN1_BMPSTRING || tag == V_ASN1_UNIVERSALSTRING) {
        const size_t width = tag == V_ASN1_BMPSTRING ? 2 : 4;
        if (size % width != 0) return false;
        for (; p < end; p += width) {
            uint32_t c = 0;
            for (size_t i = 0; i < width; ++i) c = c << 8 | p[i];
            if (!unicodeScalar(c)) return false;
            appendUtf8(scratch, c);
        }
    } else {
        return false;
    }
    utf8 = scratch;
    return true;
}

bool canonicalSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// OpenSSL's canonical text: outer white space dropped, each inner run of it
// one blank, ASCII lower-cased; other bytes kept.
void canonicalText(std::string_view text, std::string& out) {
    out.clear();
    size_t from = 0, to = text.size();
    while (from < to && canonicalSpace(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && canonicalSpace(static_cast<unsigned char>(text[to - 1]))) --to;
    bool blank = false;
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (canonicalSpace(c)) {
            if (!blank) out += ' ';
            blank = true;
            continue;
        }
        blank = false;
        out += static_cast<char>(asciiLower(c));
    }
}

// An OBJECT IDENTIFIER's content as OpenSSL takes it: not empty, its last
// byte ends a sub-identifier, and no sub-identifier starts with a padding byte.
bool objectIdentifier(const unsigned char* p, const unsigned char* end) {
    if (p == end || (end[-1] & 0x80)) return false;
    for (const unsigned char* at = p; at < end; ++at)
        if (*at == 0x80 && (at == p || !(at[-1] & 0x80))) return false;
    return true;
}

// One AttributeTypeAndValue ::= SEQUENCE { type OID, value } at `p`,
// whole, in its canonical encoding.
bool canonicalAttribute(const unsigned char*& p, const unsigned char* end, nameScratch& scratch,
                        std::string& out) {
    const unsigned char* attributeEnd = nullptr;
    const unsigned char* oidEnd = nullptr;
    if (!enter(p, end, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true, attributeEnd) ||
        !enter(p, attributeEnd, V_ASN1_OBJECT, V_ASN1_UNIVERSAL, false, oidEnd) || !objectIdentifier(p, oidEnd))
        return false;
    const std::string_view oid(reinterpret_cast<const char*>(p), static_cast<size_t>(oidEnd - p));
    p = oidEnd;
    long length = 0;
    int tag = 0, tagClass = 0;
    std::string_view utf8;
    const int shape = ASN1_get_object(&p, &length, &tag, &tagClass, attributeEnd - p);
    if ((shape & 0x80) || (shape & V_ASN1_CONSTRUCTED) || tagClass != V_ASN1_UNIVERSAL ||
        length != attributeEnd - p || !valueAsUtf8(tag, p, attributeEnd, scratch.converted, utf8))
        return false;
    p = attributeEnd;
    canonicalText(utf8, scratch.value);
    const std::string& value = scratch.value;
    putHeader(out, V_ASN1_SEQUENCE | V_ASN1_CONSTRUCTED,
              headerSize(oid.size()) + oid.size() + headerSize(value.size()) + value.size());
    putHeader(out, V_ASN1_OBJECT, oid.size());
    out += oid;
    putHeader(out, V_ASN1_UTF8STRING, value.size());
    out += value;
    return true;
}

// Names past this size are refused by OpenSSL's decoder (X509_NAME_MAX).
constexpr size_t LONGEST_NAME = 1024 * 1024;

// See the public canonicalName (authority_bundle.h).
bool readCanonicalName(std::string_view der, std::string& out, nameScratch& scratch) {
    out.clear();
    if (der.size() > LONGEST_NAME) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* end = p + der.size();
    const unsigned char* nameEnd = nullptr;
    if (!enter(p, end, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true, nameEnd) || nameEnd != end) return false;
    std::vector<std::string>& attributes = scratch.attributes;
    while (p < end) {
        const unsigned char* rdnEnd = nullptr;
        // An empty RDN is left to OpenSSL.
        if (!enter(p, end, V_ASN1_SET, V_ASN1_UNIVERSAL, true, rdnEnd) || p == rdnEnd) return false;
        size_t count = 0;
        size_t size = 0;
        for (; p < rdnEnd; ++count) {
            if (count == attributes.size()) attributes.emplace_back();
            attributes[count].clear();
            if (!canonicalAttribute(p, rdnEnd, scratch, attributes[count])) return false;
            size += attributes[count].size();
        }
        // DER orders a SET OF by its members' encodings (shorter first on a tie).
        std::sort(attributes.begin(), attributes.begin() + static_cast<std::ptrdiff_t>(count));
        putHeader(out, V_ASN1_SET | V_ASN1_CONSTRUCTED, size);
        for (size_t i = 0; i < count; ++i) out += attributes[i];
    }
    return true;
}

// The file's certificates by subject; nullptr when the file holds anything
// else (trust settings, CRLs, keys, PEM headers, an unreadable block) or none.
std::unique_ptr<bundleIndex> indexBundle(const char* file) {
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(file, "rb"), std::fclose);
    if (!f) return nullptr;
    std::string text;
    struct stat info {};
    if (fstat(fileno(f.get()), &info) == 0 && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
    // On the heap: the first request may run on an application thread with a small stack.
    std::vector<char> chunk(65536);
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0;) text.append(chunk.data(), n);
    if (std::ferror(f.get())) return nullptr;
    std::vector<std::string> blocks;
    if (!readCertificateBlocks(text, blocks) || blocks.empty()) return nullptr;
    auto index = std::make_unique<bundleIndex>();
    index->authorities.reserve(blocks.size());
    nameScratch scratch;
    for (std::string& der : blocks) {
        const std::string_view subject = subjectOf(reinterpret_cast<const unsigned char*>(der.data()),
                                                   static_cast<long>(der.size()));
        if (subject.empty()) return nullptr;
        indexedAuthority& authority = index->authorities.emplace_back();
        if (!readCanonicalName(subject, authority.key, scratch)) {
            const auto* at = reinterpret_cast<const unsigned char*>(subject.data());
            authority.subject = d2i_X509_NAME(nullptr, &at, static_cast<long>(subject.size()));
            if (!authority.subject) return nullptr;
        }
        authority.der = std::move(der);
    }
    return index;
}

// Asked by a chain for a subject the store does not hold yet: every bundle
// certificate of that subject goes into the store, as OpenSSL's hashed
// directory adds every file of a name, and the store's copy is handed back
// without a reference of its own (the caller takes one).
int authoritiesBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* out) {
    if (type != X509_LU_X509 || !name) return 0;
    const auto* index = static_cast<const bundleIndex*>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    if (!index || !store) return 0;
    // Nothing this reads or decodes leaves an error for the handshake to find.
    ERR_set_mark();
    // A name without a key of its own is compared with every subject, as OpenSSL would.
    const unsigned char* nameDer = nullptr;
    size_t nameSize = 0;
    std::string wanted;
    const bool keyed = X509_NAME_get0_der(name, &nameDer, &nameSize) == 1 &&
                       canonicalName({reinterpret_cast<const char*>(nameDer), nameSize}, wanted);
    bool any = false;
    for (const indexedAuthority& authority : index->authorities) {
        if (authority.subject ? X509_NAME_cmp(authority.subject, name) != 0 : keyed && authority.key != wanted)
            continue;
        const unsigned char* der = reinterpret_cast<const unsigned char*>(authority.der.data());
        X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(authority.der.size()));
        if (!certificate) continue;  // one that does not decode is trusted for nothing
        // The key only chose the candidate: OpenSSL's comparison decides.
        if (!authority.subject && X509_NAME_cmp(X509_get_subject_name(certificate), name) != 0) {
            X509_free(certificate);
            continue;
        }
        // A certificate another thread added first counts as added.
        any = X509_STORE_add_cert(store, certificate) == 1 || any;
        X509_free(certificate);
    }
    ERR_pop_to_mark();
    if (!any || !X509_STORE_lock(store)) return 0;
    X509_OBJECT* held = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
    X509* certificate = held ? X509_OBJECT_get0_X509(held) : nullptr;
    // The store keeps what it holds until it is freed, and it outlives this call.
    const bool found = certificate && X509_OBJECT_set1_X509(out, certificate) == 1;
    X509_STORE_unlock(store);
    if (!found) return 0;
    X509_free(certificate);
    return 1;
}

void freeIndex(X509_LOOKUP* lookup) {
    delete static_cast<bundleIndex*>(X509_LOOKUP_get_method_data(lookup));
    (void)X509_LOOKUP_set_method_data(lookup, nullptr);
}

// One method for the process: stores name it for as long as they live.
X509_LOOKUP_METHOD* indexedBundleMethod() {
    static X509_LOOKUP_METHOD* method = [] {
        X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("CA bundle by subject");
        if (made && (X509_LOOKUP_meth_set_get_by_subject(made, authoritiesBySubject) != 1 ||
                     X509_LOOKUP_meth_set_free(made, freeIndex) != 1)) {
            X509_LOOKUP_meth_free(made);
            made = nullptr;
        }
        return made;
    }();
    return method;
}

}  // namespace

bool readCertificateBlocks(std::string_view text, std::vector<std::string>& blocks) {
    std::string digits;
    bool inBlock = false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t newline = text.find('\n', at);
        const size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view line = text.substr(at, next - at);
        at = next;
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!inBlock) {
            // Text between blocks is skipped, as OpenSSL skips it; any other
            // boundary line is a layout this reader leaves to OpenSSL.
            if (line == BEGIN_CERTIFICATE) {
                inBlock = true;
                digits.clear();
            } else if (line.substr(0, 5) == "-----") {
                return false;
            }
            continue;
        }
        if (line == END_CERTIFICATE) {
            std::string der;
            if (!decodeBase64(digits, der)) return false;
            blocks.push_back(std::move(der));
            inBlock = false;
            continue;
        }
        // Inside a block only base64 lines (the decoding refuses any other
        // byte): headers and blank lines are not.
        if (line.empty()) return false;
        digits.append(line);
    }
    return !inBlock;
}

bool canonicalName(std::string_view der, std::string& out) {
    nameScratch scratch;
    return readCanonicalName(der, out, scratch);
}

bool addAuthorityBundle(X509_STORE* store, const char* file) {
    ERR_set_mark();
    std::unique_ptr<bundleIndex> index = indexBundle(file);
    ERR_pop_to_mark();
    X509_LOOKUP_METHOD* method = indexedBundleMethod();
    if (!index || !method) return X509_STORE_load_file(store, file) == 1;
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method);
    if (!lookup || X509_LOOKUP_set_method_data(lookup, index.get()) != 1) return false;
    index.release();  // the lookup owns it now (freeIndex)
    return true;
}
