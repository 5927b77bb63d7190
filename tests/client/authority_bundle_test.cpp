// The CA bundle put in a store: plain certificates wait in the index until a
// chain asks for their subject, then every one of that subject is there; a
// bundle with trust settings is loaded whole; one with no certificate fails.
// The certificates are taken from the system bundle, which the index's own
// PEM reading must read as OpenSSL's reader does.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "client/authority_bundle.h"

namespace {

constexpr const char* SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

struct x509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using certificate = std::unique_ptr<X509, x509Free>;

class AuthorityBundle : public ::testing::Test {
protected:
    void SetUp() override {
        FILE* f = std::fopen(SYSTEM_BUNDLE, "r");
        if (!f) GTEST_SKIP() << "no system CA bundle";
        while (certificates.size() < 3) {
            X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
            if (!x) break;
            certificates.emplace_back(x);
        }
        std::fclose(f);
        if (certificates.size() < 3) GTEST_SKIP() << "the system CA bundle holds fewer than 3 certificates";
        char name[] = "/tmp/authority-bundle-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        store = X509_STORE_new();
        ASSERT_TRUE(store);
    }

    void TearDown() override {
        if (store) X509_STORE_free(store);
        if (!path.empty()) std::remove(path.c_str());
    }

    // Writes the test's certificates, with `trust` in their trusted form, and `extra` at the end.
    void write(bool trust, const std::string& extra = std::string()) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        for (const certificate& x : certificates)
            ASSERT_EQ(trust ? PEM_write_X509_AUX(f, x.get()) : PEM_write_X509(f, x.get()), 1);
        std::fputs(extra.c_str(), f);
        std::fclose(f);
    }

    int held() { return sk_X509_OBJECT_num(X509_STORE_get0_objects(store)); }

    // What a chain gets when it asks the store for the subject of `x`.
    std::vector<certificate> asked(X509* x) {
        std::vector<certificate> out;
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        if (!context || X509_STORE_CTX_init(context, store, nullptr, nullptr) != 1) {
            X509_STORE_CTX_free(context);
            return out;
        }
        STACK_OF(X509)* found = X509_STORE_CTX_get1_certs(context, X509_get_subject_name(x));
        for (int i = 0; found && i < sk_X509_num(found); ++i) {
            X509* one = sk_X509_value(found, i);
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
    certificate other(certificates.back().release());
    certificates.pop_back();
    write(false);
    ASSERT_TRUE(addAuthorityBundle(store, path.c_str()));
    EXPECT_TRUE(asked(other.get()).empty());
    EXPECT_EQ(held(), 0);
}

TEST_F(AuthorityBundle, TrustSettingsOrOtherBlocksLoadTheWholeFile) {
    for (const std::string& extra :
         {std::string(), std::string("-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n")}) {
        SCOPED_TRACE(extra);
        X509_STORE_free(store);
        store = X509_STORE_new();
        write(extra.empty(), extra);
        // The CRL block is damaged: the full load refuses the file, as OpenSSL always did.
        EXPECT_EQ(addAuthorityBundle(store, path.c_str()), extra.empty());
        if (extra.empty()) {
            EXPECT_EQ(held(), 3);
        }
    }
}

TEST_F(AuthorityBundle, AFileWithoutCertificatesFails) {
    certificates.clear();
    write(false, "no certificate here\n");
    EXPECT_FALSE(addAuthorityBundle(store, path.c_str()));
    EXPECT_FALSE(addAuthorityBundle(store, "/nonexistent/bundle.crt"));
}

// Every block of a text as OpenSSL's PEM reader decodes it; false when it
// stops on anything but the end of the text.
bool opensslBlocks(const std::string& text, std::vector<std::string>& out) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  BIO_free);
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (!PEM_read_bio(bio.get(), &name, &header, &data, &length)) {
            const bool atEnd = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
            ERR_clear_error();
            return atEnd;
        }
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
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
}

TEST(CertificateBlocks, PlainLayoutsAreReadAndAnyOtherIsLeftToOpenSsl) {
    // "MIIB" is the start of a DER sequence; the digits stand for any certificate.
    const std::string block = "-----BEGIN CERTIFICATE-----\nTUlJQg==\n-----END CERTIFICATE-----\n";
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
        if (!c.read) continue;
        EXPECT_EQ(blocks.size(), c.blocks);
        std::vector<std::string> theirs;
        ASSERT_TRUE(opensslBlocks(c.text, theirs));
        EXPECT_EQ(blocks, theirs);
    }
}

}  // namespace
