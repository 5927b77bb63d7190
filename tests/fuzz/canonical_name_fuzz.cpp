// The bundle index's subject key against OpenSSL on the same DER name: a name
// it keys, OpenSSL decodes whole and hashes (X509_NAME_hash_ex) as the key
// hashes; two keyed names share a key exactly when X509_NAME_cmp finds them
// equal. A name it declines is left to OpenSSL.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>

#include "client/authority_bundle.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

unsigned long hashOf(const std::string& canonical) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), md);
    return static_cast<unsigned long>(md[0]) | static_cast<unsigned long>(md[1]) << 8 |
           static_cast<unsigned long>(md[2]) << 16 | static_cast<unsigned long>(md[3]) << 24;
}

// The key of `der` checked against OpenSSL; the decoded name, or nullptr when not keyed.
X509_NAME* keyed(const std::string& der, std::string& key) {
    if (!canonicalName(der, key)) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size()));
    FUZZ_CHECK(name);
    FUZZ_CHECK(p == reinterpret_cast<const unsigned char*>(der.data()) + der.size());
    int ok = 0;
    FUZZ_CHECK(X509_NAME_hash_ex(name, nullptr, nullptr, &ok) == hashOf(key) && ok == 1);
    return name;
}

}  // namespace

// The input is one name, or two: a length byte splits off the first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool two = input.ConsumeBool();
    const std::string first = two ? input.ConsumeRandomLengthString(size)
                                  : input.ConsumeBytesAsString(input.remaining_bytes());
    const std::string second = two ? input.ConsumeBytesAsString(input.remaining_bytes()) : std::string();
    std::string firstKey, secondKey;
    X509_NAME* a = keyed(first, firstKey);
    X509_NAME* b = two ? keyed(second, secondKey) : nullptr;
    if (a && b) FUZZ_CHECK((X509_NAME_cmp(a, b) == 0) == (firstKey == secondKey));
    X509_NAME_free(a);
    X509_NAME_free(b);
    ERR_clear_error();
    return 0;
}
