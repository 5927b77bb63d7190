// The CA bundle put in a store: plain certificates wait in the index until a
// chain asks for their subject, then every one of that subject is there; a
// bundle with trust settings is loaded whole; one with no certificate fails.
// The certificates are taken from the system bundle.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

}  // namespace
