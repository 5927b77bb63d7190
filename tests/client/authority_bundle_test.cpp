// The CA bundle put in a store: plain certificates wait in the index until a
// chain asks for their subject, then every one of that subject is there; a
// bundle with trust settings is loaded whole; one with no certificate fails.
// The certificates are taken from the system bundle, which the index's own
// PEM reading must read as OpenSSL's reader does. The index's subject key is
// OpenSSL's canonical name: hashed, it is X509_NAME_hash_ex, and two names
// share it exactly when X509_NAME_cmp finds them equal.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509_vfy.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/authority_bundle.h"

namespace {

// The fixture tests write a small bundle to a temporary file, load it with addAuthorityBundle into
// a real X509_STORE, and then ask for subjects through a store context, as chain building does.
// The number of objects in the store shows what has been decoded so far. The later tests call
// readCertificateBlocks and canonicalName directly and hold their results against OpenSSL's PEM
// reader, name hash and name comparison. Tests that need the system bundle skip when it is absent;
// the hand-made tables outside the fixture run without it.
constexpr const char* SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

// Lets a unique_ptr own one reference to an X509; the object itself lives on while another holder,
// such as the store, keeps a reference.
struct x509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using certificate = std::unique_ptr<X509, x509Free>;

// Until SetUp has passed its skips, path is empty and store is null, and TearDown relies on that.
// Tests may change `certificates` before they call write(), since the file is made from whatever
// the vector then holds.
class AuthorityBundle : public ::testing::Test {
protected:
    void SetUp() override {
        FILE* f = std::fopen(SYSTEM_BUNDLE, "r");
        if (!f) GTEST_SKIP() << "no system CA bundle";
        // Each call reads on from where the last one stopped, so these are the first three
        // certificates of the bundle. Tests index the second one and expect a count of 3 after a
        // full load, so fewer will not do.
        while (certificates.size() < 3) {
            X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
            if (!x) break;
            certificates.emplace_back(x);
        }
        std::fclose(f);
        if (certificates.size() < 3) GTEST_SKIP() << "the system CA bundle holds fewer than 3 certificates";
        char name[] = "/tmp/authority-bundle-XXXXXX";
        // mkstemp fills in the name and creates the file. The descriptor is closed at once because
        // write() opens the file again by its path, which is recorded only after success so that
        // TearDown never removes a name that was not made.
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        store = X509_STORE_new();
        ASSERT_TRUE(store);
    }

    // GoogleTest runs this even when SetUp skipped or failed, hence both checks. The certificates
    // need no step here: the vector's owners free them.
    void TearDown() override {
        if (store) X509_STORE_free(store);
        if (!path.empty()) std::remove(path.c_str());
    }

    // Writes the test's certificates, with `trust` in their trusted form, and `extra` at the end.
    void write(bool trust, const std::string& extra = std::string()) {
        // Mode "w" empties the file, so a second write() in one test replaces the bundle instead
        // of adding to it.
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        // The AUX writer gives BEGIN TRUSTED CERTIFICATE blocks, the other one plain BEGIN
        // CERTIFICATE blocks. That label is the difference the trust test depends on.
        for (const certificate& x : certificates)
            ASSERT_EQ(trust ? PEM_write_X509_AUX(f, x.get()) : PEM_write_X509(f, x.get()), 1);
        std::fputs(extra.c_str(), f);
        std::fclose(f);
    }

    // Counts the decoded objects in the store. Certificates still waiting in the index are not
    // among them, so 0 after a successful load means that nothing has been decoded yet.
    int held() { return sk_X509_OBJECT_num(X509_STORE_get0_objects(store)); }

    // What a chain gets when it asks the store for the subject of `x`.
    std::vector<certificate> asked(X509* x) { return asked(X509_get_subject_name(x)); }

    // Makes a context with no certificate to verify, which is enough for a lookup by subject. A
    // context that cannot be made gives an empty result, the same as a subject that is not found.
    std::vector<certificate> asked(const X509_NAME* subject) {
        std::vector<certificate> out;
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        if (!context || X509_STORE_CTX_init(context, store, nullptr, nullptr) != 1) {
            X509_STORE_CTX_free(context);
            return out;
        }
        // The returned stack holds its own references, and is null when nothing matches. The cast
        // only fits the parameter type.
        STACK_OF(X509)* found = X509_STORE_CTX_get1_certs(context, const_cast<X509_NAME*>(subject));
        for (int i = 0; found && i < sk_X509_num(found); ++i) {
            X509* one = sk_X509_value(found, i);
            // Takes a second reference for the result, because sk_X509_pop_free below drops the
            // one the stack holds. Without it the returned pointers could dangle.
            X509_up_ref(one);
            out.emplace_back(one);
        }
        sk_X509_pop_free(found, X509_free);
        X509_STORE_CTX_free(context);
        return out;
    }

    std::vector<certificate> certificates;
    std::string path;
    X509_STORE* store = nullptr;
};

// Follows the count through the lazy path: 0 after the load, 1 after the first request, and still
// 1 after the same request again. The middle certificate is asked for, so the index must find a
// block that is neither first nor last.
TEST_F(AuthorityBundle, PlainCertificatesAreDecodedWhenAsked) {
    write(false, "not PEM: text between blocks is skipped\n");
    ASSERT_TRUE(addAuthorityBundle(store, path.c_str()));
    EXPECT_EQ(held(), 0);
    std::vector<certificate> got = asked(certificates[1].get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(X509_cmp(got[0].get(), certificates[1].get()), 0);
    EXPECT_EQ(held(), 1);
    // Asked again, the store answers: nothing is added twice.
    EXPECT_EQ(asked(certificates[1].get()).size(), 1u);
    EXPECT_EQ(held(), 1);
}

TEST_F(AuthorityBundle, ASubjectNotInTheBundleFindsNothing) {
    // release() leaves a null owner in the vector, and pop_back() removes it before write() would
    // pass it to the PEM writer. The file then holds two certificates, while `other` keeps the
    // third to ask for.
    certificate other(certificates.back().release());
    certificates.pop_back();
    write(false);
    ASSERT_TRUE(addAuthorityBundle(store, path.c_str()));
    EXPECT_TRUE(asked(other.get()).empty());
    EXPECT_EQ(held(), 0);
}

// A name of one common name, of the given string type.
std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> commonName(int type, const std::string& value) {
    // The bytes are stored as given, under the given string type, with no conversion. A caller
    // that wants a BMPString must therefore pass two big-endian bytes for each character.
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> made(X509_NAME_new(), X509_NAME_free);
    EXPECT_EQ(X509_NAME_add_entry_by_NID(made.get(), NID_commonName, type | V_ASN1_UNIVERSAL,
                                         reinterpret_cast<const unsigned char*>(value.data()),
                                         static_cast<int>(value.size()), -1, 0),
              1);
    return made;
}

// A self-signed certificate of `subject`.
certificate selfSigned(const X509_NAME* subject) {
    // Returns null when any step fails, so the caller must check. The subject is copied into the
    // certificate and may be a temporary that ends with the call.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    certificate x(X509_new());
    // Version 2 is the encoded number of X.509 v3. Using one name for both subject and issuer, and
    // signing with the certificate's own key, makes it self-signed. X509_sign returns the
    // signature's size, so failure is 0 or less, not "other than 1".
    if (!key || !x || X509_set_version(x.get(), 2) != 1 ||
        ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(x.get()), 0) || !X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600) ||
        X509_set_subject_name(x.get(), subject) != 1 || X509_set_issuer_name(x.get(), subject) != 1 ||
        X509_set_pubkey(x.get(), key.get()) != 1 || X509_sign(x.get(), key.get(), EVP_sha256()) <= 0)
        return nullptr;
    return x;
}

TEST_F(AuthorityBundle, SubjectsAreFoundByTheirCanonicalFormOrByOpenSslsComparison) {
    // One subject the key reads (asked for in another string type, case and
    // spacing) and one it does not (a NumericString, compared by OpenSSL).
    certificate keyed = selfSigned(commonName(V_ASN1_PRINTABLESTRING, "Tolvex Test CA").get());
    certificate unkeyed = selfSigned(commonName(V_ASN1_NUMERICSTRING, "0123 4567").get());
    ASSERT_TRUE(keyed && unkeyed);
    // The vector gets copies, so `keyed` and `unkeyed` stay owned here and can be compared with
    // what the store returns.
    certificates.push_back(certificate(X509_dup(keyed.get())));
    certificates.push_back(certificate(X509_dup(unkeyed.get())));
    write(false);
    ASSERT_TRUE(addAuthorityBundle(store, path.c_str()));
    // "  tolvex\tTEST   ca " is trimmed, its blank runs become one space and its letters lower
    // case, which gives "tolvex test ca", the same as the stored name. The BMPString row is 14
    // characters in 28 bytes, with the length given because of its NULs. A NumericString gets no
    // such folding: a second blank, or the same digits as UTF-8, is another name.
    struct Case {
        int type;
        std::string value;
        X509* found;
    } cases[] = {
        {V_ASN1_UTF8STRING, "  tolvex\tTEST   ca ", keyed.get()},
        {V_ASN1_BMPSTRING, std::string("\0T\0O\0L\0V\0E\0X\0 \0T\0E\0S\0T\0 \0C\0A", 28), keyed.get()},
        {V_ASN1_UTF8STRING, "Tolvex Test CA2", nullptr},
        {V_ASN1_NUMERICSTRING, "0123 4567", unkeyed.get()},
        {V_ASN1_UTF8STRING, "0123 4567", nullptr},
        {V_ASN1_NUMERICSTRING, "0123  4567", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<certificate> got = asked(commonName(c.type, c.value).get());
        ASSERT_EQ(got.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(X509_cmp(got[0].get(), c.found), 0);
        }
    }
    // Three requests succeed but two certificates are held: the keyed one was asked for twice and
    // added once.
    EXPECT_EQ(held(), 2);
}

TEST_F(AuthorityBundle, TrustSettingsOrOtherBlocksLoadTheWholeFile) {
    for (const std::string& extra :
         {std::string(), std::string("-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n")}) {
        SCOPED_TRACE(extra);
        // Each round needs an empty store, or the first round's certificates would still be there
        // in the second. The member is replaced, so TearDown frees the last one.
        X509_STORE_free(store);
        store = X509_STORE_new();
        // The first round has no extra text and writes the trusted form, which loads whole and
        // gives 3. The second writes plain certificates followed by the CRL block.
        write(extra.empty(), extra);
        // The CRL block is damaged: the full load refuses the file, as OpenSSL always did.
        EXPECT_EQ(addAuthorityBundle(store, path.c_str()), extra.empty());
        if (extra.empty()) {
            EXPECT_EQ(held(), 3);
        }
    }
}

// Covers two ways to fail: a readable file whose text holds no block, and a path that cannot be
// opened.
TEST_F(AuthorityBundle, AFileWithoutCertificatesFails) {
    certificates.clear();
    write(false, "no certificate here\n");
    EXPECT_FALSE(addAuthorityBundle(store, path.c_str()));
    EXPECT_FALSE(addAuthorityBundle(store, "/nonexistent/bundle.crt"));
}

// Every block of a text as OpenSSL's PEM reader decodes it; false when it
// stops on anything but the end of the text.
bool opensslBlocks(const std::string& text, std::vector<std::string>& out) {
    // The memory BIO reads the text in place without copying it, so `text` must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  BIO_free);
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (!PEM_read_bio(bio.get(), &name, &header, &data, &length)) {
            // OpenSSL reports the end of the text as an error too, with the reason "no start
            // line"; any other reason means a damaged block. The queue is cleared either way, so
            // that a later check does not see this error.
            const bool atEnd = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
            ERR_clear_error();
            return atEnd;
        }
        // The block's label is dropped, so callers compare contents and order only. The length is
        // passed because DER may contain NUL bytes.
        out.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
}

TEST(CertificateBlocks, TheSystemBundleReadsAsOpenSslReadsIt) {
    std::ifstream file(SYSTEM_BUNDLE, std::ios::binary);
    if (!file) GTEST_SKIP() << "no system CA bundle";
    std::stringstream all;
    all << file.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> ours, theirs;
    ASSERT_TRUE(readCertificateBlocks(text, ours));
    ASSERT_TRUE(opensslBlocks(text, theirs));
    // Two empty lists would also be equal, so this makes sure that the comparison below has
    // something to compare.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
}

TEST(CertificateBlocks, PlainLayoutsAreReadAndAnyOtherIsLeftToOpenSsl) {
    // "MIIB" is the start of a DER sequence; the digits stand for any certificate.
    const std::string block = "-----BEGIN CERTIFICATE-----\nTUlJQg==\n-----END CERTIFICATE-----\n";
    // `read` false means the text is left to OpenSSL's full load, not that it is invalid.
    struct Case {
        std::string text;
        bool read;
        size_t blocks;
        // clang-format off
    } cases[] = {
        {block, true, 1},
        {"# Subject: a comment\n" + block + "\n" + block, true, 2},
        {"-----BEGIN CERTIFICATE-----\r\nTUlJ\r\nQg==\r\n-----END CERTIFICATE-----\r\n", true, 1},
        {block.substr(0, block.size() - 1), true, 1},                                    // no last newline
        {"", true, 0},
        {"-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\n\nTUlJQg==\n-----END CERTIFICATE-----\n", false, 0},
        {"-----BEGIN CERTIFICATE-----\nTUlJ Qg==\n-----END CERTIFICATE-----\n", false, 0},   // a blank
        {"-----BEGIN CERTIFICATE-----\nTU==\nQg==\n-----END CERTIFICATE-----\n", false, 0},  // padding inside
        {"-----BEGIN CERTIFICATE-----\nTUlJQ\n-----END CERTIFICATE-----\n", false, 0},      // not groups of 4
        {"-----BEGIN CERTIFICATE-----\nTUlJQg==\n", false, 0},                              // no end
        {"-----BEGIN TRUSTED CERTIFICATE-----\nTUlJQg==\n-----END TRUSTED CERTIFICATE-----\n", false, 0},
        {block + "-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n", false, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> blocks;
        ASSERT_EQ(readCertificateBlocks(c.text, blocks), c.read);
        // After a refusal the output is not looked at, so `blocks` counts only in rows that are
        // read.
        if (!c.read) continue;
        EXPECT_EQ(blocks.size(), c.blocks);
        std::vector<std::string> theirs;
        ASSERT_TRUE(opensslBlocks(c.text, theirs));
        EXPECT_EQ(blocks, theirs);
    }
}

// X509_NAME_hash_ex's hash of a canonical encoding.
unsigned long hashOf(const std::string& canonical) {
    // The first four bytes of the SHA-1 digest are taken with the lowest first: 01 02 03 04 gives
    // 0x04030201. The mask keeps 32 bits where unsigned long is wider.
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), md);
    return (static_cast<unsigned long>(md[0]) | static_cast<unsigned long>(md[1]) << 8 |
            static_cast<unsigned long>(md[2]) << 16 | static_cast<unsigned long>(md[3]) << 24) &
           0xffffffffUL;
}

std::string derOf(const X509_NAME* name) {
    // The pointer from get0 belongs to the name, so the bytes are copied out. A failure gives an
    // empty string.
    const unsigned char* der = nullptr;
    size_t size = 0;
    if (X509_NAME_get0_der(name, &der, &size) != 1) return std::string();
    return std::string(reinterpret_cast<const char*>(der), size);
}

TEST(CanonicalName, EverySubjectAndIssuerOfTheSystemBundleHashesAsOpenSsl) {
    FILE* f = std::fopen(SYSTEM_BUNDLE, "r");
    if (!f) GTEST_SKIP() << "no system CA bundle";
    size_t names = 0, keyed = 0;
    while (X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        for (const X509_NAME* name : {X509_get_subject_name(x), X509_get_issuer_name(x)}) {
            ++names;
            std::string canonical;
            // A name that gets no key is passed over here but has already been counted, so it
            // makes the final comparison of `keyed` with `names` fail.
            if (!canonicalName(derOf(name), canonical)) continue;
            ++keyed;
            int ok = 0;
            EXPECT_EQ(hashOf(canonical), X509_NAME_hash_ex(name, nullptr, nullptr, &ok));
            EXPECT_EQ(ok, 1);
        }
        X509_free(x);
    }
    // The read that ends the loop leaves its end-of-file error in the queue.
    ERR_clear_error();
    std::fclose(f);
    // With no names at all, the equality below would hold as 0 == 0 and prove nothing.
    ASSERT_GT(names, 0u);
    // The bundle's names are all of the string types the key reads.
    EXPECT_EQ(keyed, names);
}

// DER builders for hand-made names.
std::string element(unsigned char tag, const std::string& content) {
    // Content under 128 bytes has its length in one byte. Longer content gets 0x82 and two bytes,
    // high one first: 300 becomes 82 01 2C. This form reaches to 65535.
    std::string out(1, static_cast<char>(tag));
    if (content.size() < 0x80) {
        out += static_cast<char>(content.size());
    } else {
        out += static_cast<char>(0x82);
        out += static_cast<char>(content.size() >> 8);
        out += static_cast<char>(content.size() & 0xff);
    }
    return out + content;
}
// These are whole elements with tag, length and three content bytes, so attribute() joins them as
// they are and does not wrap them again.
const std::string CN("\x06\x03\x55\x04\x03", 5);
const std::string O("\x06\x03\x55\x04\x0a", 5);
std::string attribute(const std::string& oid, unsigned char type, const std::string& value) {
    return element(0x30, oid + element(type, value));
}
// The attributes stay in the order the caller joined them, unsorted. This lets the table show that
// order inside one RDN does not matter (group 7), while the order of the RDNs does (groups 8 and
// 9).
std::string rdn(const std::string& attributes) { return element(0x31, attributes); }
std::string name(const std::string& rdns) { return element(0x30, rdns); }
// Puts zero bytes before each character, high byte first: 'f' becomes 00 66 at width 2 and 00 00
// 00 66 at width 4. It is meant for ASCII text.
std::string wide(const std::string& ascii, size_t width) {
    std::string out;
    for (char c : ascii) out += std::string(width - 1, '\0') + c;
    return out;
}

TEST(CanonicalName, HandMadeNamesKeyAsOpenSslComparesThem) {
    const std::string cnFoo = rdn(attribute(CN, V_ASN1_UTF8STRING, "Foo Bar"));
    const std::string oAcme = attribute(O, V_ASN1_PRINTABLESTRING, "Acme");
    const std::string cnX = attribute(CN, V_ASN1_UTF8STRING, "x");
    // Groups join rows across string types. T61 "caf\xe9" is read as Latin-1 and becomes c3 a9 in
    // UTF-8, so it equals "CAF\xc3\xa9" in group 4. The capital c3 89 is not ASCII, is not folded,
    // and so stands alone in group 5. Rows without a key carry group 0, which is never compared.
    struct Case {
        const char* what;
        std::string der;
        bool keyed;
        int group;  // keyed names of one group are equal, of two groups unequal
        // clang-format off
    } cases[] = {
        {"utf8", name(cnFoo), true, 1},
        {"case and blanks", name(rdn(attribute(CN, V_ASN1_UTF8STRING, " \tfOO \r\n  bar\f"))), true, 1},
        {"printable", name(rdn(attribute(CN, V_ASN1_PRINTABLESTRING, "FOO BAR"))), true, 1},
        {"ia5", name(rdn(attribute(CN, V_ASN1_IA5STRING, "foo  bar"))), true, 1},
        {"t61", name(rdn(attribute(CN, V_ASN1_T61STRING, "Foo Bar "))), true, 1},
        {"bmp", name(rdn(attribute(CN, V_ASN1_BMPSTRING, wide("foo BAR", 2)))), true, 1},
        {"universal", name(rdn(attribute(CN, V_ASN1_UNIVERSALSTRING, wide("Foo\vBar", 4)))), true, 1},
        {"no blank", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "FooBar"))), true, 2},
        {"other attribute", name(rdn(attribute(O, V_ASN1_UTF8STRING, "Foo Bar"))), true, 3},
        {"t61 latin-1", name(rdn(attribute(CN, V_ASN1_T61STRING, "caf\xe9"))), true, 4},
        {"utf8 e-acute", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "CAF\xc3\xa9"))), true, 4},
        {"bmp e-acute", name(rdn(attribute(CN, V_ASN1_BMPSTRING, std::string("\0c\0a\0f\0\xe9", 8)))), true, 4},
        {"utf8 E-acute kept", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "caf\xc3\x89"))), true, 5},
        {"non-ASCII blank kept", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "\xc2\xa0" "Foo Bar"))), true, 6},
        {"multi-valued", name(rdn(oAcme + cnX)), true, 7},
        {"multi-valued, other order", name(rdn(cnX + oAcme)), true, 7},
        {"two RDNs", name(rdn(oAcme) + rdn(cnX)), true, 8},
        {"two RDNs, other order", name(rdn(cnX) + rdn(oAcme)), true, 9},
        {"only blanks", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "   "))), true, 10},
        {"empty value", name(rdn(attribute(CN, V_ASN1_UTF8STRING, ""))), true, 10},
        {"empty name", name(""), true, 11},
        {"long value", name(rdn(attribute(CN, V_ASN1_UTF8STRING, std::string(300, 'A')))), true, 12},
        {"numeric string", name(rdn(attribute(CN, V_ASN1_NUMERICSTRING, "123"))), false, 0},
        {"visible string", name(rdn(attribute(CN, V_ASN1_VISIBLESTRING, "foo"))), false, 0},
        {"odd bmp", name(rdn(attribute(CN, V_ASN1_BMPSTRING, std::string("\0f\0", 3)))), false, 0},
        {"bmp surrogate", name(rdn(attribute(CN, V_ASN1_BMPSTRING, "\xd8\x00"))), false, 0},
        {"universal past U+10FFFF", name(rdn(attribute(CN, V_ASN1_UNIVERSALSTRING, std::string("\0\x11\0\0", 4)))), false, 0},
        {"overlong utf8", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "\xc0\xaf"))), false, 0},
        {"utf8 surrogate", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "\xed\xa0\x80"))), false, 0},
        {"cut utf8", name(rdn(attribute(CN, V_ASN1_UTF8STRING, "a\xc3"))), false, 0},
        {"constructed string", name(rdn(element(0x30, CN + element(0x2c, element(0x0c, "x"))))), false, 0},
        {"empty RDN", name(rdn("")), false, 0},
        {"padded OID", name(rdn(attribute(std::string("\x06\x03\x80\x04\x03", 5), V_ASN1_UTF8STRING, "x"))), false, 0},
        {"bytes after the value", name(rdn(element(0x30, CN + element(0x0c, "x") + std::string("\x05\0", 2)))), false, 0},
        {"bytes after the name", name(cnFoo) + std::string("\0", 1), false, 0},
        {"cut", name(cnFoo).substr(0, 10), false, 0},
    };
    // clang-format on
    struct Keyed {
        // `c` points into the table above, and `decoded` is owned by hand: the loop at the end of
        // the test frees it.
        const Case* c;
        X509_NAME* decoded;
        std::string key;
    };
    std::vector<Keyed> keyed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string key;
        ASSERT_EQ(canonicalName(c.der, key), c.keyed);
        if (!c.keyed) continue;
        // d2i_X509_NAME moves the pointer it is given past what it has read, so it gets a separate
        // one.
        const auto* p = reinterpret_cast<const unsigned char*>(c.der.data());
        X509_NAME* decoded = d2i_X509_NAME(nullptr, &p, static_cast<long>(c.der.size()));
        ASSERT_TRUE(decoded);
        int ok = 0;
        EXPECT_EQ(hashOf(key), X509_NAME_hash_ex(decoded, nullptr, nullptr, &ok));
        keyed.push_back({&c, decoded, key});
    }
    // Goes through every pair in both orders, each name with itself included. The key and
    // X509_NAME_cmp must each agree with the groups, so a key that merges two different names
    // fails just as one that splits equal names does.
    for (const Keyed& a : keyed)
        for (const Keyed& b : keyed) {
            SCOPED_TRACE(std::string(a.c->what) + " / " + b.c->what);
            const bool same = a.c->group == b.c->group;
            EXPECT_EQ(X509_NAME_cmp(a.decoded, b.decoded) == 0, same);
            EXPECT_EQ(a.key == b.key, same);
        }
    for (Keyed& k : keyed) X509_NAME_free(k.decoded);
    ERR_clear_error();
}

}  // namespace
