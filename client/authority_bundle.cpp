// The CA bundle as a lookup of its own (see authority_bundle.h). The PEM text
// is read here in the one plain layout bundles are written in (OpenSSL's line
// reader and decoder cost more than the rest of the index); only the outer DER
// structure is walked, to find the subject, which OpenSSL then decodes and
// compares in its canonical form. Whatever the index does not recognise goes
// to the full load.
#include "client/authority_bundle.h"

#include <openssl/asn1.h>
#include <openssl/err.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// One block's base64 text decoded into `out`: whole groups of four, '=' only
// as the last one or two digits, no other byte.
bool decodeBase64(std::string_view text, std::string& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    out.resize(text.size() / 4 * 3);
    char* p = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t groups = text.size() / 4;
    for (size_t g = 0; g < groups; ++g, in += 4) {
        const unsigned a = BASE64[in[0]], b = BASE64[in[1]], c = BASE64[in[2]], d = BASE64[in[3]];
        if ((a | b | c | d) <= 63) {
            const unsigned v = a << 18 | b << 12 | c << 6 | d;
            *p++ = static_cast<char>(v >> 16);
            *p++ = static_cast<char>(v >> 8 & 0xff);
            *p++ = static_cast<char>(v & 0xff);
            continue;
        }
        // Padding ends the text: "xx==" or "xxx=".
        if (g + 1 != groups || a > 63 || b > 63 || d != 64 || (c > 63 && c != 64)) return false;
        const unsigned v = a << 18 | b << 12 | (c & 63) << 6;
        *p++ = static_cast<char>(v >> 16);
        if (c != 64) *p++ = static_cast<char>(v >> 8 & 0xff);
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return true;
}

struct indexedAuthority {
    X509_NAME* subject = nullptr;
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

// The subject of a DER certificate: Certificate ::= SEQUENCE { tbsCertificate
// SEQUENCE { [0] version OPTIONAL, serialNumber, signature, issuer, validity,
// subject, ... }, ... }. nullptr when the layout is not that.
X509_NAME* subjectOf(const unsigned char* der, long size) {
    const unsigned char* p = der;
    const unsigned char* end = der + size;
    const unsigned char* certificateEnd = nullptr;
    const unsigned char* tbsEnd = nullptr;
    if (!enter(p, end, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true, certificateEnd) ||
        !enter(p, certificateEnd, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true, tbsEnd))
        return nullptr;
    const unsigned char* version = p;
    const unsigned char* versionEnd = nullptr;
    if (enter(version, tbsEnd, 0, V_ASN1_CONTEXT_SPECIFIC, true, versionEnd)) p = versionEnd;
    if (!skip(p, tbsEnd, V_ASN1_INTEGER, false) || !skip(p, tbsEnd, V_ASN1_SEQUENCE, true) ||
        !skip(p, tbsEnd, V_ASN1_SEQUENCE, true) || !skip(p, tbsEnd, V_ASN1_SEQUENCE, true))
        return nullptr;
    const unsigned char* subject = p;
    const unsigned char* subjectEnd = p;
    if (!skip(subjectEnd, tbsEnd, V_ASN1_SEQUENCE, true)) return nullptr;
    return d2i_X509_NAME(nullptr, &subject, subjectEnd - subject);
}

// The file's certificates by subject; nullptr when the file holds anything
// else (trust settings, CRLs, keys, PEM headers, an unreadable block) or none.
std::unique_ptr<bundleIndex> indexBundle(const char* file) {
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(file, "rb"), std::fclose);
    if (!f) return nullptr;
    std::string text;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0;) text.append(chunk, n);
    if (std::ferror(f.get())) return nullptr;
    std::vector<std::string> blocks;
    if (!readCertificateBlocks(text, blocks) || blocks.empty()) return nullptr;
    auto index = std::make_unique<bundleIndex>();
    index->authorities.reserve(blocks.size());
    for (std::string& der : blocks) {
        X509_NAME* subject = subjectOf(reinterpret_cast<const unsigned char*>(der.data()),
                                       static_cast<long>(der.size()));
        if (!subject) return nullptr;
        index->authorities.push_back({subject, std::move(der)});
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
    bool any = false;
    ERR_set_mark();
    for (const indexedAuthority& authority : index->authorities) {
        if (X509_NAME_cmp(authority.subject, name) != 0) continue;
        const unsigned char* der = reinterpret_cast<const unsigned char*>(authority.der.data());
        X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(authority.der.size()));
        if (!certificate) continue;  // one that does not decode is trusted for nothing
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
